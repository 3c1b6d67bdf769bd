#pragma once
// The in-process HTTP server of the local origin, on 127.0.0.1 only.
#include "app/asset_responder.h"

#include <QAbstractHttpServer>

namespace vp::app {

class AssetServer : public QAbstractHttpServer {
  Q_OBJECT
 public:
  explicit AssetServer(QObject* parent = nullptr) : QAbstractHttpServer(parent) {}

  // Binds `preferred` when it is free, else any free port; 0 when neither works.
  std::uint16_t listen_on_loopback(std::uint16_t preferred);
  void set_responder(AssetResponder responder) { responder_ = std::move(responder); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  AssetResponder responder_;
};

}  // namespace vp::app
