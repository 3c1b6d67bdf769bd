// Peak memory of a whole update (manifest, download, signature check, start)
// against a loopback server, for packages of 20 MiB and 200 MiB: the package
// streams into its private folder, so the peak should not follow its size.
// The server makes the package as it sends it and holds none of it.
#include "bench_signer.h"
#include "updater/http_client.h"
#include "updater/update_check.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::string_view kScriptHead = "#!/bin/sh\nexit 0\n";
// Sixteen pieces fill the queue limit below.
constexpr qint64 kPiece = 64 * 1024;
constexpr qint64 kMaxQueued = 1024 * 1024;

// Byte `at` of the package: a script that exits at once, then filler.
void fill(std::uint64_t at, char* out, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i, ++at) {
    // Each byte depends only on its offset, so the digest and the server get the same package
    // however they cut it. The head is 17 bytes long, and byte 17 is '#' + 17, which is '4'. The
    // shell has exited before it would read the filler.
    out[i] = at < kScriptHead.size() ? kScriptHead[at] : static_cast<char>('#' + at % 64);
  }
}

// Hashes the package piece by piece with unkeyed BLAKE2b-512, so that even the 200 MiB one is
// never held whole. The result matches what the server sends only for the same size.
std::array<unsigned char, 64> package_digest(std::uint64_t size) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 64);
  std::string piece(kPiece, '\0');
  for (std::uint64_t at = 0; at < size; at += kPiece) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
    fill(at, piece.data(), n);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), n);
  }
  std::array<unsigned char, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// Serves the manifest and the package, keeping at most about 1 MiB queued.
class UpdateServer : public QObject {
 public:
  UpdateServer(std::uint64_t package_size, std::string signature_base64, bool with_length)
      : package_size_(package_size), signature_(std::move(signature_base64)), with_length_(with_length) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Request headers may arrive in several reads, so each socket collects its own until the
        // blank line. The buffer lives as long as the connected handler that shares it.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          if (!request->contains("\r\n\r\n")) return;
          // The space after the path makes the match exact. Every other request gets the manifest.
          const bool package = request->startsWith("GET /pkg ");
          // The manifest reply leaves the connection open, so a further request on it must start
          // with an empty buffer.
          request->clear();
          if (package) return send_package(socket);
          // The offered 9.9.9 is above the 5.8.0 that measure() gives as the running version, so
          // there is an update to fetch.
          const std::string manifest = R"({"version":"9.9.9","url":"http://127.0.0.1:)" +
                                       std::to_string(port()) + R"(/pkg","signature":")" + signature_ +
                                       R"("})";
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(qsizetype(manifest.size())) + "\r\n\r\n" + manifest.c_str());
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::uint16_t port() const { return server_.serverPort(); }

 private:
  void send_package(QTcpSocket* socket) {
    // Without a length the client knows the end of the body only by the closing of the connection.
    socket->write(with_length_ ? "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                                     QByteArray::number(qulonglong(package_size_)) + "\r\n\r\n"
                               : QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"));
    // Two copies of the lambda exist, the connected one and the local one, so the count is shared
    // between them.
    auto sent = std::make_shared<std::uint64_t>(0);
    auto more = [this, socket, sent] {
      QByteArray piece(kPiece, '\0');
      // Stops once 1 MiB is waiting and returns to the event loop; bytesWritten calls again when
      // some has left. The check comes before each write, so the queue can pass the limit by less
      // than one piece.
      while (*sent < package_size_ && socket->bytesToWrite() < kMaxQueued) {
        const auto n = static_cast<qsizetype>(std::min<std::uint64_t>(kPiece, package_size_ - *sent));
        fill(*sent, piece.data(), static_cast<std::size_t>(n));
        socket->write(piece.constData(), n);
        *sent += static_cast<std::uint64_t>(n);
      }
      if (*sent >= package_size_) socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    // The first call has to be made by hand: with no package bytes queued, nothing would keep the
    // signal coming.
    more();
  }

  QTcpServer server_;
  std::uint64_t package_size_;
  std::string signature_;
  bool with_length_;
};

// "VmRSS" or "VmHWM" (the peak) of this process, in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a longer name with the same start from matching. strtol skips the blanks and
    // stops at the unit, so "VmHWM:   5120 kB" gives 5120.
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

// Starts the peak over from the present size (Linux 4.0 and later).
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The flush makes the write happen now, so a refusal by the kernel shows in the result.
  return static_cast<bool>(clear.flush());
}

void measure(std::uint64_t size, bool with_length, const vp::bench::BenchSigner& signer) {
  // Signing comes before the peak is reset, so its memory use stays out of the figures.
  const std::string signature = signer.sign_digest(package_digest(size));
  QThread server_thread;
  server_thread.start();
  QObject on_server_thread;
  on_server_thread.moveToThread(&server_thread);
  std::unique_ptr<UpdateServer> server;
  // The server and its sockets must live on the thread that serves them, and must be listening
  // before port() is read.
  QMetaObject::invokeMethod(
      &on_server_thread, [&] { server = std::make_unique<UpdateServer>(size, signature, with_length); },
      Qt::BlockingQueuedConnection);

  char folder_template[] = "/tmp/vp-update-bench-XXXXXX";
  // mkdtemp writes the final name into the array and returns a pointer to it, so the template must
  // be writable.
  const std::filesystem::path temp_root = ::mkdtemp(folder_template);
  vp::updater::PackageInstaller installer(temp_root, [] {});
  vp::updater::UpdaterSettings settings;
  settings.pubkey_base64 = signer.pubkey_base64();
  settings.allow_insecure_http = true;
  settings.running_version = "5.8.0";
  std::uint64_t events = 0;

  // The reset comes directly before the baseline, so the peak covers only what follows. The server
  // shares this process, so its queue of about 1 MiB is part of the measured rise.
  const bool peak_reset = reset_peak();
  const long before = status_kib("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const auto result = vp::updater::check_for_update(
      "http://127.0.0.1:" + std::to_string(server->port()), settings,
      [&](std::uint64_t, std::uint64_t) { ++events; }, installer);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Read at once, before the printing and the comparison below can raise it.
  const long peak = status_kib("VmHWM");

  const double mib = static_cast<double>(size) / (1 << 20);
  if (!result.ok()) {
    std::printf("%.0f MiB package: the update failed: %s\n", mib, result.error().c_str());
  } else {
    std::printf(
        "%.0f MiB package, %s: peak resident memory %+.1f MiB over the %.1f MiB before%s; "
        "%llu progress events; %.2f s\n",
        mib, with_length ? "Content-Length" : "no length", (peak - before) / 1024.0, before / 1024.0,
        peak_reset ? "" : " (peak not reset: figure covers the whole run)",
        static_cast<unsigned long long>(events), seconds);
  }
  if (with_length) {
    // For comparison: the same download held whole in memory, as the updater kept it before.
    reset_peak();
    const long held_before = status_kib("VmRSS");
    const auto held =
        vp::updater::http_get({.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/pkg"});
    const long held_peak = status_kib("VmHWM");
    std::printf("%.0f MiB package held whole in memory instead: peak resident memory %+.1f MiB%s\n", mib,
                (held_peak - held_before) / 1024.0, held.ok() ? "" : " (the download failed)");
  }
  // As at the start, the server is handled on its own thread, and destroyed before that thread's
  // event loop ends.
  QMetaObject::invokeMethod(
      &on_server_thread, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
  server_thread.quit();
  server_thread.wait();
  // The started "installer" still has to open its script before the folder goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // With an error code the removal does not throw, so a leftover folder does not end the run.
  std::error_code ignored;
  std::filesystem::remove_all(temp_root, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The hashing in measure() needs libsodium ready as well, so a failure ends the program here.
  if (sodium_init() < 0) return 1;
  const vp::bench::BenchSigner signer;
  for (const std::uint64_t mib : {20u, 200u}) measure(mib << 20, true, signer);
  // The large package once more, its end marked only by the closing connection; the comparison
  // held in memory is skipped for this run.
  measure(200u << 20, false, signer);
  return 0;
}
