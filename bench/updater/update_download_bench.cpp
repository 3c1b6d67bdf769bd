// Downloading a package through the host's HTTP client from a loopback
// server: throughput, and how many progress events (one per received chunk)
// the pages get per MiB, with and without a Content-Length.
#include "updater/http_client.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Answers every request with `size` bytes, plainly or chunked.
class PackageServer : public QObject {
 public:
  // The whole body is built up front, so making it costs nothing during the timed requests.
  PackageServer(std::size_t size, bool chunked)
      : body_(static_cast<qsizetype>(size), 'x'), chunked_(chunked) {
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          answer(*socket);
          // Qt sends what is still queued before it closes, so this can follow the writes
          // directly.
          socket->disconnectFromHost();
        });
        // The signal comes from the socket itself, so it is deleted later from the event loop and
        // not inside its own call.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  void answer(QTcpSocket& socket) {
    if (!chunked_) {
      socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(body_.size()) + "\r\n\r\n");
      socket.write(body_);
      return;
    }
    socket.write("HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n");
    constexpr qsizetype kPiece = 64 * 1024;
    // Each piece goes out as its size in hex, the data and a line end. A 1 MiB body makes 16
    // pieces, each headed "10000"; mid() shortens the last one when the size is no multiple of 64
    // KiB.
    for (qsizetype at = 0; at < body_.size(); at += kPiece) {
      const QByteArray piece = body_.mid(at, kPiece);
      socket.write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    }
    // A chunk of size zero ends the body, which has no length header to tell where it stops.
    socket.write("0\r\n\r\n");
  }

  QTcpServer server_;
  QByteArray body_;
  bool chunked_;
};

void download(benchmark::State& state, bool chunked) {
  const auto size = static_cast<std::size_t>(state.range(0));
  // The server answers on its own thread while this one waits in the client.
  QThread server_thread;
  QObject on_server_thread;
  on_server_thread.moveToThread(&server_thread);
  std::unique_ptr<PackageServer> server;
  server_thread.start();
  // Qt sockets belong to the thread that creates them, so the server is made over there. The
  // blocking call also makes sure it is listening before its port is read, and keeps the captured
  // locals alive meanwhile.
  QMetaObject::invokeMethod(
      &on_server_thread, [&] { server = std::make_unique<PackageServer>(size, chunked); },
      Qt::BlockingQueuedConnection);
  const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/pkg";

  std::uint64_t chunks = 0;
  for (auto _ : state) {
    auto response =
        vp::updater::http_get({.url = url, .headers = {{"Accept", "application/octet-stream"}}},
                              [&](const vp::updater::HttpHead&, std::string_view) -> vp::Result<void> {
                                ++chunks;
                                return {};
                              });
    // A short body counts as a failure too, as it would make the throughput look better than it
    // is.
    if (!response.ok() || response.value().body.size() != size) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  // Callbacks per pass, divided by the package size: 320 callbacks in 10 passes over 1 MiB give
  // 32.
  state.counters["events_per_MiB"] = static_cast<double>(chunks) / static_cast<double>(state.iterations()) /
                                     (static_cast<double>(size) / (1 << 20));

  // The server must also be destroyed on its own thread, while that thread's event loop still
  // runs. Only then is the thread stopped and waited for, since a QThread must not be destroyed
  // while running.
  QMetaObject::invokeMethod(
      &on_server_thread, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
  server_thread.quit();
  server_thread.wait();
}

void BM_DownloadWithLength(benchmark::State& state) { download(state, false); }
void BM_DownloadChunked(benchmark::State& state) { download(state, true); }

// Much of the work happens on the server thread or as waiting, which this thread's CPU time would
// miss, so wall time is used.
BENCHMARK(BM_DownloadWithLength)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadChunked)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
