/*
 * Lays out the about text as a single column and fills in two things that come from outside it:
 * the version and the licence address. The constructor adds texts and headings from top to bottom,
 * then shows a placeholder version and queues the real read for the event loop. _loadAppVersion()
 * stores the result and showVersion() puts it into the label. Reading the version and opening the
 * address go through two replaceable functions, versionSource and openUrl.
 */
#include "ui/settings/about_us_panel_content.h"

#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ostreva {

AboutUsPanelContent::AboutUsPanelContent(QString licenceUrl, QWidget* parent)
    : QWidget(parent), m_licenceUrl(std::move(licenceUrl)) {
    setObjectName(QStringLiteral("aboutUsPanelContent"));
    // Defaults for both functions. The version is read only once control is back in the event
    // loop, so a versionSource assigned right after construction is the one that gets called.
    // Either may be left empty: the version then reads "Error" and the link does nothing.
    versionSource = [] { return std::optional<QString>(buildVersion()); };
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // Must be installed before the first addText(), which appends through layout(). The order of
    // the calls below is the order on screen.
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    addHeading(QStringLiteral("OSTREVA Battery Monitor"), 22);
    // Created empty; showVersion() writes its text at the end of the constructor and again after
    // the read.
    m_versionLabel = addText(QString(), "aboutVersion");
    addText(QStringLiteral("This application enables users to monitor lithium battery systems in real time "
                           "using JK BMS connected via "
                           "ESP32. It supports individual cell voltage tracking, charge/discharge power, "
                           "State of Charge (SoC), and "
                           "dynamic visual dashboards for up to four batteries."));
    addText(QStringLiteral("The system was customized using ESPHome YAML files and additional Arduino/ESP32 "
                           "tools to extend configuration "
                           "options like data refresh intervals and Wi-Fi behavior. However, the core logic "
                           "from the original open-source "
                           "integration was not modified."));
    addHeading(QStringLiteral("Open Source Attribution"), 22);
    addText(QStringLiteral(
                "This application uses code from the open-source project 'esphome-jk-bms', created and "
                "maintained by syssi. Many thanks to syssi for making it available."),
            "aboutAttribution");
    addHeading(QStringLiteral("License: Apache License 2.0"), 17);
    m_link = new QPushButton(QStringLiteral("View Apache License 2.0"), this);
    m_link->setObjectName(QStringLiteral("licenceLink"));
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setToolTip(m_licenceUrl);
    QFont f = m_link->font();
    f.setUnderline(true);
    m_link->setFont(f);
    connect(m_link, &QPushButton::clicked, this, &AboutUsPanelContent::_launchURL);
    col->addWidget(m_link, 0, Qt::AlignLeft);
    addHeading(QStringLiteral("Disclaimer"), 17);
    QLabel* independent =
        addText(QStringLiteral("This app is an independent project and is not affiliated with or "
                               "endorsed by the original author of esphome-jk-bms."));
    QFont italic = independent->font();
    italic.setItalic(true);
    independent->setFont(italic);
    addHeading(QStringLiteral("Responsibility & Liability"), 17);
    QLabel* noChange =
        addText(QStringLiteral("• Our app will NOT and DEFINITELY NOT alter any parameters inside the "
                               "BMS; we only DISPLAY the data."),
                "aboutDisplayOnly");
    QFont strong = noChange->font();
    strong.setBold(true);
    strong.setUnderline(true);
    noChange->setFont(strong);
    addText(QStringLiteral(
        "• We retrieve and display telemetry data only; we do not control charging, balancing, or "
        "safety functions."));
    addText(QStringLiteral(
        "• We do not guarantee data accuracy and are not liable for any damage, loss, or injury "
        "resulting from its use."));
    addText(QStringLiteral("• Always rely on your BMS and hardware safety features for critical decisions."));

    showVersion();
    // Styles the link, so it can run only after m_link has been created.
    refreshTheme();
    // Read after the content is in place, so "Loading..." shows until then.
    QTimer::singleShot(0, this, [this] { _loadAppVersion(); });
}

QString AboutUsPanelContent::buildVersion() {
    // QStringLiteral builds the string at compile time, so OSTREVA_VERSION has to be defined as a
    // quoted string literal.
    return QStringLiteral(OSTREVA_VERSION);
}

QLabel* AboutUsPanelContent::addText(const QString& text, const char* name) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without a name the label keeps an empty object name; names are given only to labels that
    // need to be found.
    if (name)
        label->setObjectName(QLatin1String(name));
    layout()->addWidget(label);
    return label;
}

QLabel* AboutUsPanelContent::addHeading(const QString& text, int pixelSize) {
    // Goes through addText(), so a heading wraps and can be selected like the other texts, and the
    // font is changed afterwards.
    QLabel* label = addText(text);
    label->setProperty("aboutHeading", true);
    QFont f = label->font();
    f = designFont(f, pixelSize);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// There is no co_await in the body, so it runs to its end within the call. An exception, a missing
// value and an empty string all end as "Error", while a source that returns "1.2" gives "Version:
// 1.2".
QCoro::Task<> AboutUsPanelContent::_loadAppVersion() {
    QPointer<AboutUsPanelContent> self(this);
    std::optional<QString> read;
    try {
        read = versionSource ? versionSource() : std::nullopt;
    } catch (...) {
        read.reset();
    }
    // versionSource can be replaced by outside code that might delete this panel while it runs, so
    // the pointer is checked before members are used again.
    if (!self)
        co_return;
    m_version = read && !read->isEmpty() ? *read : QStringLiteral("Error");
    showVersion();
    co_return;
}

void AboutUsPanelContent::showVersion() {
    // An empty m_version means not read yet. _loadAppVersion() never stores an empty one, so
    // "Loading..." does not come back after the read.
    m_versionLabel->setText(QStringLiteral("Version: ") +
                            (m_version.isEmpty() ? QStringLiteral("Loading...") : m_version));
}

void AboutUsPanelContent::_launchURL() {
    const QUrl url(m_licenceUrl);
    // Nothing happens where the address cannot be opened.
    if (!url.isValid() || url.scheme().isEmpty() || !openUrl)
        return;
    openUrl(url);
}

void AboutUsPanelContent::refreshTheme() {
    const ThemeColors c = themeColorsFor(this);
    // The single arg() fills both places marked %1, so the text and the focus underline share the
    // theme's primary colour. The border is removed in the normal state, which leaves that
    // underline as the only sign of keyboard focus.
    m_link->setStyleSheet(
        QStringLiteral("QPushButton#licenceLink { color: %1; border: none; background: transparent;"
                       " padding: 2px 0; text-align: left; }"
                       "QPushButton#licenceLink:focus { border-bottom: 1px solid %1; }")
            .arg(c.primary.name()));
}

} // namespace ostreva
