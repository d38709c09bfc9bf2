#include "app/startup_report.h"

#include <time.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QPointer>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tl::app {

namespace {

// Milliseconds since the kernel started this process (a 10 ms grain).
long MillisecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command's closing parenthesis; the start time is
  // the 22nd field of the line, the 20th after it.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  for (int i = 0; i < 19 && rest >> field;) ++i;
  unsigned long long start_ticks = 0;
  if (!(rest >> start_ticks)) return -1;
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + now.tv_nsec / 1e6;
  const double start_ms =
      static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return static_cast<long>(now_ms - start_ms);
}

long PeakResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Waits for the tree's first paint, then for the event loop's next wait.
class StartupWatch final : public QObject {
 public:
  explicit StartupWatch(QAbstractScrollArea* tree) : QObject(tree), viewport_(tree->viewport()) {
    viewport_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      viewport_->removeEventFilter(this);
      connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
              &StartupWatch::Idle, Qt::SingleShotConnection);
    }
    return false;
  }

 private:
  void Idle() {
    std::fprintf(stderr,
                 "startup: tree shown, event loop idle after %ld ms; peak resident %ld kB\n",
                 MillisecondsSinceProcessStart(), PeakResidentKilobytes());
    std::fflush(stderr);
    deleteLater();
  }

  QPointer<QWidget> viewport_;
  bool painted_ = false;
};

}  // namespace

void ReportStartupWhenIdle(QWidget* tree) {
  if (!qEnvironmentVariableIsSet("TL_STARTUP_REPORT")) return;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(tree)) new StartupWatch(area);
}

}  // namespace tl::app
