/*
 * Resolves the helper's path, builds clients preset with the current start limit, and passes
 * addresses to a replaceable browser opener.
 */
#include "services/web_view_service.h"

#include "platform/external_browser.h"
#include "services/web_view_client.h"

#include <QCoreApplication>
#include <QDir>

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
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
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
