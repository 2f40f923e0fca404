#pragma once

#include "core/json.h"
#include "core/rule_evaluation.h"
#include "core/sensor_map.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace ostreva {

class DesktopNotifier;
class NotificationRuleStore;

// Evaluates the stored alert rules after every polling cycle and shows a desktop notification
// for each rule that fires. One instance per run, owned by the application's services.
class NotificationService : public QObject {
    Q_OBJECT
public:
    NotificationService(NotificationRuleStore& rules, DesktopNotifier& notifier, QObject* parent = nullptr);

    // Prepares the notification facility (nothing to see on the desktop).
    QCoro::Task<> init();
    bool isInitialised() const { return m_initialised; }

    // One evaluation pass over the latest readings, each with the configuration it belongs to,
    // and the stored configurations. Returns an empty text, or why the pass ended early (nothing
    // of it is then written back). Elements that do not read as rules are skipped and kept as
    // stored; the log says so once per text. Each alert is a notification of its own; it takes
    // the place of the last notification of the same rule only.
    QCoro::Task<QString> checkRules(std::vector<BatteryReading> readings, std::vector<Json> configurations);

    // The local time; injectable so cooldowns and dates can be tested.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    RuleEvaluator& evaluator() { return m_evaluator; }

    // A tap reported while the application was in the background: logged only.
    static void _onTapBackground(int id, const QString& payload);

private:
    NotificationRuleStore& m_rules;
    DesktopNotifier& m_notifier;
    RuleEvaluator m_evaluator;
    bool m_initialised = false;
    std::optional<std::size_t> m_warnedFor; // the stored text whose unreadable rules were last logged
    QHash<QString, int> m_lastShown;        // rule (RuleFiring::rule) → id of its last notification
};

} // namespace ostreva
