/*
 * Reconciles the stored battery configurations with devices received from the business account,
 * matching the two by trimmed device code. One path reads a JSON array with devicesFrom, sets
 * unusable codes aside with takeRefused and builds the new list in merge, which checks no code
 * itself; toDrop finds beforehand the coded configurations merge would leave out. The other path
 * condenses a selection with selectionMap, finds unselected configurations with staleFor, and has
 * withoutCodesOf remove and applySelection add or rename. Configuration lists are returned as new
 * vectors, so a caller can ask its question before adopting one.
 */
#include "core/import_merge.h"

#include "core/device_code.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ostreva::importmerge {

namespace {

// The first of `keys` whose value is present and not null, as text; empty when none is.
QString firstPresent(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // A null value falls through to the next key, but an empty string counts as present and
        // ends the search.
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null())
            return valueText(*it);
    }
    return {};
}

BatteryConfig newImported(const QString& id, const QString& code, const QString& label) {
    return BatteryConfig(id, code, label, true, ConnectionMethod::directServer, QString(), false);
}

// The configuration renamed to `label` unless it is empty, with its trimmed code, validated.
BatteryConfig validated(const BatteryConfig& c, const QString& code, const QString& label) {
    // An import without a label must not wipe the name the user already sees, so the current one
    // is passed on instead.
    return c.copyWith(std::nullopt, code, label.isEmpty() ? c.batteryId() : label, true);
}

} // namespace

QString valueText(const Json& v) {
    if (v.is_null() || v.is_discarded())
        return {};
    return v.is_string() ? jsonString(v) : dumpJson(v);
}

std::vector<ImportedDevice> devicesFrom(const Json& array) {
    std::vector<ImportedDevice> out;
    if (!array.is_array())
        return out;
    for (const Json& item : array) {
        if (!item.is_object())
            continue;
        // Trimming comes after the key is chosen: {"device_code": " ", "code": "A1"} yields an
        // empty code and the device is skipped, not read as A1.
        const QString code = firstPresent(item, {"device_code", "code"}).trimmed();
        if (code.isEmpty())
            continue;
        out.push_back({code, firstPresent(item, {"label", "name", "display_name"}).trimmed()});
    }
    return out;
}

QStringList codesOf(const std::vector<ImportedDevice>& devices) {
    QStringList codes;
    for (const auto& d : devices)
        if (!codes.contains(d.code))
            codes.append(d.code);
    return codes;
}

std::vector<BatteryConfig> toDrop(const std::vector<BatteryConfig>& configs,
                                  const std::vector<ImportedDevice>& devices) {
    const QStringList codes = codesOf(devices);
    std::vector<BatteryConfig> out;
    for (const auto& c : configs) {
        // Stored codes may carry blanks while imported ones are already trimmed, so both sides
        // must be trimmed to match. With no devices at all, every configuration that has a code is
        // returned.
        const QString code = c.uniqueCode().trimmed();
        if (!code.isEmpty() && !codes.contains(code))
            out.push_back(c);
    }
    return out;
}

QString replaceQuestion(const std::vector<BatteryConfig>& dropped) {
    QStringList lines;
    for (const auto& c : dropped) {
        const QString name = c.batteryId().trimmed();
        lines.append(QStringLiteral("• ") + (name.isEmpty() ? c.uniqueCode().trimmed() : name));
    }
    return QStringLiteral(
               "These devices exist in your app but are not in the current Control Panel selection:\n\n") +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral(
               "\n\nIf you proceed, they will be removed from the app and replaced with the saved list.");
}

std::vector<ImportedDevice> takeRefused(std::vector<ImportedDevice>& devices) {
    std::vector<ImportedDevice> refused;
    std::vector<ImportedDevice> kept;
    // The conditional picks the target vector by reference, and the code is tested before
    // push_back moves the device away. The moved-from elements left in `devices` are replaced as a
    // whole below.
    for (auto& d : devices)
        (devicecode::isDeviceCode(d.code) ? kept : refused).push_back(std::move(d));
    devices = std::move(kept);
    return refused;
}

QString refusedText(const std::vector<ImportedDevice>& refused) {
    constexpr size_t named = 3;
    QStringList lines;
    for (size_t i = 0; i < refused.size() && i < named; ++i) {
        const ImportedDevice& d = refused[i];
        const QString code = QLatin1Char('"') + devicecode::shown(d.code) + QLatin1Char('"');
        if (d.label.isEmpty())
            lines.append(
                QStringLiteral("Device ") + code +
                QStringLiteral(" was not imported: its code holds characters a device code cannot hold."));
        else
            lines.append(QStringLiteral("Device \"") + devicecode::shown(d.label) +
                         QStringLiteral("\" was not imported: its code ") + code +
                         QStringLiteral(" holds characters a device code cannot hold."));
    }
    // With five refused devices, three get a line of their own and the last line says "2 more
    // devices were"; with four it says "1 more device was".
    if (refused.size() > named) {
        const size_t more = refused.size() - named;
        lines.append(QString::number(more) +
                     (more == 1 ? QStringLiteral(" more device was") : QStringLiteral(" more devices were")) +
                     QStringLiteral(" not imported for the same reason."));
    }
    return lines.join(QLatin1Char('\n'));
}

MergeResult merge(const std::vector<BatteryConfig>& configs, const std::vector<ImportedDevice>& devices,
                  const std::function<QString()>& newId, int limit) {
    const QStringList codes = codesOf(devices);
    // The last label of a code wins.
    QHash<QString, QString> labels;
    // insert overwrites, so A/"x" followed by A/"y" renames an existing A to "y". If the last
    // label is empty, the existing name stays, even when an earlier label was not empty.
    for (const auto& d : devices)
        labels.insert(d.code, d.label);

    MergeResult result;
    std::vector<BatteryConfig>& out = result.configs;
    QSet<QString> placed;
    for (const auto& c : configs) {
        const QString code = c.uniqueCode().trimmed();
        if (code.isEmpty()) {
            out.push_back(c);
            continue;
        }
        if (!codes.contains(code))
            continue;
        // `placed` is not consulted here: two configurations sharing an imported code both stay,
        // and both are renamed.
        out.push_back(validated(c, code, labels.value(code)));
        placed.insert(code);
    }
    std::vector<const ImportedDevice*> added;
    // `placed` now bars codes already in the list as well as repeats within the import, so a new
    // code takes the label of its first device. The pointers in `added` stay valid because
    // `devices` is not modified.
    for (const auto& d : devices) {
        if (placed.contains(d.code))
            continue;
        added.push_back(&d);
        placed.insert(d.code);
    }
    // A blank configuration (never stored) holds nothing: it makes room for an imported device.
    for (auto it = out.end(); int(out.size() + added.size()) > limit && it != out.begin();) {
        // Walks from the back and stops as soon as the total fits. With limit 4, the list [A,
        // blank, B, blank] and one new device, 4 + 1 exceeds 4, so the last blank goes and the
        // first one stays. erase returns the position after the removed element, so the next
        // decrement reaches its predecessor.
        --it;
        if (!settingsrules::isWorthSaving(*it))
            it = out.erase(it);
    }
    // The list may already be longer than the limit, since stored configurations are not cut.
    // Without the clamp, 12 entries against a limit of 10 would give -2, which becomes a huge
    // size_t and lets every device in.
    const size_t room = size_t(std::max(0, limit - int(out.size())));
    for (size_t i = 0; i < added.size() && i < room; ++i)
        out.push_back(newImported(newId(), added[i]->code, added[i]->label));
    // With five new codes and room for three, leftOut is 2. Devices removed earlier by takeRefused
    // are not part of this count.
    result.leftOut = int(added.size() - std::min(room, added.size()));
    return result;
}

QString importedText(const QString& done, int leftOut, const std::vector<ImportedDevice>& refused) {
    QStringList lines{done};
    if (leftOut > 0)
        lines.append(QString::number(leftOut) +
                     (leftOut == 1 ? QStringLiteral(" device was left out.")
                                   : QStringLiteral(" devices were left out.")) +
                     QStringLiteral(" You can configure up to ") +
                     QString::number(settingsrules::maxBatteries) + QStringLiteral(" batteries."));
    if (!refused.empty())
        lines.append(refusedText(refused));
    return lines.join(QLatin1Char('\n'));
}

QStringList carrySelection(const std::vector<BatteryConfig>& oldConfigs, const QStringList& oldSelection,
                           const std::vector<BatteryConfig>& newConfigs) {
    if (oldSelection.isEmpty())
        return {};
    QSet<QString> selectedCodes;
    // Selections hold configuration ids, which may differ between the two lists, so the code is
    // the bridge: if id 7 with code A was selected and A now has id 9, the result holds 9. A
    // configuration without a code cannot be carried over.
    for (const auto& c : oldConfigs) {
        const QString code = c.uniqueCode().trimmed();
        if (!code.isEmpty() && oldSelection.contains(c.id()))
            selectedCodes.insert(code);
    }
    QStringList out;
    for (const auto& c : newConfigs)
        if (selectedCodes.contains(c.uniqueCode().trimmed()))
            out.append(c.id());
    return out;
}

QString homeBatteryAfter(const std::vector<BatteryConfig>& newConfigs, const QString& homeBatteryId) {
    // front() below needs at least one element.
    if (newConfigs.empty())
        return {};
    for (const auto& c : newConfigs)
        if (!homeBatteryId.isEmpty() && c.id() == homeBatteryId)
            return homeBatteryId;
    return newConfigs.front().id();
}

SelectionMap selectionMap(const std::vector<ImportedDevice>& items) {
    SelectionMap out;
    for (const auto& item : items) {
        const QString code = item.code.trimmed();
        if (!devicecode::isDeviceCode(code))
            continue;
        const auto it =
            std::find_if(out.begin(), out.end(), [&code](const auto& e) { return e.first == code; });
        // An empty later label also replaces the earlier one; applySelection then keeps the
        // configuration's current name. The entry keeps the position where its code was first
        // seen.
        if (it != out.end())
            it->second = item.label.trimmed();
        else
            out.emplace_back(code, item.label.trimmed());
    }
    return out;
}

std::vector<BatteryConfig> applySelection(const std::vector<BatteryConfig>& configs,
                                          const SelectionMap& selection,
                                          const std::function<QString()>& newId) {
    std::vector<BatteryConfig> out = configs;
    for (const auto& [code, label] : selection) {
        const auto it = std::find_if(out.begin(), out.end(), [&code](const BatteryConfig& c) {
            return c.uniqueCode().trimmed() == code;
        });
        // Only the name and the validated flag are passed, so the stored code stays as written.
        // When the list is full, a missing code is skipped but the loop goes on, because later
        // codes may still match existing entries.
        if (it != out.end())
            *it = it->copyWith(std::nullopt, std::nullopt, label.isEmpty() ? it->batteryId() : label, true);
        else if (int(out.size()) < settingsrules::maxBatteries)
            out.push_back(newImported(newId(), code, label));
    }
    return out;
}

std::vector<BatteryConfig> staleFor(const std::vector<BatteryConfig>& configs,
                                    const SelectionMap& selection) {
    std::vector<BatteryConfig> out;
    for (const auto& c : configs) {
        const QString code = c.uniqueCode().trimmed();
        const bool selected = std::any_of(selection.begin(), selection.end(),
                                          [&code](const auto& e) { return e.first == code; });
        if (!code.isEmpty() && !selected)
            out.push_back(c);
    }
    return out;
}

std::vector<BatteryConfig> withoutCodesOf(const std::vector<BatteryConfig>& configs,
                                          const std::vector<BatteryConfig>& stale) {
    // Removal goes by code, not by id: one stale entry with code A takes out every configuration
    // with code A.
    QSet<QString> codes;
    for (const auto& c : stale)
        if (!c.uniqueCode().trimmed().isEmpty())
            codes.insert(c.uniqueCode().trimmed());
    std::vector<BatteryConfig> out;
    for (const auto& c : configs) {
        const QString code = c.uniqueCode().trimmed();
        if (code.isEmpty() || !codes.contains(code))
            out.push_back(c);
    }
    return out;
}

int distinctCodes(const std::vector<BatteryConfig>& stale) {
    QSet<QString> codes;
    // Configurations with codes A, A and B count as 2.
    for (const auto& c : stale)
        codes.insert(c.uniqueCode().trimmed());
    return int(codes.size());
}

std::pair<QString, QString> staleQuestion(const std::vector<BatteryConfig>& stale) {
    QStringList names;
    for (const auto& c : stale)
        names.append(c.batteryId().isEmpty() ? c.uniqueCode() : c.batteryId());
    // The wording follows the number of configurations, not of distinct codes: two entries sharing
    // one code get the plural text.
    if (stale.size() == 1)
        return {
            QStringLiteral("Remove battery from app?"),
            QStringLiteral(
                "This battery exists in your app but is not selected anymore in Business (quillar):\n\n") +
                names.join(QStringLiteral(", ")) +
                QStringLiteral("\n\nAre you sure you want to remove it from the app and replace with the new "
                               "selection?")};
    return {
        QStringLiteral("Remove batteries from app?"),
        QStringLiteral(
            "These batteries exist in your app but are not selected anymore in Business (quillar):\n\n") +
            names.join(QStringLiteral(", ")) +
            QStringLiteral(
                "\n\nAre you sure you want to remove them from the app and replace with the new selection?")};
}

} // namespace ostreva::importmerge
