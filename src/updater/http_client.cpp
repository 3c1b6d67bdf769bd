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
  using R = Result<HttpResponse>;
  if (QCoreApplication::instance() == nullptr) {
    return R::failure("the HTTP client needs the application object to exist");
  }
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  if (!url.isValid()) return R::failure(url.errorString().toStdString());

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
  HttpResponse response;
  std::optional<HttpHead> head;

  auto take_body = [&] {
    const QByteArray data = reply->readAll();
    if (data.isEmpty()) return;
    if (!head) head = read_head(*reply);
    response.body.append(data.constData(), static_cast<std::size_t>(data.size()));
    if (on_chunk) on_chunk(*head, std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  };

  QEventLoop loop;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take_body);
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  take_body();

  response.head = head ? *head : read_head(*reply);
  const int status = response.head.status;
  const bool answered = status > 0;
  const bool success_status = status >= 200 && status <= 299;
  // An error status is an answer; a broken or missing answer is an error.
  if (reply->error() != QNetworkReply::NoError && (!answered || success_status)) {
    return R::failure(reply->errorString().toStdString());
  }
  if (!answered) return R::failure("the server sent no HTTP status");
  return R::success(std::move(response));
}

}  // namespace vp::updater
