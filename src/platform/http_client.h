#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QUrl;

namespace ostreva {

// The outcome of one request, as widgets and services see it.
struct HttpResult {
    int status = 0;      // HTTP status; 0 when no response arrived; 599 when the deadline passed
    QString body;        // the body as text (charset of Content-Type, see bodyText)
    QByteArray bytes;    // the raw body
    QString contentType; // the Content-Type header as sent
    QString error;       // transport failure text; empty when a complete response arrived
    bool timedOut = false;
    bool tooLarge = false;
    bool aborted = false; // the asking object went away

    // A complete response with status 200.
    bool ok() const { return status == 200 && error.isEmpty(); }
};

struct HttpOptions {
    // Limit for the whole request, from sending to the last byte of the body (not an
    // inactivity timeout: a server that drips a byte a second still hits it). 0: no limit.
    std::chrono::milliseconds deadline{0};
    // The body is read no further than this; a longer body is a failure. 0: no limit.
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Progress of the body (received, total or -1), for downloads that show it.
    std::function<void(qint64, qint64)> onProgress;
    // When this object is destroyed the request is aborted and the result is marked aborted.
    QPointer<QObject> owner;
    // Streams the body instead of collecting it: every piece that arrives is handed over with the
    // announced length (-1 when there is none) and the result's body stays empty. Returning false
    // aborts the request (the result's error says so). maxBodyBytes still limits the whole body.
    std::function<bool(const QByteArray& chunk, qint64 contentLength)> onData;
};

// The one HTTP client: one QNetworkAccessManager, TLS verification left on, no redirect
// followed (a 3xx is the result's status, with its own body).
class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    QCoro::Task<HttpResult> get(QString url, HttpOptions options = {});
    QCoro::Task<HttpResult> post(QString url, QByteArray body, QByteArray contentType,
                                 HttpOptions options = {});

    // Number of requests in flight (for tests and benchmarks).
    int inFlight() const { return m_inFlight; }

    // Called with the address of every request any client of this process is about to send
    // (tests record the hosts contacted). An empty function removes it.
    static void setRequestObserver(std::function<void(const QUrl&)> observer);

    static constexpr const char* timeoutBody = "ClientTimeout";
    static constexpr int timeoutStatus = 599;

private:
    QCoro::Task<HttpResult> send(QByteArray verb, QString url, QByteArray body, QByteArray contentType,
                                 HttpOptions options);
    QNetworkAccessManager* nam();
    QNetworkAccessManager* m_nam = nullptr;
    int m_inFlight = 0;
};

} // namespace ostreva
