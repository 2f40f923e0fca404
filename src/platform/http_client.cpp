#include "platform/http_client.h"

#include "core/body_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <coroutine>
#include <memory>

namespace ostreva {

namespace {

// The error Qt reports for a complete reply that carries this HTTP error status; NoError for a
// status that is no error (a transfer failure can then not be mistaken for the status).
QNetworkReply::NetworkError errorForStatus(int status) {
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        break;
    }
    if (status > 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

// Resumes a request's coroutine straight from its reply's finished signal. A queued resumption
// costs every request one more turn of the event loop: a wake-up of this thread, and one of the
// network thread for the request sent after it. The reply itself is only read and handed to
// deleteLater from there, which is safe inside its own signal.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_connection = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this, waiting] {
            QObject::disconnect(m_connection);
            waiting.resume();
        });
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply* m_reply;
    QMetaObject::Connection m_connection;
};

std::function<void(const QUrl&)>& requestObserver() {
    static std::function<void(const QUrl&)> observer;
    return observer;
}

} // namespace

void HttpClient::setRequestObserver(std::function<void(const QUrl&)> observer) {
    requestObserver() = std::move(observer);
}

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

QNetworkAccessManager* HttpClient::nam() {
    // Made with the first request: the client exists from start-up, and the manager's set-up is
    // work the window's first frame does not need.
    if (!m_nam) {
        m_nam = new QNetworkAccessManager(this);
        m_nam->setAutoDeleteReplies(false);
        m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return m_nam;
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResult> HttpClient::get(QString url, HttpOptions options) {
    return send(QByteArrayLiteral("GET"), std::move(url), {}, {}, std::move(options));
}

QCoro::Task<HttpResult> HttpClient::post(QString url, QByteArray body, QByteArray contentType,
                                         HttpOptions options) {
    return send(QByteArrayLiteral("POST"), std::move(url), std::move(body), std::move(contentType),
                std::move(options));
}

QCoro::Task<HttpResult> HttpClient::send(QByteArray verb, QString url, QByteArray body,
                                         QByteArray contentType, HttpOptions options) {
    HttpResult result;
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty()) {
        result.error = QStringLiteral("Invalid address");
        co_return result;
    }

    if (requestObserver())
        requestObserver()(target);

    QNetworkRequest request(target);
    // A redirect is the answer, never followed: every caller judges the status it was given, and
    // a request is never sent on to an address the caller did not name.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);

    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = nam()->get(request);
    else
        reply = nam()->sendCustomRequest(request, verb, body);
    ++m_inFlight;

    // Shared with the signal handlers, which may outlive this frame by a queued call.
    struct State {
        QByteArray buffer;
        bool timedOut = false;
        bool tooLarge = false;
        bool aborted = false;
        qint64 streamed = 0; // bytes handed to onData
        bool sinkFailed = false;
    };
    auto st = std::make_shared<State>();
    const qint64 cap = options.maxBodyBytes;

    if (options.deadline.count() > 0) {
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        // Never early: a coarse timer may fire up to 5 % before the deadline, and callers that
        // keep a limit of their own count on this one passing first.
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, reply, [reply, st] {
            st->timedOut = true;
            reply->abort();
        });
        timer->start(options.deadline);
    }
    if (options.owner) {
        connect(
            options.owner.data(), &QObject::destroyed, reply,
            [reply, st] {
                if (reply->isFinished())
                    return;
                st->aborted = true;
                reply->abort();
            },
            Qt::QueuedConnection);
    }
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, st] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (cap > 0 && announced > cap) {
            st->tooLarge = true;
            reply->abort();
        }
    });
    // A streamed body goes to onData piece by piece; false from it, or more than the cap, ends it.
    const auto sink = options.onData;
    const auto stream = [reply, cap, st, sink] {
        if (st->tooLarge || st->sinkFailed)
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        st->streamed += chunk.size();
        if (cap > 0 && st->streamed > cap) {
            st->tooLarge = true;
            reply->abort();
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!sink(chunk, length.isValid() ? length.toLongLong() : -1)) {
            st->sinkFailed = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, [reply, cap, st, sink, stream] {
        if (st->tooLarge)
            return;
        if (sink) {
            stream();
            return;
        }
        st->buffer += reply->readAll();
        if (cap > 0 && st->buffer.size() > cap) {
            st->tooLarge = true;
            st->buffer.clear();
            reply->abort();
        }
    });
    if (options.onProgress) {
        auto progress = options.onProgress;
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [progress](qint64 received, qint64 total) { progress(received, total); });
    }

    co_await ReplyFinished(reply);
    --m_inFlight;

    QByteArray& buffer = st->buffer;
    const bool timedOut = st->timedOut, tooLarge = st->tooLarge, aborted = st->aborted;
    if (!tooLarge && !timedOut && !aborted && reply->error() != QNetworkReply::OperationCanceledError) {
        if (sink)
            stream();
        else
            buffer += reply->readAll();
    }

    result.timedOut = timedOut;
    result.tooLarge = tooLarge;
    result.aborted = aborted;
    if (timedOut) {
        result.status = timeoutStatus;
        result.body = QString::fromLatin1(timeoutBody);
        result.error = QStringLiteral("Timed out");
    } else if (tooLarge) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = QStringLiteral("Reply body larger than %1 bytes").arg(cap);
    } else if (aborted) {
        result.error = QStringLiteral("Aborted");
    } else if (st->sinkFailed) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = QStringLiteral("The body could not be stored");
    } else {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        result.bytes = buffer;
        result.body = bodyText(buffer, result.contentType);
        const auto err = reply->error();
        // An HTTP error status still delivers its body. Anything else that ends in an error (a
        // connection closed early, a body that does not decompress) is a broken transfer,
        // whatever status came before it.
        if (err != QNetworkReply::NoError && err != errorForStatus(result.status))
            result.error = reply->errorString();
        if (result.status == 0 && result.error.isEmpty())
            result.error = QStringLiteral("No response");
    }
    reply->deleteLater();
    co_return result;
}

} // namespace ostreva
