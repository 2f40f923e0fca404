#pragma once

#include "core/build_settings.h"

#include <QByteArray>
#include <QString>

namespace ostreva {

// Hands a downloaded desktop installer over to the system: it is started only when the build's
// trusted signer signed it.
//   Windows: the file's own Authenticode signature, checked by WinVerifyTrust, by the signer
//            named in the build settings; after the start every copy of the program is ended.
//   Elsewhere: a detached Ed25519 signature ("<installer>.sig" beside it on the server) checked
//            with libsodium against the public key of the build settings; only a file that
//            verifies is made executable; the program then ends itself normally.
class InstallerHandover {
public:
    explicit InstallerHandover(BuildSettings settings) : m_settings(std::move(settings)) {}
    virtual ~InstallerHandover() = default;

    // Whether the installer comes with a detached signature to fetch and pass to start().
    static bool usesDetachedSignature();

    // Checks the file's signature and starts it as a detached process without arguments.
    // Empty on success; otherwise why nothing was started.
    virtual QString start(const QString& path, const QByteArray& detachedSignature) const;

    // After a successful start, before the program ends: Windows ends every running copy of the
    // program forcibly (the installer replaces its files); elsewhere nothing. Empty on success.
    virtual QString endOtherCopies() const;

    // The signature check alone (what start() does first). Empty when the file is trusted.
    QString verify(const QString& path, const QByteArray& detachedSignature) const;

private:
    BuildSettings m_settings;
};

} // namespace ostreva
