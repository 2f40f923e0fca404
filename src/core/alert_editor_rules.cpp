/*
 * Reads thresholds, addresses and stored alert rules for the editor and words the messages it
 * shows, without touching widgets or settings. Typed thresholds go through readThreshold, and
 * thresholdLine compares the result with the catalogue range. Stored text goes through
 * readRuleList, which splits it into rules, their firing dates and unreadable elements;
 * ruleRemoved corrects the places of the unreadable ones after a deletion, and storedRuleArray
 * merges the three lists into one array again. Nothing is remembered between calls, so the caller
 * has to keep those lists in step.
 */
#include "core/alert_editor_rules.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace ostreva::alertrules {

std::optional<SensorRange> _sensorRange(const QString& sensorKey) {
    const SensorInfo* row = sensorInfo(sensorKey);
    return row ? row->range : std::nullopt;
}

QString shortestNumber(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Below 1e15 a whole double converts to qint64 exactly, so 50 becomes "50.0"; larger whole
    // values take the general format at the end.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        const QString whole = QString::number(qint64(value)) + QStringLiteral(".0");
        // The integer conversion loses the sign of negative zero, so it is put back here.
        return std::signbit(value) && value == 0 ? QStringLiteral("-0.0") : whole;
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> readThreshold(const QString& text) {
    QString t = text.trimmed();
    // With this "3,65" reads as 3.65, while "1,234.5" turns into "1.234.5" and is refused.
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
    // Tested before parsing, because readThreshold also gives none for empty text and the hint
    // would turn into an error.
    if (t.isEmpty())
        return {QStringLiteral("Expected range: ") + span, LineTone::hint};
    const auto value = readThreshold(t);
    if (!value)
        return {QStringLiteral("Invalid input — numeric value expected."), LineTone::error};
    if (*value < range->min || *value > range->max)
        return {QStringLiteral("⚠️ Out of range! Expected ") + span + QStringLiteral("."),
                LineTone::error};
    return {QStringLiteral("✅ Valid input (") + span + QStringLiteral(")."), LineTone::valid};
}

QString sensorExplanation(const QString& sensorKey) {
    const SensorInfo* row = sensorInfo(sensorKey.toLower().trimmed());
    return row ? row->explanation : QString();
}

QString explanationName(const QString& sensorKey) {
    const SensorInfo* row = sensorInfo(sensorKey);
    QString name = row ? row->label : QString();
    if (name.isEmpty()) {
        name = sensorKey;
        name.replace(QLatin1Char('_'), QLatin1Char(' '));
        name = name.simplified();
    }
    // A key made of underscores alone simplifies to nothing, and an empty string has no first
    // character to change.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

std::vector<SensorEntry> filterSensors(const QString& query) {
    std::vector<SensorEntry> out;
    const QString q = query.toLower();
    // Matching entries are moved out, which needs _allSensors to hand over a list of its own on
    // every call.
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
        list.error =
            QStringLiteral("FormatException: the stored rules are not JSON (") + why + QStringLiteral(")");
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
            // Adds an entry for every rule, null without a date, so both lists share their
            // indexes.
            list.lastTriggered.push_back(element.is_object() && element.contains("lastTriggeredDate")
                                             ? element["lastTriggeredDate"]
                                             : Json());
            continue;
        }
        if (list.error.isEmpty())
            list.error = QStringLiteral("element %1 of %2: ").arg(position).arg(array->size()) + error;
        // The count of rules read so far marks the place: in A, X, B with X unreadable, X gets 1.
        list.kept.push_back({list.rules.size(), element});
    }
    return list;
}

Json storedRuleArray(const std::vector<NotificationRule>& rules,
                     const std::vector<StoredRuleList::Kept>& kept, const std::vector<Json>& lastTriggered) {
    Json array = Json::array();
    auto next = kept.begin();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // Needs kept in ascending order of before, as readRuleList builds it. For rules A, B and X
        // with before 1, nothing goes ahead of A, then X goes in ahead of B.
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

// Only elements stored after the removed rule move up. With X at 1, removing rule 0 gives it 0 and
// removing rule 1 leaves it at 1. A count that is lowered was above index, so it cannot wrap below
// zero, and the ascending order survives. The matching lastTriggered entry is the caller's to
// erase.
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
    // Levelling the switch on a copy lets the rule's own equality compare the rest.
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
    return QStringLiteral(
        "This is not an e-mail address. Enter one like name@example.org, or leave it empty.");
}

QString unreadableRulesNote(const StoredRuleList& list) {
    // Has to come first: readRuleList leaves kept empty for such a text, so the next test would
    // report that everything read.
    if (!list.readable)
        return QStringLiteral(
            "The stored rules could not be read, so no alerts are raised. They are kept as they "
            "are; saving a rule first copies them to a file beside the settings.");
    if (list.kept.empty())
        return {};
    if (list.kept.size() == 1)
        return QStringLiteral("1 stored rule could not be read. It is kept as it is, but raises no alerts.");
    return QStringLiteral(
               "%1 stored rules could not be read. They are kept as they are, but raise no alerts.")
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
    // The last item is taken off to follow "and": all three missing give "a battery, a sensor and
    // a numeric threshold", one alone stands without a joiner.
    QString list = missing.takeLast();
    if (!missing.isEmpty())
        list = missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return QStringLiteral("Please choose ") + list + QStringLiteral(" before saving.");
}

} // namespace ostreva::alertrules
