/*
 * Works out the title, clock text and cell rows of a detail view from a reading and a
 * configuration entry. cellEntries collects, sorts, trims and numbers the cell voltages, in that
 * order; shownExtreme then checks a position against the rows it returned.
 */
#include "core/detail_view_rules.h"

#include "core/config_entry.h"

#include <algorithm>
#include <cmath>

namespace ostreva::detailview {

// The pointer leads into m, so it must not outlive the map or a change to it.
const Json* valueOf(const SensorMap& m, const char* key) {
    if (!m.is_object())
        return nullptr;
    auto it = m.find(key);
    return it == m.end() ? nullptr : &*it;
}

qint64 wholeNumber(const SensorMap& m, const char* key) {
    const double v = sensorNumber(m, key).value_or(0.0);
    if (!std::isfinite(v))
        return 0;
    // The fraction is dropped toward zero; a value too large for qint64 gives 0 instead of the
    // nearest limit.
    const double t = std::trunc(v);
    if (t > 9.0e18 || t < -9.0e18)
        return 0;
    return qint64(t);
}

QString titleText(const Json& batteryConfig, bool isLoadingConfig) {
    const bool empty = !batteryConfig.is_object() || batteryConfig.empty();
    QString name = QStringLiteral("Battery");
    QString id;
    if (empty) {
        id = isLoadingConfig ? QStringLiteral("Loading...") : QStringLiteral("Error");
    } else {
        name = configentry::shownText(batteryConfig, "name").value_or(name);
        id = configentry::shownText(batteryConfig, "batteryId").value_or(QStringLiteral("N/A"));
    }
    return name + QStringLiteral(" - ") + id;
}

QString lastUpdateClock(const QString& readingTimeText) {
    if (readingTimeText.isEmpty())
        return QStringLiteral("--:--:--");
    // Takes what follows the last blank; a text without a blank comes back whole.
    return readingTimeText.section(QLatin1Char(' '), -1);
}

std::vector<CellEntry> cellEntries(const SensorMap& readings, const Json& batteryConfig) {
    struct Key {
        qint64 n;
        std::string key;
    };
    std::vector<Key> keys;
    if (readings.is_object()) {
        for (auto it = readings.begin(); it != readings.end(); ++it) {
            const std::string& k = it.key();
            if (k.rfind("cell_voltage_", 0) != 0)
                continue;
            bool ok = false;
            // "cell_voltage_12" sorts as 12; a suffix that is no number sorts as 0.
            const qint64 n = QString::fromStdString(k.substr(k.rfind('_') + 1)).toLongLong(&ok);
            keys.push_back({ok ? n : 0, k});
        }
    }
    // Sorted by number, since as text "10" would come before "2"; equal numbers keep the map's
    // order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.n < b.n; });

    const bool directServer = configentry::detailScreenIsDirect(batteryConfig);
    const qint64 cellCount = wholeNumber(readings, "cell_count");
    // Runs after the sort so that the highest numbers go: 16 keys with a cell_count of 8 keep the
    // first 8. With fewer keys than the count, all stay.
    if (directServer && cellCount > 0 && qint64(keys.size()) >= cellCount)
        keys.resize(std::size_t(cellCount));

    std::vector<CellEntry> out;
    out.reserve(keys.size());
    int position = 0;
    for (const Key& k : keys) {
        // Positions count the rows, not the key numbers: cells 3 and 5 alone become positions 1
        // and 2.
        const Json& v = readings.at(k.key);
        out.push_back({++position, fromStd(k.key), formatValueOrZero(&v, 3, QStringLiteral(" V")),
                       !readings::isNotReported(v)});
    }
    return out;
}

qint64 shownExtreme(const std::vector<CellEntry>& cells, qint64 position) {
    // 0 means the cell is there but did not report; a position without a row is passed on
    // unchanged.
    for (const CellEntry& c : cells)
        if (c.position == position)
            return c.reported ? position : 0;
    return position;
}

} // namespace ostreva::detailview
