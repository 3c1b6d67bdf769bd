#include "web_origin/asset_server.h"

#include "web_origin/http_request_reader.h"
#include "common/host_log.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <sys/socket.h>

namespace vp::web_origin {
namespace {

// Qt stops reading from the system once this much waits unread, so a peer
// that sends while its answer is still going out queues nothing here.
constexpr qint64 kSocketReadBuffer = 64 * 1024;
constexpr int kDeadlineTickMs = 250;
constexpr int kListenBacklog = 1024;
// Accepting stops when the process is out of descriptors; it is tried again.
constexpr int kAcceptRetryMs = 1000;

ConnectionTable::TimePoint now() { return std::chrono::steady_clock::now(); }

}  // namespace

AssetServer::AssetServer(QObject* parent, AssetServerLimits limits)
    : QObject(parent), limits_(limits), table_(limits.max_connections, limits.timeouts) {
  connect(&listener_, &QTcpServer::newConnection, this, &AssetServer::accept_pending);
  connect(&listener_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
    log_line("The console's local server could not accept a connection (" +
             listener_.errorString().toStdString() + "); trying again in a second");
    QTimer::singleShot(kAcceptRetryMs, this, [this] { listener_.resumeAccepting(); });
  });
  // Connections wait in the system's queue until they are taken; a short queue
  // would leave a burst of them half open there, beyond the deadlines' reach.
  listener_.setListenBacklogSize(kListenBacklog);
  deadline_timer_.setInterval(kDeadlineTickMs);
  connect(&deadline_timer_, &QTimer::timeout, this, &AssetServer::close_expired);
}

AssetServer::~AssetServer() {
  while (!connections_.empty()) close_now(connections_.begin()->first);
}

std::uint16_t AssetServer::listen_on_first_free(std::span<const std::uint16_t> ports) {
  for (const std::uint16_t port : ports) {
    if (port != 0 && listener_.listen(QHostAddress::LocalHost, port)) return listener_.serverPort();
  }
  return 0;
}

std::uint16_t AssetServer::listen_on_any_port() {
  return listener_.listen(QHostAddress::LocalHost, 0) ? listener_.serverPort() : 0;
}

void AssetServer::accept_pending() {
  while (QTcpSocket* socket = listener_.nextPendingConnection()) {
    // A full table makes room: the newcomer may be the web view itself.
    if (const auto victim = table_.make_room()) close_now(*victim);
    const Id id = next_id_++;
    socket->setReadBufferSize(kSocketReadBuffer);
    connections_[id].socket = socket;
    table_.add(id, now());
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { serve(id); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id] { serve(id); });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id, false); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, id] { drop(id, false); });
  }
  if (!connections_.empty() && !deadline_timer_.isActive()) deadline_timer_.start();
}

void AssetServer::serve(Id id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  QTcpSocket& socket = *connection.socket;

  if (connection.answering) {
    if (socket.bytesToWrite() > 0) return;
    connection.answering = false;
    if (connection.close_after) {
      // Our side is done. Closing at once would reset the connection and could
      // destroy the answer before the peer reads it, so half-close and wait.
      ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
      connection.write_shut = true;
      table_.enter(id, ConnectionTable::Phase::Closing, now());
    } else {
      table_.enter(id, ConnectionTable::Phase::AwaitingRequest, now());
    }
  }
  if (connection.write_shut) {
    socket.skip(socket.bytesAvailable());  // whatever still comes is dropped
    return;
  }

  // One request at a time: the next is read only once this answer is out.
  const QByteArray more = socket.readAll();
  connection.input.append(more.constData(), static_cast<std::size_t>(more.size()));
  answer(connection, id);
}

void AssetServer::answer(Connection& connection, Id id) {
  HttpReadOutcome outcome = take_request(connection.input);
  std::string bytes;
  if (outcome.error) {
    bytes = serialize_answer("GET", outcome.error->status, {{"Content-Type", "text/plain"}},
                             outcome.error->text, true);
    connection.close_after = true;
    connection.input.clear();
  } else if (outcome.request) {
    const HttpRequestHead& head = *outcome.request;
    const AssetAnswer asset = responder_ ? responder_(AssetRequest{head.method, head.target, head.host})
                                         : AssetAnswer{500, {{"Content-Type", "text/plain"}}, "no assets"};
    connection.close_after = !head.keep_alive;
    bytes = serialize_answer(head.method, asset.status, asset.headers, asset.body, connection.close_after);
  } else {
    return;  // the rest of the request has not arrived
  }
  connection.answering = true;
  table_.enter(id, ConnectionTable::Phase::Answering, now());
  connection.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void AssetServer::close_now(Id id) { drop(id, true); }

void AssetServer::drop(Id id, bool abort) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  QTcpSocket* socket = found->second.socket;
  connections_.erase(found);
  table_.remove(id);
  socket->disconnect(this);
  if (abort) socket->abort();
  socket->deleteLater();
  if (connections_.empty()) deadline_timer_.stop();
}

void AssetServer::close_expired() {
  for (const Id id : table_.expired(now())) close_now(id);
}

}  // namespace vp::web_origin
