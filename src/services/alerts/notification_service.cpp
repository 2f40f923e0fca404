#include "services/alerts/notification_service.h"

#include "core/log.h"
#include "platform/desktop_notifier.h"
#include "services/alerts/notification_rule_store.h"

#include <QPointer>

namespace ostreva {

NotificationService::NotificationService(NotificationRuleStore& rules, DesktopNotifier& notifier,
                                         QObject* parent)
    : QObject(parent), m_rules(rules), m_notifier(notifier) {}

QCoro::Task<> NotificationService::init() {
    // The desktop facility needs no preparation and has no categories to register.
    m_initialised = true;
    co_return;
}

void NotificationService::_onTapBackground(int id, const QString& payload) {
    qCInfo(lcAlerts).noquote() << QStringLiteral("[NotificationService] BG tap id=") + QString::number(id) +
                                      QStringLiteral(", payload=") + payload;
}

QCoro::Task<QString> NotificationService::checkRules(std::vector<BatteryReading> readings,
                                                     std::vector<Json> configurations) {
    QPointer<NotificationService> self(this);
    const auto stored = m_rules.text();
    if (!stored)
        co_return QString();
    Json rules = parseJson(*stored);
    if (!rules.is_array())
        co_return QStringLiteral("FormatException: the stored alert rules are not a list");
    const Json asRead = rules;

    // An element that does not read as a rule stays as it is stored and raises nothing; the
    // others still run. Said once for each stored text, not at every pass.
    std::size_t unreadable = 0;
    QString firstError;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        QString error;
        if (!NotificationRule::fromJson(rules[i], &error)) {
            if (unreadable++ == 0)
                firstError = QStringLiteral("element %1: ").arg(i + 1) + error;
        }
    }
    const std::optional<std::size_t> warnFor = unreadable ? std::optional(qHash(*stored)) : std::nullopt;
    if (warnFor && warnFor != m_warnedFor)
        qCWarning(lcAlerts).noquote()
            << QStringLiteral("[NotificationService] %1 of %2 stored rules could not be read; "
                              "they are kept as stored and raise no alerts (%3)")
                   .arg(unreadable)
                   .arg(rules.size())
                   .arg(firstError);
    m_warnedFor = warnFor;

    const QDateTime now = clock();
    m_evaluator.beginPass({&readings, &configurations, now, RuleEvaluator::_ymd(now)});
    std::vector<std::size_t> changedElements;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        bool changed = false;
        QString error;
        const auto firing = m_evaluator.evaluate(rules[i], &changed, &error);
        if (!error.isEmpty())
            continue; // kept as stored, said above
        if (!firing)
            continue;
        const auto previous = m_lastShown.constFind(firing->rule);
        const std::optional<int> replaces =
            previous != m_lastShown.cend() ? std::optional<int>(*previous) : std::nullopt;
        const DesktopNotifier::Result shown =
            co_await m_notifier.show(firing->id, firing->title, firing->body, firing->payload, replaces);
        if (!self)
            co_return QString();
        if (!shown.shown)
            co_return shown.error;
        m_lastShown.insert(firing->rule, firing->id);
        if (changed)
            changedElements.push_back(i);
    }
    if (changedElements.empty())
        co_return QString();

    // The editor may have rewritten the list while the notifications were shown: apply this
    // pass's changes to the elements as they are stored now, and keep everything else.
    Json current = rules;
    if (const auto now = m_rules.text(); now && *now != *stored) {
        current = parseJson(*now);
        if (!current.is_array())
            co_return QString();
    }
    bool any = false;
    std::vector<bool> taken(current.size(), false);
    for (const std::size_t i : changedElements) {
        const Json wanted = ruleIdentity(asRead[i]);
        for (std::size_t k = 0; k < current.size(); ++k) {
            Json& element = current[k];
            if (taken[k] || ruleIdentity(element) != wanted)
                continue;
            taken[k] = true;
            if (rules[i].contains("lastTriggeredDate"))
                element["lastTriggeredDate"] = rules[i]["lastTriggeredDate"];
            if (rules[i].contains("isActive") && rules[i]["isActive"] == Json(false))
                element["isActive"] = false;
            any = true;
            break;
        }
    }
    if (any) {
        // A rule that fired stays marked as fired only if the store could write it: say so, since
        // a "once" rule will fire again at the next crossing.
        if (const WriteResult written = m_rules.write(current); !written)
            qCWarning(lcAlerts).noquote()
                << QStringLiteral("[NotificationService] Could not store the fired rules: ") + written.reason;
    }
    co_return QString();
}

} // namespace ostreva
