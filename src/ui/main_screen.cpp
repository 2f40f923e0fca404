/*
 * Builds a home screen that consists of a title bar, whose two actions drive the navigator of the
 * UiContext; the context is kept by reference and must outlive the widget.
 */
#include "ui/main_screen.h"

#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/title_bar.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

MainScreen::MainScreen(UiContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("mainScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_titleBar = new TitleBar(QStringLiteral("Ostreva-BMS Monitor"), this);
    auto* home = m_titleBar->addAction(icons::home, QStringLiteral("Home"), QStringLiteral("homeAction"));
    auto* settings =
        m_titleBar->addAction(icons::settings, QStringLiteral("Settings"), QStringLiteral("settingsAction"));
    // Unwinds the stack to the home route, where the settings action pushes a new screen.
    connect(home, &QToolButton::clicked, this, [this] { m_ctx.nav.popUntilNamed(QStringLiteral("/")); });
    connect(settings, &QToolButton::clicked, this, [this] { m_ctx.nav.pushNamed(QStringLiteral("/settings")); });
    layout->addWidget(m_titleBar);
    // Takes up the remaining height, which keeps the bar at the top.
    layout->addStretch(1);
}

} // namespace ostreva
