#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace ostreva::sim {

// One request as the module's own small HTTP stack saw it.
struct ModuleRequest {
    QByteArray method;
    QUrl url;        // path and query
    QByteArray body; // POST: what arrived
    qint64 contentLength = -1;
    bool complete = false; // the whole body arrived
    bool keepAlive = true;
};

// The module's port 7000: a plain TCP listener with a minimal HTTP/1.1 reader, because a
// firmware upload is one raw POST whose body must be counted byte by byte (and recorded even
// when the sender stops halfway).
class ModuleListener : public QObject {
    Q_OBJECT
public:
    // GET (and any other request without a body to wait for): answer through deliver().
    using RequestHandler = std::function<void(const ModuleRequest&, QTcpSocket*)>;
    // POST /ota: called once per upload, when it is whole or when the sender gave up.
    using UploadHandler = std::function<void(const ModuleRequest&, QTcpSocket*)>;

    // POST /ota while its body arrives: false when the handler has taken the socket over (it
    // closed it), so nothing more is read or reported.
    using BodyWatcher = std::function<bool(const ModuleRequest&, QTcpSocket*)>;

    ModuleListener(RequestHandler onRequest, UploadHandler onUpload, QObject* parent = nullptr);
    void setBodyWatcher(BodyWatcher watcher) { m_onBody = std::move(watcher); }
    ~ModuleListener() override;

    bool listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    QHostAddress address() const;
    quint16 port() const;

    static constexpr qint64 maxUploadBytes = 16 * 1024 * 1024;

private:
    void accept();

    QTcpServer* m_server;
    RequestHandler m_onRequest;
    UploadHandler m_onUpload;
    BodyWatcher m_onBody;
};

} // namespace ostreva::sim
