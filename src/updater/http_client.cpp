#include "updater/http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <limits>
#include <memory>

namespace vp::updater {
namespace {

// A transfer that stays silent this long is given up.
constexpr int kTransferTimeoutMs = 30000;
constexpr qint64 kReadBufferBytes = 256 * 1024;

HttpHead read_head(QNetworkReply& reply) {
  HttpHead head;
  head.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  head.reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  if (reply.hasRawHeader("Content-Length")) {
    head.content_length = reply.rawHeader("Content-Length").toStdString();
  }
  return head;
}

}  // namespace

std::uint64_t usable_content_length(const std::optional<std::string>& header) {
  if (!header || header->empty()) return 0;
  std::uint64_t value = 0;
  for (char c : *header) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

Result<HttpResponse> http_get(const HttpRequest& request, const BodyChunkFn& on_chunk) {
  if (QCoreApplication::instance() == nullptr) {
    return Failure("the HTTP client needs the application object to exist");
  }
  if (request.stop.stop_requested()) return Failure(kTransferStoppedText);
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  if (!url.isValid()) return Failure(url.errorString().toStdString());

  QNetworkRequest net_request(url);
  // Bodies arrive exactly as sent: Qt would otherwise undo gzip itself and the
  // Content-Length would no longer match the bytes seen.
  net_request.setRawHeader("Accept-Encoding", "identity");
  for (const auto& [name, value] : request.headers) {
    net_request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  net_request.setTransferTimeout(kTransferTimeoutMs);
  net_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::NoLessSafeRedirectPolicy);

  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(manager.get(net_request));
  // Qt stops reading from the network while this much waits here, so a fast
  // server cannot fill the memory of a slow reader.
  reply->setReadBufferSize(kReadBufferBytes);
  HttpResponse response;
  std::optional<HttpHead> head;
  std::optional<std::string> failure;
  std::uint64_t received = 0;
  bool cut = false;

  auto stop = [&](std::string why) {
    failure = std::move(why);
    cut = true;
    reply->abort();
  };
  auto success_status = [](int status) { return status >= 200 && status <= 299; };
  // The announced length is checked as soon as the head is there, before any body.
  auto check_head = [&] {
    if (head || cut) return;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) return;
    head = read_head(*reply);
    if (success_status(head->status) &&
        usable_content_length(head->content_length) > request.max_body_bytes) {
      stop(request.too_large_error);
    }
  };
  auto take_body = [&] {
    if (cut) return;
    check_head();
    if (cut) return;
    const QByteArray data = reply->readAll();
    if (data.isEmpty()) return;
    if (!head) head = read_head(*reply);
    std::string_view piece(data.constData(), static_cast<std::size_t>(data.size()));
    if (received + piece.size() > request.max_body_bytes) {
      if (success_status(head->status)) return stop(request.too_large_error);
      piece = piece.substr(0, static_cast<std::size_t>(request.max_body_bytes - received));
      cut = true;  // an error page is only ever read as far as the limit
    }
    received += piece.size();
    if (request.keep_body) response.body.append(piece);
    if (on_chunk && !piece.empty()) {
      if (auto taken = on_chunk(*head, piece); !taken) return stop(taken.error());
    }
    if (cut) reply->abort();
  };

  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, check_head);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take_body);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // Called on the stopping thread; the abort itself runs here, in this loop.
  std::stop_callback on_stop(request.stop, [&] {
    QMetaObject::invokeMethod(
        &loop, [&] { stop(kTransferStoppedText); }, Qt::QueuedConnection);
  });
  if (!reply->isFinished()) loop.exec();
  take_body();
  if (failure) return Failure(*failure);

  response.head = head ? *head : read_head(*reply);
  const int status = response.head.status;
  const bool answered = status > 0;
  // An error status is an answer; a broken or missing answer is an error.
  if (!cut && reply->error() != QNetworkReply::NoError && (!answered || success_status(status))) {
    return Failure(reply->errorString().toStdString());
  }
  if (!answered) return Failure("the server sent no HTTP status");
  return response;
}

}  // namespace vp::updater
