/*
 * Turns theme colours into the style sheets of the card's text fields and their inner buttons, and
 * applies a sheet to a widget. The two builders only return text, so a theme change takes effect
 * once the sheets are built again and passed to setSheet.
 */
#include "ui/settings/settings_card_style.h"

#include <QWidget>

namespace ostreva::settingsparts {

void setSheet(QWidget* w, const QString& sheet) {
    // Equal text means no call at all, so repeated refreshes with an unchanged theme cost only a
    // comparison.
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

QString fieldSheet(const ThemeColors& c, bool saved) {
    const QString border = c.outline.name();
    const QString base = c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff");
    // In the light fill, the red channel works out as 0.95 × 255 + 0.05 × 67, about 246, which is
    // f6.
    const QString green = c.dark ? QStringLiteral("#1f2a20") : QStringLiteral("#f6fbf6"); // green at 5 %
    return QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: "
                          "6px 10px; color: %3; }"
                          "QLineEdit:focus { border: 2px solid %4; }"
                          "QLineEdit:disabled { color: %5; }")
        .arg(saved ? green : base, border, c.text.name(), c.primary.name(), c.subtleText.name());
}

QString fieldButtonSheet(const ThemeColors& c) {
    return QStringLiteral("QPushButton { background: %1; color: %5; border: none; border-radius: 6px; "
                          "padding: 4px 10px; font-weight: 600; }"
                          "QPushButton:disabled { background: %2; color: %3; }"
                          "QPushButton:focus { border: 2px solid %4; }")
        .arg(c.primary.name(), c.dark ? QStringLiteral("#3a3a3a") : QStringLiteral("#e0e0e0"),
             c.subtleText.name(), c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"),
             c.onPrimary.name());
}

} // namespace ostreva::settingsparts
