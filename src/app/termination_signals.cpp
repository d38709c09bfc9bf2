/*
 * Turns a termination signal into an ordinary event: the signal handler writes one byte into a
 * socket pair, and a notifier on the other end runs the caller's handler from the event loop,
 * where it is not bound by signal-handler limits.
 */
#include "app/termination_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace tl::app {
namespace {

int signal_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &byte, 1);
}

}  // namespace

void InstallTerminationHandler(QObject* context, std::function<void()> handler) {
  if (signal_pipe[0] >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
    char bytes[16];
    [[maybe_unused]] const ssize_t got = read(signal_pipe[0], bytes, sizeof bytes);
    handler();
  });
  // Installed last, so a signal finds the socket pair and its reader in place.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

}  // namespace tl::app
