/*
 * Builds the settings screen as a title bar with two actions above empty space. Home goes back
 * through the navigator, taken from a context that is held by reference and so must outlive the
 * page.
 */
#include "ui/settings_page.h"

#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/title_bar.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

SettingsPage::SettingsPage(UiContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("settingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = new TitleBar(QStringLiteral("Settings"), this);
    auto* home = m_titleBar->addAction(icons::home, QStringLiteral("Home"), QStringLiteral("homeAction"));
    auto* settings =
        m_titleBar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
    // Disabled because this is already the settings screen.
    settings->setEnabled(false);
    connect(home, &QToolButton::clicked, this, [this] { m_ctx.nav.popUntilNamed(QStringLiteral("/")); });
    layout->addWidget(m_titleBar);
    layout->addStretch(1);
}

} // namespace ostreva
