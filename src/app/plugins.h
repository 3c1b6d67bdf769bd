#pragma once
// The four add-on modules of the application, in the order the host adds them.
#include "app/json_file_store.h"
#include "app/plugin.h"

#include <memory>
#include <vector>

namespace vp::app {

// Opens URLs within the link opener's scope with the system's default handler,
// and reveals existing files in the file manager.
class LinkOpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  void add_commands(PageCommandRegistry& registry) const override;
};

// Owns the JSON file stores (state: settings::StoreOpener) and writes them at exit.
class KeyValueStorePlugin : public Plugin {
 public:
  std::string name() const override { return "store"; }
  void attach(Application& app) override;
  void on_exit(Application& app) override;

 private:
  std::shared_ptr<JsonFileStores> stores_;
};

// Room for the update check's settings; its granted page commands answer
// that updates go through the host's own commands.
class UpdaterPlugin : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  void add_commands(PageCommandRegistry& registry) const override;
};

// Ends or restarts the process at a page's request.
class ProcessControlPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }
  void add_commands(PageCommandRegistry& registry) const override;
};

// Link opener, key-value store, updater, process control.
std::vector<std::unique_ptr<Plugin>> default_plugins();

}  // namespace vp::app
