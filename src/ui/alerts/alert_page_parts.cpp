/*
 * Builds the texts and style sheets that the alert editor puts on its widgets. The functions keep
 * no state: a sheet depends on the theme colours passed in, and a card view on the rule and
 * battery name passed in. A caller therefore has to ask again after a theme or rule change.
 */
#include "ui/alerts/alert_page_parts.h"

#include "core/alert_editor_rules.h"
#include "core/sensor_catalogue.h"

namespace ostreva::alertparts {

QString batteryName(const BatteryConfig& b) {
    return b.batteryId().isEmpty() ? b.uniqueCode() : b.batteryId();
}

QString bannerSheet(const ThemeColors& c) {
    return QStringLiteral("QLabel#alertBanner { background: %1; color: %2; padding: 10px 16px; }")
        .arg(c.dark ? QStringLiteral("#3b3420") : QStringLiteral("#fff8e1"),
             c.dark ? QStringLiteral("#ffe8a3") : QStringLiteral("#5d4300"));
}

QString formSheet(const ThemeColors& c) {
    const QString field = c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff");
    const QString border = c.outline.name();
    // The first arg() call takes seven strings and fills %1 to %7; the second fills the two left,
    // %8 and %9. QString::arg replaces the lowest numbers first, so a new colour has to keep both
    // the numbering and the order.
    return QStringLiteral(
               "QLineEdit, QPlainTextEdit, QComboBox { background: %1; border: 1px solid %2; border-radius: "
               "8px;"
               " padding: 6px 10px; color: %3; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %4; }"
               "QLineEdit#lockedBattery { background: %5; color: %6; }"
               "QPushButton#sensorBox { background: %1; border: 1px solid %2; border-radius: 8px; }"
               "QPushButton#sensorBox:focus { border: 2px solid %4; }"
               "QPushButton#saveRuleButton { background: %4; color: %8; border: none; border-radius: 8px;"
               " padding: 8px; font-weight: 600; }"
               "QPushButton#saveRuleButton:hover { background: %9; }"
               "QPushButton#saveRuleButton:focus { border: 2px solid %7; }"
               "QPushButton#cancelEditButton { color: %4; border: none; padding: 6px 12px; }"
               "QCheckBox { color: %3; }")
        .arg(field, border, c.text.name(), c.primary.name(),
             c.dark ? QStringLiteral("#242424") : QStringLiteral("#f2f2f2"), c.subtleText.name(),
             c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"))
        .arg(c.onPrimary.name(), c.primaryHover.name());
}

namespace {

// Stored texts are the user's or a file's: a card shows no more than a few lines of one.
QString cut(const QString& text) {
    constexpr qsizetype most = 300;
    // A text of 300 characters passes unchanged; one of 450 becomes its first 300 plus the
    // ellipsis, 301 in all.
    return text.size() <= most ? text : text.left(most) + QStringLiteral("…");
}

} // namespace

RuleCardView ruleCardView(const NotificationRule& rule, const QString& batteryName) {
    RuleCardView view;
    view.isActive = rule.isActive;
    // The battery name, sensor label and message are cut one by one, so a long name cannot push
    // the threshold or the recurrence off the card.
    view.title = alertrules::triggerName(rule.stateTrigger) + QStringLiteral(" • ") + cut(batteryName);
    view.sensorLine = cut(sensorLabel(rule.sensorType)) + QStringLiteral(": ") +
                      alertrules::shortestNumber(rule.thresholdValue);
    view.message = cut(rule.customMessage);
    view.recurrence = QStringLiteral("Recurrence: ") + alertrules::recurrenceName(rule.recurrence);
    view.sendEmail = rule.sendEmail;
    return view;
}

} // namespace ostreva::alertparts
