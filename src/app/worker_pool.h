#pragma once
// The worker threads that run page commands. Every task runs under a name
// (its command's), so an exit that can wait no longer says what still runs.
// A task may outlive the pool: the pool never waits on its own.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThreadPool;

namespace vp::app {

class WorkerPool {
 public:
  explicit WorkerPool(int min_threads);
  // Threads with a task still running are left to the ending process.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a worker; once the pool is closed, nothing starts any more. Any thread.
  void start(std::string name, std::function<void()> task);

  // Takes no more tasks and waits at most `budget` for the queued and running
  // ones, calling `between` every few milliseconds meanwhile. True when all
  // ended; otherwise it logs the names of those still running.
  bool close(std::chrono::milliseconds budget, const std::function<void()>& between);

  // The names of the tasks queued or running, in the order they were started. Any thread.
  std::vector<std::string> unfinished() const;

 private:
  struct Tasks;  // shared with every task, which may end after the pool is gone
  std::shared_ptr<Tasks> tasks_;
  QThreadPool* threads_;
};

// "Gave up waiting 2000 ms for the commands still running at exit: get_settings, update_settings"
std::string gave_up_waiting_text(std::chrono::milliseconds budget, const std::vector<std::string>& names);

}  // namespace vp::app
