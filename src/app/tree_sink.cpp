#include "app/tree_sink.h"

namespace tl::app {

GuiTreeSink::GuiTreeSink(TreeMessageQueue& queue) : queue_(queue) {
  // Set before any thread posts; workers post into the queue directly.
  queue_.SetWakeup([this] { Wake(); });
}

// By now the workers have ended: nothing posts any more.
GuiTreeSink::~GuiTreeSink() { queue_.SetWakeup(nullptr); }

void GuiTreeSink::Post(TreeMessage message) { queue_.Post(std::move(message)); }

void GuiTreeSink::Wake() {
  if (wake_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before draining, so a post made while the GUI thread
        // drains wakes it again.
        wake_pending_ = false;
        emit MessagesWaiting();
      },
      Qt::QueuedConnection);
}

}  // namespace tl::app
