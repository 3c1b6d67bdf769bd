/*
 * Runs named tasks on a thread pool and keeps a mutex-guarded record of those not yet ended.
 * Starting a task enters it in the record; its wrapper removes the entry and signals once the task
 * returns. Closing bars new tasks and waits on that signal up to a deadline. The record is shared
 * with each wrapper, so a task ending after the pool is gone still has somewhere to report.
 */
#include "app/worker_pool.h"

#include "common/host_log.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace vp::app {

struct WorkerPool::Tasks {
  mutable std::mutex mutex;
  std::condition_variable ended;
  bool closed = false;
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, std::string> unfinished;  // by start order

  std::vector<std::string> unfinished_names() const {
    std::vector<std::string> names;
    for (const auto& [id, name] : unfinished) names.push_back(name);
    return names;
  }
};

WorkerPool::WorkerPool(int min_threads) : tasks_(std::make_shared<Tasks>()), threads_(new QThreadPool) {
  // Raises the limit but never lowers it: a default of 8 with a minimum of 4 stays 8.
  threads_->setMaxThreadCount(std::max(threads_->maxThreadCount(), min_threads));
}

WorkerPool::~WorkerPool() {
  // Deleting a QThreadPool waits for its tasks, without a bound.
  if (unfinished().empty()) delete threads_;
}

void WorkerPool::start(std::string name, std::function<void()> task) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(tasks_->mutex);
    if (tasks_->closed) return;
    id = tasks_->next_id++;
    tasks_->unfinished.emplace(id, std::move(name));
  }
  threads_->start([tasks = tasks_, id, task = std::move(task)] {
    task();
    // Locked only after the task has returned, so tasks run side by side and may call start()
    // themselves.
    std::lock_guard lock(tasks->mutex);
    tasks->unfinished.erase(id);
    tasks->ended.notify_all();
  });
}

bool WorkerPool::close(std::chrono::milliseconds budget, const std::function<void()>& between) {
  constexpr auto kSlice = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + budget;
  std::unique_lock lock(tasks_->mutex);
  // Stays set even when the wait fails, so later calls to start() drop their task silently.
  tasks_->closed = true;
  while (!tasks_->unfinished.empty()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      const auto names = tasks_->unfinished_names();
      lock.unlock();
      log_line(gave_up_waiting_text(budget, names));
      return false;
    }
    // Sleeps 20 ms at most, so `between` gets its turn even when no task ends. With a 50 ms budget
    // and an idle `between`, the waits end at about 20, 40 and 50 ms.
    tasks_->ended.wait_until(lock, std::min(deadline, now + kSlice));
    if (between && !tasks_->unfinished.empty()) {
      // Unlocked so that tasks can record their end meanwhile and `between` may itself use the
      // pool without a deadlock.
      lock.unlock();
      between();
      lock.lock();
    }
  }
  return true;
}

std::vector<std::string> WorkerPool::unfinished() const {
  std::lock_guard lock(tasks_->mutex);
  return tasks_->unfinished_names();
}

std::string gave_up_waiting_text(std::chrono::milliseconds budget, const std::vector<std::string>& names) {
  std::string text =
      "Gave up waiting " + std::to_string(budget.count()) + " ms for the commands still running at exit: ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text;
}

}  // namespace vp::app
