#pragma once

#include "core/battery_config.h"
#include "core/notification_rule.h"
#include "ui/alerts/rule_card.h"
#include "ui/widgets/theme.h"

#include <QString>

namespace ostreva::alertparts {

// Pieces of the alert rule editor.

// A battery as the form and the rule cards name it: its name, or its code when it has none.
QString batteryName(const BatteryConfig& b);
// The pale yellow banner under the title bar.
QString bannerSheet(const ThemeColors& c);
// The fields, sensor box and buttons of the rule form.
QString formSheet(const ThemeColors& c);
// What the card of a saved rule shows, given the name of the rule's battery.
RuleCardView ruleCardView(const NotificationRule& rule, const QString& batteryName);

} // namespace ostreva::alertparts
