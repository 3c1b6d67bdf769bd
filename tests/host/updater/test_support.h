#pragma once
// Fixtures for the updater tests: a private folder, minisign keys and
// signatures made with Debian's minisign, and the loopback update server.
#include <QProcess>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vp::updater::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& bytes);
std::string to_base64(const std::string& bytes);
std::vector<std::uint8_t> bytes_of(const std::string& text);

// A key pair made by `minisign -G` in `folder`.
struct MinisignKeys {
  fs::path public_key;
  fs::path secret_key;
  std::string pubkey_base64() const;  // the configuration's form
};
MinisignKeys make_keys(const fs::path& folder, const std::string& name);

enum class SignatureAlgorithm { prehashed, legacy };
// The signature file minisign writes for `file` (its text, not base64).
std::string sign_file(const MinisignKeys& keys, const fs::path& file, SignatureAlgorithm algorithm);

// The Node server of update_server.mjs serving files of `root`.
class UpdateServer {
 public:
  explicit UpdateServer(fs::path root);
  ~UpdateServer();
  std::string base_url() const;  // http://127.0.0.1:PORT
  struct Route {
    std::string path;
    int status = 200;
    std::string file{};
    bool with_length = true;
    int chunk_size = 65536;
    // A file under the root: the body's first piece only, until it exists.
    std::string gate{};
  };
  void set_routes(const std::vector<Route>& routes);
  // Every request so far, one JSON text each.
  std::vector<std::string> requests() const;

 private:
  fs::path root_;
  QProcess process_;
  int port_ = 0;
};

}  // namespace vp::updater::testing
