#include "app/tree_sink.h"

namespace tl::app {

void GuiTreeSink::Post(TreeMessage message) {
  queue_.Post(std::move(message));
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
