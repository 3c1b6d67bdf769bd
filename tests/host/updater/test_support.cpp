/*
 * Supplies what the updater tests share: temporary folders, minisign keys and signatures, and a
 * local HTTP server. Keys and signatures come from running minisign through the shell and reading
 * its output files back. The server is a Node child process that prints its port as its first
 * line; after that the two sides talk through files in the root folder, with routes.json going in
 * and requests.jsonl coming out.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vp::updater::testing {
namespace {

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("command failed: " + command);
}

// Keeps spaces and $ literal for the shell. The path itself must hold no single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X in place, so it needs a writable buffer.
  std::string pattern = (fs::temp_directory_path() / "vp-updater-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload reports instead of throwing; an exception leaving a destructor would
  // end the program.
  fs::remove_all(path_, ignored);
}

// A missing file reads as empty text, which the polling loops and requests() rely on.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string to_base64(const std::string& bytes) {
  // The macro counts the terminating NUL: 3 bytes need 4 + 1 = 5 characters, cut to 4 below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string MinisignKeys::pubkey_base64() const { return to_base64(read_file(public_key)); }

MinisignKeys make_keys(const fs::path& folder, const std::string& name) {
  MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".key")};
  // -W makes a key without a password, so minisign does not stop to ask for one; -f replaces an
  // existing pair.
  run(std::string(VP_MINISIGN) + " -G -W -f -p " + quoted(keys.public_key) + " -s " +
      quoted(keys.secret_key) + " >/dev/null");
  return keys;
}

// Signing the same file again replaces its .minisig, so the text is read back at once.
std::string sign_file(const MinisignKeys& keys, const fs::path& file, SignatureAlgorithm algorithm) {
  const fs::path signature = file.string() + ".minisig";
  run(std::string(VP_MINISIGN) + " -S " + (algorithm == SignatureAlgorithm::legacy ? "-l " : "") + "-s " +
      quoted(keys.secret_key) + " -m " + quoted(file) + " -x " + quoted(signature) +
      " -t 'vellicor test release' >/dev/null");
  return read_file(signature);
}

UpdateServer::UpdateServer(fs::path root) : root_(std::move(root)) {
  // Writes an empty table before the process starts, so routes.json is there from the beginning.
  set_routes({});
  process_.start(VP_NODE, {VP_UPDATE_SERVER_SCRIPT, QString::fromStdString(root_.string())});
  if (!process_.waitForStarted(10000)) throw std::runtime_error("the update server did not start");
  // Output can arrive in pieces, so this waits for a whole line. A line that is no number converts
  // to 0 and is refused below.
  while (!process_.canReadLine()) {
    if (!process_.waitForReadyRead(10000)) throw std::runtime_error("the update server sent no port");
  }
  port_ = process_.readLine().trimmed().toInt();
  if (port_ <= 0) throw std::runtime_error("the update server sent a bad port");
}

UpdateServer::~UpdateServer() {
  process_.kill();
  // Waiting for the end means the port is closed when the destructor returns.
  process_.waitForFinished(5000);
}

std::string UpdateServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void UpdateServer::set_routes(const std::vector<Route>& routes) {
  // An empty list must become {}; a default json value would be written as null.
  nlohmann::json table = nlohmann::json::object();
  for (const auto& r : routes) {
    nlohmann::json entry{{"status", r.status}, {"chunk_size", r.chunk_size}};
    if (!r.file.empty()) entry["file"] = r.file;
    if (!r.with_length) entry["length"] = "none";
    if (!r.gate.empty()) entry["gate"] = r.gate;
    // Assignment replaces, so the last route given for a path wins.
    table[r.path] = entry;
  }
  write_file(root_ / "routes.json", table.dump());
}

std::vector<std::string> UpdateServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream in(read_file(root_ / "requests.jsonl"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace vp::updater::testing
