#include "app/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vp::app {
namespace {

constexpr int kCaught[] = {SIGTERM, SIGHUP, SIGINT};

// Written once before the handlers go in, read-only afterwards.
int g_read_end = -1;
volatile std::sig_atomic_t g_write_end = -1;

extern "C" void on_termination_signal(int signal_number) {
  // Only async-signal-safe calls here; a full pipe loses a repeat, which changes nothing.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = ::write(g_write_end, &byte, 1);
  errno = saved;
}

}  // namespace

void catch_termination_signals() {
  if (g_read_end >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their default then
  g_read_end = ends[0];
  g_write_end = ends[1];
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // other threads' calls go on undisturbed
  for (int signal_number : kCaught) ::sigaction(signal_number, &action, nullptr);
}

const char* termination_signal_name(int signal_number) {
  switch (signal_number) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "a termination signal";
  }
}

TerminationWatch::TerminationWatch(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (g_read_end < 0) return;
  notifier_ = new QSocketNotifier(g_read_end, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatch::read_pipe);
}

void TerminationWatch::read_pipe() {
  unsigned char bytes[64];
  for (;;) {
    const ssize_t n = ::read(g_read_end, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) on_signal_(bytes[i]);
  }
}

}  // namespace vp::app
