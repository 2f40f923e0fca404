/*
 * Turns sensor keys, typed thresholds and stored rule text into the wording and values an alert
 * editor needs, without touching a widget. The threshold line is where most of it meets: the range
 * table gives the limits, the number formatter prints them and the threshold reader judges the
 * typed text. The lookup tables are built once, on first use, and only read afterwards. Unreadable
 * input comes back as an empty optional or a message, not as an exception thrown here.
 */
#include "core/alert_editor_rules.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace ostreva::alertrules {

// The key must match exactly, while sensorExplanation lower-cases and trims its key first. A key
// such as " Current" therefore finds an explanation but no range.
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
        // The keys cell_voltage_1 to cell_voltage_24 share the range of the minimum, maximum and
        // average cell voltages. The loop in sensorExplanation covers the same 24 keys, so change
        // both together.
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
    // Below 1e15 a whole double fits a qint64 exactly, so the cast loses nothing: 50 becomes "50"
    // and then "50.0". Larger whole values take the general format at the end, which adds no ".0".
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        const QString whole = QString::number(qint64(value)) + QStringLiteral(".0");
        // The integer cast drops the sign of negative zero, so that one case is written out by
        // hand.
        return std::signbit(value) && value == 0 ? QStringLiteral("-0.0") : whole;
    }
    // The shortest form that reads back to the same double, so 3.65 prints as "3.65" without
    // trailing rounding digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// "3,65" reads as 3.65. A comma is not taken as a thousands separator: "1,234.5" turns into
// "1.234.5" and is refused.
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

// The checks run from least to most specific: unknown sensor, empty field, unreadable text, value
// outside the range. Each later step relies on the earlier ones having returned.
ThresholdLine thresholdLine(const QString& sensorKey, const QString& thresholdText) {
    const auto range = _sensorRange(sensorKey);
    if (!range)
        return {};
    const QString unit = sensors::_unitFor(sensorKey);
    const QString span = shortestNumber(range->min) + QStringLiteral(" – ") + shortestNumber(range->max) +
                         QStringLiteral(" ") + unit;
    QString t = thresholdText.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Testing for empty text first means that an empty result from readThreshold below can only
    // stand for text that is not a number.
    if (t.isEmpty())
        return {QStringLiteral("Expected range: ") + span, LineTone::hint};
    const auto value = readThreshold(t);
    if (!value)
        return {QStringLiteral("Invalid input — numeric value expected."), LineTone::error};
    // Both limits belong to the range. For state_of_charge, 0 and 100 are valid and 100.5 gives
    // the error line.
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
    // A key without an entry yields a null QString, which callers can test with isEmpty().
    return explanations.value(sensorKey.toLower().trimmed());
}

// With no catalogue label, "cell_voltage_3" becomes "cell voltage 3" and then "Cell voltage 3".
// The search does not stop at a match, so the last entry with the key would decide the name.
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
    // Indexing the first character of an empty string is not allowed, and the name is empty when
    // the key holds nothing but blanks and underscores.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// Catalogue order is kept. Matching entries are moved out of the list, which relies on
// _allSensors() handing over a list of its own on each call; moving from a shared one would empty
// its entries.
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
    // Leaves the switch for the shared return below, which also covers a value outside the
    // enumerators.
    case BatteryStateTrigger::any:
        break;
    }
    return QStringLiteral("Any");
}

// The label is the stored form with its first letter raised, so changing the stored word changes
// what the user reads as well.
QString recurrenceName(NotificationRecurrence recurrence) {
    QString name = storedForm(recurrence);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// `error` must not be null, as it is written without a test. An empty JSON list is a success with
// no rules, which differs from the empty optional of a failure.
std::optional<std::vector<NotificationRule>> readRuleList(const QString& text, QString* error) {
    const Json array = parseJson(text);
    if (array.is_discarded()) {
        *error = QStringLiteral("FormatException: the stored rules are not JSON");
        return std::nullopt;
    }
    if (!array.is_array()) {
        *error = QStringLiteral("the stored rules are not a list");
        return std::nullopt;
    }
    std::vector<NotificationRule> rules;
    for (const Json& element : array) {
        auto rule = NotificationRule::fromJson(element, error);
        // The first unreadable element ends the reading and drops the rules gathered so far;
        // fromJson was given `error` to fill in.
        if (!rule)
            return std::nullopt;
        rules.push_back(*rule);
    }
    return rules;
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
    // The last item is taken off first so that "and" can stand before it. With all three missing
    // the list reads "a battery, a sensor and a numeric threshold"; with one missing neither
    // joining word appears.
    QString list = missing.takeLast();
    if (!missing.isEmpty())
        list = missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return QStringLiteral("Please choose ") + list + QStringLiteral(" before saving.");
}

} // namespace ostreva::alertrules
