#pragma once
// The in-process HTTP server of the local origin, on 127.0.0.1 only. Any
// local process can connect to it, so it holds each peer to hard limits: a
// fixed number of connections, deadlines for idle, slow and non-reading
// peers, and bounded requests (see http_request_reader.h, connection_table.h).
#include "web_origin/asset_responder.h"
#include "web_origin/connection_table.h"

#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <cstdint>
#include <map>
#include <span>
#include <string>

class QTcpSocket;

namespace vp::web_origin {

struct AssetServerLimits {
  std::size_t max_connections = 32;  // a web view opens about six per origin
  ConnectionTimeouts timeouts;
};

class AssetServer : public QObject {
  Q_OBJECT
 public:
  explicit AssetServer(QObject* parent = nullptr, AssetServerLimits limits = {});
  ~AssetServer() override;

  // Binds the first port of `ports` that is free; 0 when none is.
  std::uint16_t listen_on_first_free(std::span<const std::uint16_t> ports);
  // Binds any free port; 0 when that fails too.
  std::uint16_t listen_on_any_port();
  void set_responder(AssetResponder responder) { responder_ = std::move(responder); }

 private:
  using Id = ConnectionTable::Id;
  struct Connection {
    QTcpSocket* socket = nullptr;
    std::string input;
    bool answering = false;    // an answer is still being written
    bool close_after = false;  // the connection ends once the answer is out
    bool write_shut = false;   // lingering: our side is done, waiting for the peer
  };

  void accept_pending();
  void serve(Id id);
  void answer(Connection& connection, Id id);
  void close_now(Id id);
  void drop(Id id, bool abort);
  void close_expired();

  AssetServerLimits limits_;
  QTcpServer listener_;
  ConnectionTable table_;
  std::map<Id, Connection> connections_;
  QTimer deadline_timer_;
  Id next_id_ = 1;
  AssetResponder responder_;
};

}  // namespace vp::web_origin
