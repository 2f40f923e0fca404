#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ostreva {

// The "About Us" section: the product, its version, what it does, the credit to the project
// the module firmware derives from, the licence with a link to its text, and the disclaimers.
class AboutUsPanelContent : public QWidget {
    Q_OBJECT
public:
    // `licenceUrl` is the page the licence link opens.
    explicit AboutUsPanelContent(QString licenceUrl, QWidget* parent = nullptr);

    // The application's version; none when it cannot be read.
    std::function<std::optional<QString>()> versionSource;
    // Opens an address in the external browser; false when the platform cannot.
    std::function<bool(const QUrl&)> openUrl;

    // Reads the version (run once, right after the content is created).
    QCoro::Task<> _loadAppVersion();
    // The licence link.
    void _launchURL();

    // Empty while loading, then the version or "Error".
    const QString& version() const { return m_version; }
    // Follows the theme in place.
    void refreshTheme();

    // The version this build was made as.
    static QString buildVersion();

private:
    QLabel* addText(const QString& text, const char* name = nullptr);
    QLabel* addHeading(const QString& text, int pixelSize);
    void showVersion();

    QString m_licenceUrl;
    QString m_version;
    QLabel* m_versionLabel = nullptr;
    QPushButton* m_link = nullptr;
};

} // namespace ostreva
