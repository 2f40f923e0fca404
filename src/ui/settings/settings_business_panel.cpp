/*
 * Builds three wide buttons, one above the other, and passes their clicks to the page's
 * SettingsBusinessFlow, which does the work. The constructor fixes what does not depend on the
 * theme: texts, object names, order and connections. refresh() adds the colours, the icons and the
 * portal button's visibility, so the panel looks unfinished until it has run once, and it has to
 * run again after a theme change.
 */
#include "ui/settings/settings_business_panel.h"

#include "ui/settings/settings_business_flow.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

namespace {

QPushButton* wideButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(40);
    b->setIconSize(QSize(20, 20));
    return b;
}

} // namespace

// The buttons are children of the panel, which deletes them; the member pointers only let
// refresh() reach them.
SettingsBusinessPanel::SettingsBusinessPanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("businessPanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_portal =
        wideButton(QStringLiteral("Open Business Portal"), QStringLiteral("openBusinessPortalButton"), this);
    m_import = wideButton(QStringLiteral("Import Devices"), QStringLiteral("importDevicesButton"), this);
    m_clear =
        wideButton(QStringLiteral("Clear Import Login"), QStringLiteral("clearImportLoginButton"), this);
    col->addWidget(m_portal);
    col->addWidget(m_import);
    col->addWidget(m_clear);
    // The lambdas hold the flow by reference, so it must live as long as the buttons can be
    // clicked. Passing `this` as the context ends the connections with the panel.
    SettingsBusinessFlow& flow = m_page.businessFlow();
    connect(m_portal, &QPushButton::clicked, this, [&flow] { flow._navigateToBusiness(); });
    // Here and for the clear button a coroutine is started and its task is not awaited: the click
    // handler returns at the first suspension and sees no outcome.
    connect(m_import, &QPushButton::clicked, this, [&flow] { flow._importDevicesFromQuillar(); });
    connect(m_clear, &QPushButton::clicked, this, [&flow] { flow._clearBusinessLoginLocally(); });
}

void SettingsBusinessPanel::refresh() {
    const ThemeColors c = themeColorsFor(this);
    // A build without the portal screen has no way to it.
    m_portal->setVisible(m_page.businessFlow().canOpenBusinessPortal());
    // The focus ring is white or dark blue because a ring in the primary colour would vanish
    // against the primary fill.
    const QString filled =
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px 12px;"
            " font-weight: 600; }"
            "QPushButton:hover { background: %3; }"
            "QPushButton:focus { border: 2px solid %4; }")
            .arg(c.primary.name(), c.onPrimary.name(), c.primaryHover.name(),
                 c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"));
    // %1 serves both the text and the focus ring: with no fill behind it, the primary colour
    // stands out here.
    const QString outlined =
        QStringLiteral(
            "QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px;"
            " padding: 8px 12px; font-weight: 600; }"
            "QPushButton:hover { background: %3; }"
            "QPushButton:focus { border: 2px solid %1; }")
            .arg(c.primary.name(), c.outline.name(),
                 c.dark ? QStringLiteral("#2c2c2c") : QStringLiteral("#eef4fb"));
    // Icons are made in the colour of their button's text, so a theme change needs new ones as
    // well as new sheets.
    const QColor onFilled = c.onPrimary;
    m_portal->setStyleSheet(filled);
    m_portal->setIcon(icons::openInNew(onFilled));
    m_import->setStyleSheet(filled);
    m_import->setIcon(icons::download(onFilled));
    m_clear->setStyleSheet(outlined);
    m_clear->setIcon(icons::logout(c.primary));
}

} // namespace ostreva
