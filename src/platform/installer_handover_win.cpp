// The Windows half of InstallerHandover: Authenticode through WinVerifyTrust, the signer's name
// compared with the build's, CreateProcess detached, then taskkill. Compiled on Windows only.
#include "platform/installer_handover.h"

#ifdef Q_OS_WIN

#include <QProcess>

#include <softpub.h>
#include <wincrypt.h>
#include <windows.h>
#include <wintrust.h>

namespace ostreva {

namespace {

// The simple display name of the certificate that signed the file, or empty.
QString signerName(HANDLE stateData) {
    // The provider data belongs to the verification state, so this works only between the VERIFY
    // and CLOSE calls, and nothing obtained here is freed.
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    if (!provider)
        return {};
    CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (!signer || !signer->pChain || signer->csCertChain == 0)
        return {};
    // The chain starts with the signing certificate itself; its issuers follow.
    PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
    wchar_t name[512] = {};
    const DWORD n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
    // The count includes the terminating null, so 1 means an empty name.
    return n > 1 ? QString::fromWCharArray(name) : QString();
}

} // namespace

bool InstallerHandover::usesDetachedSignature() {
    return false;
}

QString InstallerHandover::verify(const QString& path, const QByteArray&) const {
    // `fileInfo` keeps only a pointer into this string, which must therefore live until the
    // closing call.
    const std::wstring file = path.toStdWString();
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // Keeps the state open after the check so that signerName() can read the signer from it.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Collected instead of returned at once, because the state must be closed on failure too. The
    // name is compared only once the signature is valid. The unsigned cast prints a negative
    // status as eight hex digits: an unsigned file's TRUST_E_NOSIGNATURE gives 0x800b0100.
    QString error;
    if (status != ERROR_SUCCESS)
        error = QStringLiteral("the installer's signature is not valid (0x%1)")
                    .arg(quint32(status), 8, 16, QLatin1Char('0'));
    else if (signerName(data.hWVTStateData) != m_settings.installerSigner)
        error = QStringLiteral("the installer is not signed by %1").arg(m_settings.installerSigner);
    // Releases what the VERIFY call allocated; it needs the same `data`, which carries the state
    // handle.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return error;
}

QString InstallerHandover::start(const QString& path, const QByteArray& signature) const {
    if (const QString error = verify(path, signature); !error.isEmpty())
        return error;
    // Without a separate application name, Windows takes the program from the command line, where
    // an unquoted path with spaces would be split. CreateProcessW may write to this buffer, so it
    // cannot be a constant.
    std::wstring command = L"\"" + path.toStdWString() + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                        &si, &pi))
        return QStringLiteral("the installer could not be started (error %1)").arg(GetLastError());
    // Closing the handles does not end the installer; it only gives up this process's references.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
}

QString InstallerHandover::endOtherCopies() const {
    // Waits for taskkill to finish. A negative result means it could not be started or crashed,
    // and is reported like any other non-zero code. The match is by image name, so a caller
    // running under that name is ended as well.
    const int rc =
        QProcess::execute(QStringLiteral("taskkill"),
                          {QStringLiteral("/IM"), QStringLiteral("Ostreva-BMS.exe"), QStringLiteral("/F")});
    return rc == 0 ? QString() : QStringLiteral("taskkill ended with %1").arg(rc);
}

} // namespace ostreva

#endif
