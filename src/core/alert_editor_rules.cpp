#include "core/alert_editor_rules.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace ostreva::alertrules {

std::optional<SensorRange> _sensorRange(const QString& sensorKey) {
    static const QHash<QString, SensorRange> ranges = [] {
        QHash<QString, SensorRange> r = {
            {QStringLiteral("state_of_charge"), {0, 100}},
            {QStringLiteral("total_voltage"), {0, 60}},
            {QStringLiteral("min_cell_voltage"), {2.5, 3.65}},
            {QStringLiteral("max_cell_voltage"), {2.5, 3.65}},
            {QStringLiteral("delta_cell_voltage"), {0, 0.3}},
            {QStringLiteral("average_cell_voltage"), {2.5, 3.65}},
            {QStringLiteral("current"), {-500, 500}},
            {QStringLiteral("charging_power"), {0, 15000}},
            {QStringLiteral("discharging_power"), {-15000, 0}},
            {QStringLiteral("power"), {-15000, 15000}},
            {QStringLiteral("temperature_sensor_1"), {-20, 60}},
            {QStringLiteral("temperature_sensor_2"), {-20, 60}},
            {QStringLiteral("power_tube_temperature"), {20, 120}},
        };
        for (int n = 1; n <= 24; ++n)
            r.insert(QStringLiteral("cell_voltage_%1").arg(n), {2.5, 3.65});
        return r;
    }();
    const auto it = ranges.constFind(sensorKey);
    if (it == ranges.constEnd())
        return std::nullopt;
    return *it;
}

QString shortestNumber(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        const QString whole = QString::number(qint64(value)) + QStringLiteral(".0");
        return std::signbit(value) && value == 0 ? QStringLiteral("-0.0") : whole;
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> readThreshold(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

ThresholdLine thresholdLine(const QString& sensorKey, const QString& thresholdText) {
    const auto range = _sensorRange(sensorKey);
    if (!range)
        return {};
    const QString unit = sensors::_unitFor(sensorKey);
    const QString span = shortestNumber(range->min) + QStringLiteral(" – ") + shortestNumber(range->max) +
                         QStringLiteral(" ") + unit;
    QString t = thresholdText.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return {QStringLiteral("Expected range: ") + span, LineTone::hint};
    const auto value = readThreshold(t);
    if (!value)
        return {QStringLiteral("Invalid input — numeric value expected."), LineTone::error};
    if (*value < range->min || *value > range->max)
        return {QStringLiteral("⚠️ Out of range! Expected ") + span + QStringLiteral("."), LineTone::error};
    return {QStringLiteral("✅ Valid input (") + span + QStringLiteral(")."), LineTone::valid};
}

QString sensorExplanation(const QString& sensorKey) {
    static const QHash<QString, QString> explanations = [] {
        QHash<QString, QString> e = {
            {QStringLiteral("state_of_charge"), QStringLiteral("Percentage of remaining battery capacity (0–100%).")},
            {QStringLiteral("total_voltage"),
             QStringLiteral("Total pack voltage across all cells. Expected range: around 48–58 V for 16-cell LiFePO₄ packs.")},
            {QStringLiteral("min_cell_voltage"),
             QStringLiteral("Lowest voltage among all cells — helps detect weak cells. Typical LiFePO₄ range: 2.5–3.65 V.")},
            {QStringLiteral("max_cell_voltage"),
             QStringLiteral("Highest voltage among all cells — helps detect overcharge. Typical LiFePO₄ range: 2.5–3.65 V.")},
            {QStringLiteral("delta_cell_voltage"),
             QStringLiteral("Difference between highest and lowest cell voltage. Should stay under 0.050 V for healthy balancing.")},
            {QStringLiteral("power"),
             QStringLiteral("Net power flow (positive = charging, negative = discharging). Shown in watts (W).")},
            {QStringLiteral("charging_power"), QStringLiteral("Power going into the battery during charge (W).")},
            {QStringLiteral("discharging_power"), QStringLiteral("Power going out of the battery during discharge (W).")},
            {QStringLiteral("current"),
             QStringLiteral("Instant battery current. Positive when charging, negative when discharging. Measured in amps (A).")},
            {QStringLiteral("temperature_sensor_1"),
             QStringLiteral("Battery pack or cell temperature sensor. Normal range: 15–45 °C.")},
            {QStringLiteral("temperature_sensor_2"),
             QStringLiteral("Secondary pack temperature. Useful for thermal comparison or safety monitoring.")},
            {QStringLiteral("power_tube_temperature"),
             QStringLiteral("Internal BMS MOSFET temperature (controller temperature). Normal range: 20–60 °C.")},
        };
        for (int n = 1; n <= 24; ++n)
            e.insert(QStringLiteral("cell_voltage_%1").arg(n),
                     QStringLiteral("Tracks individual cell voltage and sends alerts when it hits a threshold."));
        return e;
    }();
    return explanations.value(sensorKey.toLower().trimmed());
}

QString explanationName(const QString& sensorKey) {
    QString name;
    for (const auto& s : sensorLabels())
        if (s.key == sensorKey)
            name = s.label;
    if (name.isEmpty()) {
        name = sensorKey;
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        name = name.simplified();
    }
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

std::vector<SensorEntry> filterSensors(const QString& query) {
    std::vector<SensorEntry> out;
    const QString q = query.toLower();
    for (SensorEntry& e : sensors::_allSensors())
        if (q.isEmpty() || e.label.toLower().contains(q))
            out.push_back(std::move(e));
    return out;
}

QString triggerName(BatteryStateTrigger trigger) {
    switch (trigger) {
    case BatteryStateTrigger::charge:
        return QStringLiteral("Charging");
    case BatteryStateTrigger::discharge:
        return QStringLiteral("Discharging");
    case BatteryStateTrigger::any:
        break;
    }
    return QStringLiteral("Any");
}

QString recurrenceName(NotificationRecurrence recurrence) {
    QString name = storedForm(recurrence);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

StoredRuleList readRuleList(const QString& text) {
    StoredRuleList list;
    QString why;
    const auto array = readJson(text, &why);
    if (!array) {
        list.readable = false;
        list.error = QStringLiteral("FormatException: the stored rules are not JSON (") + why + QStringLiteral(")");
        return list;
    }
    if (!array->is_array()) {
        list.readable = false;
        list.error = QStringLiteral("the stored rules are not a list");
        return list;
    }
    std::size_t position = 0;
    for (const Json& element : *array) {
        ++position;
        QString error;
        if (auto rule = NotificationRule::fromJson(element, &error)) {
            list.rules.push_back(std::move(*rule));
            list.lastTriggered.push_back(element.is_object() && element.contains("lastTriggeredDate")
                                             ? element["lastTriggeredDate"]
                                             : Json());
            continue;
        }
        if (list.error.isEmpty())
            list.error = QStringLiteral("element %1 of %2: ").arg(position).arg(array->size()) + error;
        list.kept.push_back({list.rules.size(), element});
    }
    return list;
}

Json storedRuleArray(const std::vector<NotificationRule>& rules, const std::vector<StoredRuleList::Kept>& kept,
                     const std::vector<Json>& lastTriggered) {
    Json array = Json::array();
    auto next = kept.begin();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        for (; next != kept.end() && next->before <= i; ++next)
            array.push_back(next->element);
        Json element = rules[i].toJson();
        if (i < lastTriggered.size() && !lastTriggered[i].is_null())
            element["lastTriggeredDate"] = lastTriggered[i];
        array.push_back(std::move(element));
    }
    for (; next != kept.end(); ++next)
        array.push_back(next->element);
    return array;
}

void ruleRemoved(std::vector<StoredRuleList::Kept>& kept, std::size_t index) {
    for (StoredRuleList::Kept& k : kept)
        if (k.before > index)
            --k.before;
}

bool sameFiringRule(const NotificationRule& before, const NotificationRule& after) {
    return before.batteryUniqueCode == after.batteryUniqueCode && before.sensorType == after.sensorType &&
           before.thresholdValue == after.thresholdValue && before.stateTrigger == after.stateTrigger &&
           before.recurrence == after.recurrence;
}

bool sameButSwitch(const NotificationRule& a, const NotificationRule& b) {
    NotificationRule switched = b;
    switched.isActive = a.isActive;
    return a == switched;
}

QString emailNote() {
    return QStringLiteral("E-mail is not sent from the desktop app; the address is kept with the rule.");
}

bool isEmailAddress(const QString& text) {
    static const QRegularExpression address(QStringLiteral(R"(^[^@\s]+@[^@\s.]+(\.[^@\s.]+)+$)"));
    return address.match(text.trimmed()).hasMatch();
}

QString emailError(const QString& text) {
    if (text.trimmed().isEmpty() || isEmailAddress(text))
        return {};
    return QStringLiteral("This is not an e-mail address. Enter one like name@example.org, or leave it empty.");
}

QString unreadableRulesNote(const StoredRuleList& list) {
    if (!list.readable)
        return QStringLiteral("The stored rules could not be read, so no alerts are raised. They are kept as they "
                              "are; saving a rule first copies them to a file beside the settings.");
    if (list.kept.empty())
        return {};
    if (list.kept.size() == 1)
        return QStringLiteral("1 stored rule could not be read. It is kept as it is, but raises no alerts.");
    return QStringLiteral("%1 stored rules could not be read. They are kept as they are, but raise no alerts.")
        .arg(list.kept.size());
}

QString missingForSave(bool hasBattery, bool hasSensor, bool hasThreshold) {
    QStringList missing;
    if (!hasBattery)
        missing << QStringLiteral("a battery");
    if (!hasSensor)
        missing << QStringLiteral("a sensor");
    if (!hasThreshold)
        missing << QStringLiteral("a numeric threshold");
    if (missing.isEmpty())
        return {};
    QString list = missing.takeLast();
    if (!missing.isEmpty())
        list = missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return QStringLiteral("Please choose ") + list + QStringLiteral(" before saving.");
}

} // namespace ostreva::alertrules
