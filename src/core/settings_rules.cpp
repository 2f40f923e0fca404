/*
 * Stateless rules for the battery settings: which entries count as blank, worth saving or eligible
 * for the overview, and how grid voltage text is filtered and read. Spaces alone count as empty in
 * the blank and overview checks.
 */
#include "core/settings_rules.h"

#include <QRegularExpression>

namespace ostreva::settingsrules {

QString storedBeyondLimitText(qint64 shownCount, qint64 storedCount) {
    if (storedCount <= shownCount)
        return {};
    return QStringLiteral("Showing the first %1 of %2 stored batteries.").arg(shownCount).arg(storedCount);
}

bool isBlank(const BatteryConfig& c) {
    return c.uniqueCode().trimmed().isEmpty() && c.batteryId().trimmed().isEmpty() &&
           c.dnsUrl().trimmed().isEmpty();
}

bool isWorthSaving(const BatteryConfig& c) {
    return c.isSaved() || !isBlank(c);
}

bool isEligibleForOverview(const BatteryConfig& c) {
    return !c.uniqueCode().trimmed().isEmpty();
}

bool isInvalidConfigId(const QString& id) {
    return id.isEmpty() || id.startsWith(QLatin1String("[#"));
}

QStringList filterSummaryIds(const QStringList& ids, const std::vector<BatteryConfig>& configs) {
    QStringList kept;
    for (const QString& id : ids) {
        for (const auto& c : configs) {
            if (c.id() == id) {
                kept.append(id);
                break;
            }
        }
    }
    return kept;
}

// The first saved entry wins, then the first entry of any kind. The pointer leads into the given
// vector and is valid only while that stays unchanged; an empty vector gives null.
const BatteryConfig* globalSettingsSource(const std::vector<BatteryConfig>& saved) {
    for (const auto& c : saved)
        if (c.isSaved())
            return &c;
    return saved.empty() ? nullptr : &saved.front();
}

std::optional<double> parseGridVoltage(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || text.trimmed().isEmpty())
        return std::nullopt;
    return v;
}

QString gridVoltageFilter(const QString& text) {
    // Every part of the pattern is optional, so it matches any text: "230.5.1" gives "230.5",
    // "230V" gives "230" and "V230" gives an empty string.
    static const QRegularExpression leading(QStringLiteral("^[0-9]*\\.?[0-9]*"));
    return leading.match(text).captured(0);
}

} // namespace ostreva::settingsrules
