#pragma once
// Callbacks that one thread calls while others add and remove them. A call
// works on a snapshot, so a callback may remove itself; one removed during a
// call can still see that call.
#include "platform/registration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vp::platform {

template <typename... Args>
class CallbackRegistry {
 public:
  using Callback = std::function<void(Args...)>;

  Registration add(Callback callback) {
    std::uint64_t id;
    {
      std::lock_guard lock(shared_->mutex);
      id = shared_->next_id++;
      shared_->entries.push_back({id, std::make_shared<Callback>(std::move(callback))});
    }
    // The registration may outlive the registry; then releasing does nothing.
    return Registration([weak = std::weak_ptr<Shared>(shared_), id] {
      if (auto shared = weak.lock()) {
        std::lock_guard lock(shared->mutex);
        std::erase_if(shared->entries, [id](const Entry& e) { return e.id == id; });
      }
    });
  }

  void call(Args... args) const {
    std::vector<std::shared_ptr<Callback>> snapshot;
    {
      std::lock_guard lock(shared_->mutex);
      snapshot.reserve(shared_->entries.size());
      for (const Entry& e : shared_->entries) snapshot.push_back(e.callback);
    }
    for (const auto& callback : snapshot) (*callback)(args...);
  }

  std::size_t size() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->entries.size();
  }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Callback> callback;
  };
  struct Shared {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t next_id = 0;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace vp::platform
