/*
 * Resolves a host name inside a coroutine that waits for whichever comes first: the resolver's
 * answer, a timer or the destruction of an optional owner. All three paths write into one shared
 * result and end in the same finishing step, whose signal resumes the coroutine. The helper object
 * lives in the coroutine's frame, so its timer and connections go away with it.
 */
#include "platform/host_lookup.h"

#include <QCoroSignal>
#include <QHostInfo>
#include <QTimer>

#include <memory>

namespace ostreva {

namespace {

// Collects the answer of one lookup or the end of its time limit, whichever comes first.
class PendingLookup : public QObject {
    Q_OBJECT
public:
    HostLookupResult result;

    void start(const QString& name, std::chrono::milliseconds limit) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] {
            result.timedOut = true;
            result.error = QStringLiteral("Host lookup timed out");
            finish();
        });
        timer->start(limit);
        m_id = QHostInfo::lookupHost(name, this, [this](const QHostInfo& info) {
            // An answer that still arrives after the end must not add addresses to a finished
            // result.
            if (m_done)
                return;
            if (info.error() != QHostInfo::NoError)
                result.error = info.errorString();
            for (const auto& a : info.addresses())
                result.addresses.append(a.toString());
            finish();
        });
    }

    void abandon() {
        result.error = QStringLiteral("Host lookup abandoned");
        finish();
    }

signals:
    void done();

private:
    // Whatever ends the lookup, `done` is emitted once; later calls return at the flag.
    void finish() {
        if (m_done)
            return;
        m_done = true;
        QHostInfo::abortHostLookup(m_id);
        emit done();
    }
    int m_id = -1;
    bool m_done = false;
};

} // namespace

QCoro::Task<HostLookupResult> lookupHost(QString name, std::chrono::milliseconds limit,
                                         QPointer<QObject> owner) {
    auto pending = std::make_unique<PendingLookup>();
    PendingLookup* p = pending.get();
    // Queued, so the coroutine is not resumed from within the owner's destructor.
    if (owner)
        QObject::connect(
            owner.data(), &QObject::destroyed, p, [p] { p->abandon(); }, Qt::QueuedConnection);
    // Set up before start(), so that an early `done` is not missed.
    auto finished = qCoro(p, &PendingLookup::done);
    p->start(name, limit);
    co_await std::move(finished);
    co_return p->result;
}

} // namespace ostreva

#include "host_lookup.moc"
