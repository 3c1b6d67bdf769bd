#pragma once
// The four add-on modules of the application, in the order the host adds them.
#include "app/application.h"
#include "app/json_file_store.h"

#include <memory>

namespace vp::app {

// Opens URLs within the link opener's scope with the system's default handler,
// and reveals existing files in the file manager.
class LinkOpenerPlugin : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  void attach(Application& app) override;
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
  void attach(Application& app) override;
};

// Ends or restarts the process at a page's request.
class ProcessControlPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }
  void attach(Application& app) override;
};

}  // namespace vp::app
