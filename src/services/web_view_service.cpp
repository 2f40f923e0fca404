#include "services/web_view_service.h"

#include "platform/external_browser.h"
#include "services/web_view_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ostreva {

WebViewService::WebViewService() : m_opener(&openInExternalBrowser) {}

QString WebViewService::helperProgram() const {
    if (!m_helper.isEmpty())
        return m_helper;
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("ostreva-webview.exe");
#else
    const QString name = QStringLiteral("ostreva-webview");
#endif
    // Installed, the helper lives with the program's other private files (the folder of its
    // plug-ins); in the build tree and on Windows, next to the executable.
    const QDir appDir(QCoreApplication::applicationDirPath());
#ifdef OSTREVA_PRIVATE_INSTALL_RELDIR
    const QString installed = appDir.filePath(QStringLiteral(OSTREVA_PRIVATE_INSTALL_RELDIR "/") + name);
    if (QFileInfo(installed).isExecutable())
        return installed;
#endif
    return appDir.filePath(name);
}

std::unique_ptr<WebViewClient> WebViewService::makeClient(QObject* parent) const {
    auto client = std::make_unique<WebViewClient>(helperProgram(), parent);
    // Copied at creation: a later setStartLimit() on the service affects new clients, not this
    // one.
    client->setStartLimit(m_startLimit);
    return client;
}

bool WebViewService::openExternally(const QString& address) const {
    // An empty opener yields false, as a refusal does.
    return m_opener && m_opener(QUrl(address, QUrl::TolerantMode));
}

} // namespace ostreva
