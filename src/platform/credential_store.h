#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace ostreva {

// The outcome of one credential store operation.
struct CredentialResult {
    bool ok = false;    // the operation was carried out (a missing entry read or removed counts)
    bool found = false; // a read found the entry
    QString value;      // what a read found
    QString error;      // why it was not carried out; never holds the secret
};

// The platform's protected credential store (Secret Service on Linux, Credential Manager on
// Windows) through QtKeychain. No plain-text fallback: when no store is available every
// operation fails with its error text. Jobs are children of the store, which lives as long as
// the application's services.
class CredentialStore : public QObject {
    Q_OBJECT
public:
    // Entries live under `service`, one per key.
    explicit CredentialStore(QString service, QObject* parent = nullptr);

    QCoro::Task<CredentialResult> read(QString key);
    QCoro::Task<CredentialResult> write(QString key, QString value);
    QCoro::Task<CredentialResult> remove(QString key);

    const QString& service() const { return m_service; }

private:
    QString m_service;
};

} // namespace ostreva
