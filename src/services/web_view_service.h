#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace ostreva {

class WebViewClient;

// What the web view screens need from the machine: the web view helper program, found next to
// this program's executable (never searched on the PATH), and the desktop's web browser for the
// pages the web view cannot show. Tests point the helper at their build tree and replace the
// browser.
class WebViewService {
public:
    WebViewService();

    // The helper program: the one set, else ostreva-webview next to the executable.
    QString helperProgram() const;
    void setHelperProgram(const QString& path) { m_helper = path; }

    std::unique_ptr<WebViewClient> makeClient(QObject* parent = nullptr) const;
    // How long a new helper has to report that it runs.
    void setStartLimit(std::chrono::milliseconds limit) { m_startLimit = limit; }

    using ExternalOpener = std::function<bool(const QUrl&)>;
    // Opens an address in the external browser; false when that was refused.
    bool openExternally(const QString& address) const;
    void setExternalOpener(ExternalOpener opener) { m_opener = std::move(opener); }

private:
    QString m_helper;
    std::chrono::milliseconds m_startLimit{20000};
    ExternalOpener m_opener;
};

} // namespace ostreva
