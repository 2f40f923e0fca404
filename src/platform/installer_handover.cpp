/*
 * Checks a downloaded installer against a detached signature and launches it on systems other than
 * Windows. The check comes before any change to the file, and its failure text is passed on
 * unchanged to whoever asked for the start.
 */
#include "platform/installer_handover.h"

#ifndef Q_OS_WIN

#include <QFile>
#include <QProcess>

#include <sodium.h>

namespace ostreva {

bool InstallerHandover::usesDetachedSignature() {
    return true;
}

QString InstallerHandover::verify(const QString& path, const QByteArray& signature) const {
    // A repeated call returns 1, which is no failure; only a negative value is.
    if (sodium_init() < 0)
        return QStringLiteral("the signature library did not initialise");
    const QByteArray& key = m_settings.installerPublicKey;
    // The verify function takes bare pointers without lengths, so key and signature must have
    // their exact sizes or it would read past their ends. An unset key also stops here.
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return QStringLiteral("this build names no trusted installer signer");
    if (signature.size() != crypto_sign_BYTES)
        return QStringLiteral("the installer's signature is missing or malformed");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the installer: ") + file.errorString();
    if (file.size() == 0)
        return QStringLiteral("the installer is empty");
    // Mapping spares loading the whole installer into memory. Where it fails, `copy` holds the
    // bytes and has to outlive the verification, hence its declaration outside the branch.
    const uchar* content = file.map(0, file.size());
    QByteArray copy;
    if (!content) {
        copy = file.readAll();
        content = reinterpret_cast<const uchar*>(copy.constData());
    }
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                               content, quint64(file.size()),
                                               reinterpret_cast<const unsigned char*>(key.constData()));
    if (rc != 0)
        return QStringLiteral("the installer's signature does not verify against the trusted key");
    return {};
}

QString InstallerHandover::start(const QString& path, const QByteArray& signature) const {
    if (const QString error = verify(path, signature); !error.isEmpty())
        return error;
    // Readable and runnable by its owner only: the file sits in the shared temporary folder.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("cannot make the installer executable");
    qint64 pid = 0;
    if (!QProcess::startDetached(path, {}, {}, &pid))
        return QStringLiteral("the installer could not be started");
    return {};
}

// Nothing is ended here, and the empty string reports success.
QString InstallerHandover::endOtherCopies() const {
    return {};
}

} // namespace ostreva

#endif
