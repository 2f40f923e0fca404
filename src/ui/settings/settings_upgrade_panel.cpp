/*
 * Shows a note and a button that opens the upgrade screen, and makes the header of the surrounding
 * expandable panel open it as well. The header lies outside this widget, so watchHeader() searches
 * the ancestors for it and installs an event filter. That search runs on refresh and on a change
 * of parent until it succeeds; from then on the filter takes left clicks away from the header,
 * except near its arrow.
 */
#include "ui/settings/settings_upgrade_panel.h"

#include "ui/settings/settings_network_checks.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/expandable_panel.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostreva {

SettingsUpgradePanel::SettingsUpgradePanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("upgradePanelBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_note = new QLabel(QStringLiteral("Check for and install a new firmware version on your ESP32 device."),
                        this);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    col->addWidget(m_note);
    m_go = new QPushButton(QStringLiteral("Go to Upgrade"), this);
    m_go->setObjectName(QStringLiteral("goToUpgradeButton"));
    m_go->setMinimumHeight(38);
    m_go->setCursor(Qt::PointingHandCursor);
    col->addWidget(m_go);
    connect(m_go, &QPushButton::clicked, this,
            [this] { SettingsNetworkChecks::of(m_page)._navigateToUpgradePage(); });
}

void SettingsUpgradePanel::refresh() {
    // Another chance to find the header, for when an ancestor further up was attached later: that
    // sends this widget no ParentChange.
    watchHeader();
    const ThemeColors c = themeColorsFor(this);
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_go->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: none; "
                                       "border-radius: 8px; padding: 8px; font-weight: 600; }"
                                       "QPushButton:focus { border: 2px solid %2; }")
                            .arg(c.primary.name(),
                                 c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"),
                                 c.onPrimary.name()));
}

bool SettingsUpgradePanel::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange)
        watchHeader();
    return SettingsPanelBody::event(e);
}

// The header of the panel this body sits in: a click on it outside the expand arrow opens the
// upgrade screen instead of expanding the panel.
void SettingsUpgradePanel::watchHeader() {
    // Once found, the header is kept for good, so the filter is installed once and repeated calls
    // cost nothing.
    if (m_header)
        return;
    QWidget* w = parentWidget();
    while (w && !qobject_cast<ExpandablePanel*>(w))
        w = w->parentWidget();
    // Not yet inside an expandable panel: m_header stays null and a later call tries again.
    if (!w)
        return;
    m_header = w->findChild<QWidget*>(QStringLiteral("panelHeader"));
    if (m_header)
        m_header->installEventFilter(this);
}

bool SettingsUpgradePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress)) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The arrow is the right-most label of the header.
        QRect arrow;
        // Hidden labels are passed over. With visible labels starting at x = 12 and x = 300 the
        // second is chosen, and clicks from x = 292 on count as on the arrow. With no visible
        // label the rectangle stays null with left 0, so all clicks inside the header count as on
        // the arrow and reach the header as usual.
        for (QLabel* l : m_header->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (l->isVisible() && (arrow.isNull() || l->geometry().left() > arrow.left()))
                arrow = l->geometry();
        const QPoint at = me->position().toPoint();
        const bool onArrow = at.x() >= arrow.left() - 8;
        // The position is relative to the header, so a button released outside it fails the rect
        // test and is passed on.
        if (me->button() == Qt::LeftButton && !onArrow && m_header->rect().contains(at)) {
            if (event->type() == QEvent::MouseButtonRelease)
                SettingsNetworkChecks::of(m_page)._navigateToUpgradePage();
            // The press is swallowed as well as the release, so the header never sees half a
            // click; only the release opens the screen.
            return true;
        }
    }
    return SettingsPanelBody::eventFilter(watched, event);
}

} // namespace ostreva
