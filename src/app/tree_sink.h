// The tree message sink of the desktop: messages go into the engine's queue
// from any thread (the document's through this sink, the workers' straight
// into the queue), and every post wakes the GUI thread to drain them. Many
// posts in a row cost one wake-up.
//
// Threads: Post from any thread; the MessagesWaiting signal arrives on the
// GUI thread.
#pragma once

#include <QObject>
#include <atomic>

#include "schedule/tree_message_queue.h"

namespace tl::app {

class GuiTreeSink final : public QObject, public TreeMessageSink {
  Q_OBJECT
 public:
  explicit GuiTreeSink(TreeMessageQueue& queue);
  ~GuiTreeSink() override;

  void Post(TreeMessage message) override;
  TreeMessageQueue& queue() { return queue_; }

 signals:
  void MessagesWaiting();

 private:
  void Wake();

  TreeMessageQueue& queue_;
  std::atomic<bool> wake_pending_{false};
};

}  // namespace tl::app
