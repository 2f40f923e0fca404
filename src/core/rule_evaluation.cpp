/*
 * Turns the battery readings of a pass into alerts by comparing a rule's sensor with its value
 * from before the pass. A rule finds its battery's configuration by code, then the fresh reading
 * taken for it, and fires on a threshold crossing that the cooldown and the daily limit let
 * through. beginPass() must run before evaluate(), because it supplies the readings,
 * configurations and clock and freezes the earlier values. The payload carries the rule key, from
 * which batteryPositionForPayload() later finds the battery again.
 */
#include "core/rule_evaluation.h"

#include "core/config_entry.h"
#include "core/reading_rules.h"
#include "core/sensor_catalogue.h"

#include <QRegularExpression>

namespace ostreva {

namespace {

bool isCellVoltageKey(const QString& key) {
    return key.contains(QLatin1String("cell_voltage"));
}

// The lowest and highest reported cell of a reading (cells 1 … cell_count when the reading says
// how many it has: the slots beyond are empty), or nothing with fewer than two cells.
QString cellExtremesText(const SensorMap& reading) {
    if (!reading.is_object())
        return {};
    static const QRegularExpression cellKey(QStringLiteral("^cell_voltage_(\\d{1,3})$"));
    const auto count = readings::reportedNumber(reading, "cell_count");
    struct Cell {
        int n;
        double volts;
    };
    std::optional<Cell> low, high;
    int cells = 0;
    for (auto it = reading.begin(); it != reading.end(); ++it) {
        const auto match = cellKey.match(fromStd(it.key()));
        if (!match.hasMatch())
            continue;
        const int n = match.captured(1).toInt();
        // A missing count, or one below 1, sets no upper limit. With cell_count 16,
        // cell_voltage_17 is skipped; cell_voltage_0 is skipped whatever the count.
        if (n < 1 || (count && *count >= 1 && n > *count))
            continue;
        const auto v = readings::reportedNumber(reading, it.key().c_str());
        if (!v)
            continue;
        ++cells;
        // Equal voltages go to the lower cell number, so the order of the keys does not matter:
        // with cells 3 and 5 both at 3.3, cell 3 is named.
        if (!low || *v < low->volts || (*v == low->volts && n < low->n))
            low = Cell{n, *v};
        if (!high || *v > high->volts || (*v == high->volts && n < high->n))
            high = Cell{n, *v};
    }
    if (cells < 2)
        return {};
    // Only the unit and the decimals depend on this key, so cell 1 serves for every cell; a number
    // past the catalogue's 24 cells would find no unit of its own.
    const QString volt = QStringLiteral("cell_voltage_1");
    return QStringLiteral(" (lowest: cell %1 at %2, highest: cell %3 at %4)")
        .arg(low->n)
        .arg(RuleEvaluator::valueText(volt, low->volts))
        .arg(high->n)
        .arg(RuleEvaluator::valueText(volt, high->volts));
}

} // namespace

Json ruleIdentity(const Json& element) {
    Json j = element;
    if (j.is_object()) {
        j.erase("isActive");
        j.erase("lastTriggeredDate");
    }
    return j;
}

// Copies the pointers, not the vectors, so both vectors must outlive the evaluate() calls of the
// pass. The snapshot lets two rules on one sensor compare with the same earlier value, although
// the first of them already overwrites m_lastValues.
void RuleEvaluator::beginPass(const Pass& pass) {
    m_pass = pass;
    m_valuesBeforePass = m_lastValues;
}

QString RuleEvaluator::valueText(const QString& sensorKey, double value) {
    return QString::number(value, 'f', isCellVoltageKey(sensorKey) ? 3 : 1) + sensors::_unitFor(sensorKey);
}

QString RuleEvaluator::bodyText(const NotificationRule& rule, const QString& sensorKey, double value,
                                const SensorMap& reading) {
    QString body = sensorLabel(rule.sensorType) + QStringLiteral(" is ") + valueText(sensorKey, value);
    if (isCellVoltageKey(sensorKey))
        body += cellExtremesText(reading);
    const QString message = rule.customMessage.trimmed();
    if (!message.isEmpty())
        body += QLatin1Char('\n') + message;
    return body;
}

// The threshold is not part of the key, so two rules with the same battery, sensor and direction
// share one cooldown. The code must stay in front, where batteryPositionForPayload() looks for it.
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
    // "Cell Voltage 7" becomes "cell_voltage_7". When the last word is no whole number, the text
    // falls through unchanged, as a stored key does.
    if (sensorType.startsWith(QLatin1String("Cell Voltage "))) {
        const QString n = sensorType.mid(sensorType.lastIndexOf(QLatin1Char(' ')) + 1);
        bool ok = false;
        n.toInt(&ok);
        if (ok)
            return QStringLiteral("cell_voltage_") + n;
    }
    return sensorType;
}

// evaluate() compares the pass's date with the stored lastTriggeredDate as text, so a change of
// padding here would let a daily rule fire twice on one day.
QString RuleEvaluator::_ymd(const QDateTime& localTime) {
    const QDate d = localTime.date();
    return QString::number(d.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<RuleFiring> RuleEvaluator::evaluate(Json& element, bool* changed, QString* error) {
    const auto rule = NotificationRule::fromJson(element, error);
    if (!rule)
        return std::nullopt;
    if (!rule->isActive)
        return std::nullopt;

    const std::vector<Json>& configs = *m_pass.configurations;
    const std::vector<BatteryReading>& readings = *m_pass.readings;
    std::size_t position = configs.size();
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (configentry::storedText(configs[i], "uniqueCode") == rule->batteryUniqueCode) {
            position = i;
            break;
        }
    }
    if (position >= configs.size())
        return std::nullopt;
    // The battery's own reading of this cycle: the one taken for this configuration and code.
    const QString configId = configentry::text(configs[position], "id");
    const BatteryReading* own = nullptr;
    // The reading at the configuration's own position is tried first; if its id differs, the
    // search goes by id through all readings. An empty id is not searched for, since it would
    // match any reading without one.
    if (position < readings.size() && readings[position].configId == configId)
        own = &readings[position];
    else if (!configId.isEmpty())
        for (const BatteryReading& r : readings)
            if (r.configId == configId) {
                own = &r;
                break;
            }
    if (!own || !own->fresh || own->code != rule->batteryUniqueCode)
        return std::nullopt;
    const SensorMap& reading = own->values;
    if (!reading.is_object() || reading.empty())
        return std::nullopt;

    const QString sensor = _sensorKey(rule->sensorType);
    const auto current = readings::reportedNumber(reading, toStd(sensor).c_str());
    if (!current)
        return std::nullopt;

    // Without an earlier value the current one stands in, and equal values cannot cross: a battery
    // first seen at 85 does not set off a charge rule at 80.
    const double previous = m_valuesBeforePass.value(rule->batteryUniqueCode).value(sensor, *current);
    m_lastValues[rule->batteryUniqueCode][sensor] = *current;

    const double t = rule->thresholdValue;
    // The previous value must lie strictly before the threshold, while the current one may just
    // touch it: for a charge rule at 80, 79 to 80 fires and 80 to 81 does not.
    const bool crossed = rule->stateTrigger == BatteryStateTrigger::charge ? (previous < t && *current >= t)
                                                                           : (previous > t && *current <= t);
    if (!crossed)
        return std::nullopt;

    const QString key = ruleKey(*rule, sensor);
    // A time before the last firing means the clock was set back: the cooldown restarts now.
    if (auto last = m_lastFired.constFind(key); last != m_lastFired.cend()) {
        const qint64 since = last->msecsTo(m_pass.now);
        if (since >= 0 && since < qint64(cooldown.count()) * 1000)
            return std::nullopt;
    }
    m_lastFired.insert(key, m_pass.now);

    if (rule->recurrence == NotificationRecurrence::daily) {
        auto stamp = element.find("lastTriggeredDate");
        if (stamp != element.end() && stamp->is_string() && jsonString(*stamp) == m_pass.today)
            return std::nullopt;
    }

    const Json& config = configs[position];
    const QString name = configentry::storedText(config, "batteryId").value_or(rule->batteryUniqueCode);

    RuleFiring firing;
    firing.id = m_nextId++;
    firing.ruleKey = key;
    firing.rule = dumpJson(ruleIdentity(element));
    firing.title = QStringLiteral("Battery ") + name + QStringLiteral(" Notification Alert");
    firing.body = bodyText(*rule, sensor, *current, reading);
    firing.payload = dumpJson(Json{{"ruleKey", toStd(key)}});

    if (rule->recurrence == NotificationRecurrence::once) {
        element["isActive"] = false;
        *changed = true;
    } else if (rule->recurrence == NotificationRecurrence::daily) {
        element["lastTriggeredDate"] = toStd(m_pass.today);
        *changed = true;
    }
    return firing;
}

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
        const std::optional<QString> code = configentry::storedText(configs[i], "uniqueCode");
        if (!code)
            continue;
        const QString prefix = *code + QLatin1Char('_');
        // Codes may contain "_": for the key "A_1_current_0" the codes "A" and "A_1" both match,
        // and the longer one wins. The size test drops an empty code, and the strict comparison
        // keeps the first of two equal codes.
        if (prefix.size() > 1 && prefix.size() > bestLength && ruleKey.startsWith(prefix)) {
            best = int(i);
            bestLength = prefix.size();
        }
    }
    return best;
}

} // namespace ostreva
