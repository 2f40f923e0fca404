/*
 * Runs each credential operation as a QtKeychain job inside a coroutine. read(), write() and
 * remove() each create a job owned by the store, wait for it in runJob() and have outcome()
 * translate its error code. The store may be destroyed during the wait and takes its jobs with it,
 * so the code after the wait checks the job's pointer first and does not touch the store.
 */
#include "platform/credential_store.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace ostreva {

namespace {

// Starts the job and completes when it has finished. The job reports asynchronously, so the
// wait is in place before it can finish.
QCoro::Task<bool> runJob(QKeychain::Job* job) {
    QPointer<QKeychain::Job> guard(job);
    // The job must outlive its finished signal, since its error and text are read afterwards; the
    // callers delete it.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return bool(guard);
}

CredentialResult outcome(QKeychain::Job* job, bool finished) {
    CredentialResult r;
    // Tested before `job` is used, because callers pass null when the job is gone.
    if (!finished) {
        r.error = QStringLiteral("the credential store went away");
        return r;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        r.ok = true;
        r.found = true;
        break;
    // A missing entry is a success with `found` left false, so removing an absent key also
    // succeeds.
    case QKeychain::EntryNotFound:
        r.ok = true;
        break;
    default:
        r.error = job->errorString();
        if (r.error.isEmpty())
            r.error = QStringLiteral("credential store error %1").arg(int(job->error()));
        break;
    }
    return r;
}

} // namespace

CredentialStore::CredentialStore(QString service, QObject* parent)
    : QObject(parent), m_service(std::move(service)) {}

QCoro::Task<CredentialResult> CredentialStore::read(QString key) {
    QPointer<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service, this));
    job->setKey(key);
    const bool finished = co_await runJob(job);
    if (!job)
        co_return outcome(nullptr, false);
    CredentialResult r = outcome(job, finished);
    if (r.found)
        r.value = job->textData();
    // Deleted later rather than at once, as this code may be running inside the job's own signal.
    job->deleteLater();
    co_return r;
}

QCoro::Task<CredentialResult> CredentialStore::write(QString key, QString value) {
    QPointer<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service, this));
    job->setKey(key);
    job->setTextData(value);
    const bool finished = co_await runJob(job);
    if (!job)
        co_return outcome(nullptr, false);
    CredentialResult r = outcome(job, finished);
    // outcome() sets `found` on any success, but the flag is meant for reads alone.
    r.found = false;
    job->deleteLater();
    co_return r;
}

QCoro::Task<CredentialResult> CredentialStore::remove(QString key) {
    QPointer<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service, this));
    job->setKey(key);
    const bool finished = co_await runJob(job);
    if (!job)
        co_return outcome(nullptr, false);
    CredentialResult r = outcome(job, finished);
    r.found = false;
    job->deleteLater();
    co_return r;
}

} // namespace ostreva
