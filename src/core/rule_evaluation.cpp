/*
 * Decides which alert rules fire for a set of battery readings, and maps a fired alert's payload
 * back to its battery. beginPass must run before the evaluate calls of a pass, since it supplies
 * the configurations, readings and time they use. evaluate compares each reading with the value
 * from before the pass, applies the cooldown and recurrence, and records its outcome in the rule's
 * JSON element. Last values and firing times stay in the evaluator between passes.
 */
#include "core/rule_evaluation.h"

#include "core/sensor_catalogue.h"

namespace ostreva {

void RuleEvaluator::beginPass(const Pass& pass) {
    // The pass refers to the configurations and readings through pointers, so those lists must
    // outlive the evaluate calls that follow.
    m_pass = pass;
    m_nextId = 0;
    // Rules are compared against this snapshot, not the live map. Otherwise the first rule on a
    // sensor would store the new value, and a second rule on that sensor would see no crossing.
    m_valuesBeforePass = m_lastValues;
}

// The threshold is not part of the key, so rules for the same battery, sensor and trigger share
// one cooldown entry. Code "A1" with "Current" and discharge gives "A1_current_2".
QString RuleEvaluator::ruleKey(const NotificationRule& rule, const QString& sensorKey) {
    return rule.batteryUniqueCode + QLatin1Char('_') + sensorKey + QLatin1Char('_') +
           QString::number(int(rule.stateTrigger));
}

QString RuleEvaluator::_sensorKey(const QString& sensorType) {
    if (sensorType == QLatin1String("State Of Charge"))
        return QStringLiteral("state_of_charge");
    if (sensorType == QLatin1String("Total Voltage"))
        return QStringLiteral("total_voltage");
    if (sensorType == QLatin1String("Current"))
        return QStringLiteral("current");
    if (sensorType == QLatin1String("Power"))
        return QStringLiteral("power");
    // "Cell Voltage 12" becomes "cell_voltage_12". If the last word is not a number, the text
    // falls through and is used unchanged as the key.
    if (sensorType.startsWith(QLatin1String("Cell Voltage "))) {
        const QString n = sensorType.mid(sensorType.lastIndexOf(QLatin1Char(' ')) + 1);
        bool ok = false;
        n.toInt(&ok);
        if (ok)
            return QStringLiteral("cell_voltage_") + n;
    }
    return sensorType;
}

QString RuleEvaluator::_ymd(const QDateTime& localTime) {
    const QDate d = localTime.date();
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
           QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

// changed must point to a bool; it is only ever set to true, so the caller clears it beforehand.
std::optional<RuleFiring> RuleEvaluator::evaluate(Json& element, bool* changed, QString* error) {
    const auto rule = NotificationRule::fromJson(element, error);
    if (!rule)
        return std::nullopt;
    if (!rule->isActive)
        return std::nullopt;

    const std::vector<Json>& configs = *m_pass.configurations;
    const std::vector<SensorMap>& readings = *m_pass.readings;
    const std::string code = toStd(rule->batteryUniqueCode);
    // The list's size means "not found". Configurations and readings are matched by index, so the
    // position must lie within both lists, and the first entry with the code wins.
    std::size_t position = configs.size();
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const Json& c = configs[i];
        if (!c.is_object())
            continue;
        auto it = c.find("uniqueCode");
        if (it != c.end() && it->is_string() && it->get<std::string>() == code) {
            position = i;
            break;
        }
    }
    if (position >= configs.size() || position >= readings.size())
        return std::nullopt;
    const SensorMap& reading = readings[position];
    if (!reading.is_object() || reading.empty())
        return std::nullopt;

    const QString sensor = _sensorKey(rule->sensorType);
    const auto current = sensorNumber(reading, toStd(sensor).c_str());
    if (!current)
        return std::nullopt;
    // A value the telemetry rules made up (a "nan" word or a sentinel shown as 0) is no reading.
    if (m_pass.absentKeys && position < m_pass.absentKeys->size() && (*m_pass.absentKeys)[position].contains(sensor))
        return std::nullopt;

    // On the first sighting the previous value defaults to the current one, so nothing can count
    // as crossed until a second value arrives.
    const double previous = m_valuesBeforePass.value(rule->batteryUniqueCode).value(sensor, *current);
    // Stored only once the reading is known to be real, so a gap in the data keeps the older value
    // and a crossing over the gap is still noticed.
    m_lastValues[rule->batteryUniqueCode][sensor] = *current;

    const double t = rule->thresholdValue;
    // The old value must lie strictly on one side and the new one may sit on the threshold. With
    // 50, a charge rule fires on 49 to 50 but not on 50 to 51, so a value resting there does not
    // fire again.
    const bool crossed = rule->stateTrigger == BatteryStateTrigger::charge ? (previous < t && *current >= t)
                                                                            : (previous > t && *current <= t);
    if (!crossed)
        return std::nullopt;

    const QString key = ruleKey(*rule, sensor);
    if (auto last = m_lastFired.constFind(key);
        last != m_lastFired.cend() && last->msecsTo(m_pass.now) < qint64(cooldown.count()) * 1000)
        return std::nullopt;
    // Recorded before the daily check, so a crossing that check holds back also starts the
    // cooldown. A crossing stopped by the cooldown itself does not extend it.
    m_lastFired.insert(key, m_pass.now);

    if (rule->recurrence == NotificationRecurrence::daily) {
        auto stamp = element.find("lastTriggeredDate");
        if (stamp != element.end() && stamp->is_string() && jsonString(*stamp) == m_pass.today)
            return std::nullopt;
    }

    const Json& config = configs[position];
    QString name = rule->batteryUniqueCode;
    if (auto it = config.find("batteryId"); it != config.end() && it->is_string())
        name = jsonString(*it);

    RuleFiring firing;
    firing.id = m_nextId++;
    firing.ruleKey = key;
    firing.title = QStringLiteral("Battery ") + name + QStringLiteral(" Notification Alert");
    firing.body = sensorLabel(rule->sensorType) + QStringLiteral(" is ") +
                  QString::number(*current, 'f', 1) + sensors::_unitFor(sensor);
    firing.payload = dumpJson(Json{{"ruleKey", toStd(key)}});

    // The change goes into the JSON element, since the parsed rule is a local copy. A rule that
    // fires always leaves the element as it was.
    if (rule->recurrence == NotificationRecurrence::once) {
        element["isActive"] = false;
        *changed = true;
    } else if (rule->recurrence == NotificationRecurrence::daily) {
        element["lastTriggeredDate"] = toStd(m_pass.today);
        *changed = true;
    }
    return firing;
}

// The battery code is recovered by prefix, as codes may contain underscores themselves. With codes
// "A" and "A_B", the key "A_B_current_1" starts with both prefixes, and the longer one wins.
int batteryPositionForPayload(const QString& payload, const std::vector<Json>& configs) {
    const Json parsed = parseJson(payload);
    if (!parsed.is_object())
        return -1;
    auto key = parsed.find("ruleKey");
    if (key == parsed.end() || !key->is_string())
        return -1;
    const QString ruleKey = jsonString(*key);
    int best = -1;
    qsizetype bestLength = 0;
    for (std::size_t i = 0; i < configs.size(); ++i) {
        auto code = configs[i].is_object() ? configs[i].find("uniqueCode") : configs[i].end();
        if (code == configs[i].end() || !code->is_string())
            continue;
        const QString prefix = jsonString(*code) + QLatin1Char('_');
        // The size test leaves out an empty code, whose prefix would be a lone underscore. For
        // equal codes the earlier position is kept, matching the lookup in evaluate.
        if (prefix.size() > 1 && prefix.size() > bestLength && ruleKey.startsWith(prefix)) {
            best = int(i);
            bestLength = prefix.size();
        }
    }
    return best;
}

} // namespace ostreva
