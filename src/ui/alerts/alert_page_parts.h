#pragma once

#include "core/notification_rule.h"
#include "ui/alerts/rule_card.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/theme.h"

#include <QString>

class QFrame;

namespace ostreva::alertparts {

// Pieces of the alert rule editor.

// Paints a plain frame as a card of the theme (the frame keeps no paint code of its own).
void installCardPainter(QFrame* card, const CardFrame& frame);
// The pale yellow banner under the title bar.
QString bannerSheet(const ThemeColors& c);
// The fields, sensor box and buttons of the rule form.
QString formSheet(const ThemeColors& c);
// What the card of a saved rule shows, given the name of the rule's battery.
RuleCardView ruleCardView(const NotificationRule& rule, const QString& batteryName);

} // namespace ostreva::alertparts
