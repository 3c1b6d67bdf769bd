/*
 * Turns each HTTP request on the local origin into a plain AssetRequest, hands it to the installed
 * responder and writes the AssetAnswer back on the same socket. Until set_responder has been
 * called, a request gets a 500.
 */
#include "app/asset_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>

namespace vp::app {

std::uint16_t AssetServer::listen_on_loopback(std::uint16_t preferred) {
  if (preferred != 0) {
    if (const auto port = listen(QHostAddress::LocalHost, preferred)) return port;
  }
  // Port 0 lets the system pick a free port, so the result can differ from `preferred`; page URLs
  // must be built from the returned value.
  return listen(QHostAddress::LocalHost, 0);
}

bool AssetServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  AssetRequest asked;
  const auto method_enum = QMetaEnum::fromType<QHttpServerRequest::Method>();
  asked.method = QByteArray(method_enum.valueToKey(int(request.method()))).toUpper().toStdString();
  asked.target = request.url()
                     .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
                     .toStdString();
  asked.host = request.value("host").toStdString();

  AssetAnswer answer = responder_ ? responder_(asked)
                                  : AssetAnswer{500, {{"Content-Type", "text/plain"}}, "no assets"};
  QHttpServerResponder responder = makeResponder(request, socket);
  responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
  for (const auto& [name, value] : answer.headers) {
    responder.writeHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  responder.writeHeader("Content-Length", QByteArray::number(qsizetype(answer.body.size())));
  responder.writeBody(QByteArray::fromStdString(answer.body));
  // True marks the request as handled; false would send it on to missingHandler.
  return true;
}

void AssetServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace vp::app
