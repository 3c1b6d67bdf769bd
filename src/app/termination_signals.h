#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, `kill`, Ctrl+C) must end
// the program the way closing its main window does, or the pages, the stores
// and the web profile lose what they have not written yet. The handler only
// writes the signal's number into a pipe; the main thread reads it in its
// event loop and does the work there.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vp::app {

// Installs the handlers for the rest of the process: a signal that arrives
// before anyone watches waits in the pipe. Call once, on the main thread.
void catch_termination_signals();

// The name of a caught signal, e.g. "SIGTERM".
const char* termination_signal_name(int signal_number);

// Calls `on_signal` on this (the main) thread for each caught signal while it lives.
class TerminationWatch : public QObject {
  Q_OBJECT
 public:
  TerminationWatch(std::function<void(int signal_number)> on_signal, QObject* parent);

 private:
  void read_pipe();

  std::function<void(int)> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vp::app
