#include "app/context_thread.h"

#include <cstring>

#include <pthread.h>

namespace vp::app {
namespace {

struct Job {
  std::function<GeneratedContext()> body;
  std::optional<GeneratedContext> context;
};

void* run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  // Named from inside, before the body runs: naming it from the creator would race the body.
  pthread_setname_np(pthread_self(), "create-context");
  try {
    job->context = job->body();
  } catch (...) {
    // Only this thread ends; the caller sees no context.
    job->context.reset();
  }
  return nullptr;
}

}  // namespace

Result<std::optional<GeneratedContext>> create_context_on_own_thread(std::function<GeneratedContext()> body,
                                                                     std::size_t stack_size) {
  Job job{std::move(body), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Failure(std::strerror(rc));
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

}  // namespace vp::app
