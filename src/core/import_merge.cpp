/*
 * Reconciles the stored battery list with device codes that come from outside, in two ways. With
 * an import, devicesFrom reads the devices, toDrop and replaceQuestion cover what would be lost,
 * merge builds the new list, and carrySelection and homeBatteryAfter move references over to it.
 * With a selection, selectionMap removes duplicates, applySelection adds or renames, and staleFor,
 * staleQuestion and withoutCodesOf deal with the leftovers. Batteries are matched by trimmed,
 * case-sensitive code rather than by id, and configurations without a code are not treated as
 * removable. The functions return new values and leave their arguments unchanged.
 */
#include "core/import_merge.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ostreva::importmerge {

namespace {

// The first of `keys` whose value is present and not null, as text; empty when none is.
QString firstPresent(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto it = object.find(key);
        // Null counts as missing and lets the next key be tried, but an empty text is present and
        // ends the search.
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
    // An empty import label must not blank the name, so the current batteryId is passed instead.
    return c.copyWith(std::nullopt, code, label.isEmpty() ? c.batteryId() : label, true);
}

} // namespace

QString valueText(const Json& v) {
    if (v.is_null() || v.is_discarded())
        return {};
    // A number is accepted as well as text, so a device code sent as 1234 becomes "1234" and can
    // still match a stored code.
    return v.is_string() ? jsonString(v) : dumpJson(v);
}

std::vector<ImportedDevice> devicesFrom(const Json& array) {
    std::vector<ImportedDevice> out;
    if (!array.is_array())
        return out;
    for (const Json& item : array) {
        if (!item.is_object())
            continue;
        // Trimming comes after the key is chosen: a "device_code" of blanks makes the device be
        // skipped even if "code" is filled.
        const QString code = firstPresent(item, {"device_code", "code"}).trimmed();
        if (code.isEmpty())
            continue;
        out.push_back({code, firstPresent(item, {"label", "name", "display_name"}).trimmed()});
    }
    return out;
}

QStringList codesOf(const std::vector<ImportedDevice>& devices) {
    QStringList codes;
    // The list is searched instead of using a set because the order of first appearance has to
    // survive.
    for (const auto& d : devices)
        if (!codes.contains(d.code))
            codes.append(d.code);
    return codes;
}

std::vector<BatteryConfig> toDrop(const std::vector<BatteryConfig>& configs, const std::vector<ImportedDevice>& devices) {
    const QStringList codes = codesOf(devices);
    std::vector<BatteryConfig> out;
    for (const auto& c : configs) {
        // Stored codes are trimmed before comparing because the imported ones already are;
        // otherwise " A1" would look like a device the import lacks.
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
        // A battery without a name is listed by its code, so its bullet still identifies it.
        lines.append(QStringLiteral("• ") + (name.isEmpty() ? c.uniqueCode().trimmed() : name));
    }
    return QStringLiteral("These devices exist in your app but are not in the current Control Panel selection:\n\n") +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nIf you proceed, they will be removed from the app and replaced with the saved list.");
}

std::vector<BatteryConfig> merge(const std::vector<BatteryConfig>& configs, const std::vector<ImportedDevice>& devices,
                                 const std::function<QString()>& newId) {
    const QStringList codes = codesOf(devices);
    // The last label of a code wins.
    QHash<QString, QString> labels;
    // insert overwrites, so a later empty label also replaces an earlier one. For A1 "Shed"
    // followed by A1 "", the label is empty and the battery keeps the name it has in the list, not
    // "Shed".
    for (const auto& d : devices)
        labels.insert(d.code, d.label);

    std::vector<BatteryConfig> out;
    QSet<QString> placed;
    for (const auto& c : configs) {
        const QString code = c.uniqueCode().trimmed();
        if (code.isEmpty()) {
            out.push_back(c);
            continue;
        }
        if (!codes.contains(code))
            continue;
        // Each configuration with an imported code is kept, so two entries sharing a code both
        // stay and both get the same label.
        out.push_back(validated(c, code, labels.value(code)));
        placed.insert(code);
    }
    // Adds what the first loop did not place. The label comes from the device itself, not from
    // `labels`: for A1 "Shed" then A1 "Barn", a battery already in the list becomes "Barn" while a
    // new one is added as "Shed".
    for (const auto& d : devices) {
        if (placed.contains(d.code))
            continue;
        out.push_back(newImported(newId(), d.code, d.label));
        // Marking the code here as well keeps a repeated device from being appended twice and from
        // using up another id.
        placed.insert(d.code);
    }
    return out;
}

// Translates old ids to codes and those codes to new ids, since a battery may have a different id
// in the new list. The result follows the order of `newConfigs`, not that of the old selection.
QStringList carrySelection(const std::vector<BatteryConfig>& oldConfigs, const QStringList& oldSelection,
                           const std::vector<BatteryConfig>& newConfigs) {
    if (oldSelection.isEmpty())
        return {};
    QSet<QString> selectedCodes;
    for (const auto& c : oldConfigs) {
        const QString code = c.uniqueCode().trimmed();
        // Empty codes stay out of the set; otherwise one selected battery without a code would
        // select all such batteries in the new list.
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
    if (newConfigs.empty())
        return {};
    // An empty id matches nothing, so it leads to the first configuration.
    for (const auto& c : newConfigs)
        if (!homeBatteryId.isEmpty() && c.id() == homeBatteryId)
            return homeBatteryId;
    return newConfigs.front().id();
}

SelectionMap selectionMap(const std::vector<ImportedDevice>& items) {
    SelectionMap out;
    for (const auto& item : items) {
        const QString code = item.code.trimmed();
        if (code.isEmpty())
            continue;
        // A repeated code changes the label in place and keeps its position: A "x", B "y", A "z"
        // gives A "z", B "y".
        const auto it = std::find_if(out.begin(), out.end(), [&code](const auto& e) { return e.first == code; });
        if (it != out.end())
            it->second = item.label.trimmed();
        else
            out.emplace_back(code, item.label.trimmed());
    }
    return out;
}

std::vector<BatteryConfig> applySelection(const std::vector<BatteryConfig>& configs, const SelectionMap& selection,
                                          const std::function<QString()>& newId) {
    std::vector<BatteryConfig> out = configs;
    for (const auto& [code, label] : selection) {
        // Only the stored code is trimmed here, so the codes in `selection` must already be
        // trimmed, as selectionMap leaves them. Just the first configuration with the code is
        // updated, whereas merge updates all of them. Batteries outside the selection stay in the
        // list; withoutCodesOf takes them out.
        const auto it = std::find_if(out.begin(), out.end(),
                                     [&code](const BatteryConfig& c) { return c.uniqueCode().trimmed() == code; });
        if (it == out.end())
            out.push_back(newImported(newId(), code, label));
        else
            *it = it->copyWith(std::nullopt, std::nullopt, label.isEmpty() ? it->batteryId() : label, true);
    }
    return out;
}

std::vector<BatteryConfig> staleFor(const std::vector<BatteryConfig>& configs, const SelectionMap& selection) {
    std::vector<BatteryConfig> out;
    for (const auto& c : configs) {
        const QString code = c.uniqueCode().trimmed();
        const bool selected = std::any_of(selection.begin(), selection.end(), [&code](const auto& e) { return e.first == code; });
        // With an empty selection, every configuration that has a code is stale.
        if (!code.isEmpty() && !selected)
            out.push_back(c);
    }
    return out;
}

std::vector<BatteryConfig> withoutCodesOf(const std::vector<BatteryConfig>& configs,
                                          const std::vector<BatteryConfig>& stale) {
    // Removal goes by code, not id, so other entries sharing a stale code go too. Empty codes are
    // not collected.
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

// Two stale entries with the same code count once, so the result can be smaller than the size of
// the list.
int distinctCodes(const std::vector<BatteryConfig>& stale) {
    QSet<QString> codes;
    for (const auto& c : stale)
        codes.insert(c.uniqueCode().trimmed());
    return int(codes.size());
}

std::pair<QString, QString> staleQuestion(const std::vector<BatteryConfig>& stale) {
    QStringList names;
    for (const auto& c : stale)
        names.append(c.batteryId().isEmpty() ? c.uniqueCode() : c.batteryId());
    // The wording depends on the number of entries, not of codes: two entries sharing one code get
    // the plural text.
    if (stale.size() == 1)
        return {QStringLiteral("Remove battery from app?"),
                QStringLiteral("This battery exists in your app but is not selected anymore in Business (quillar):\n\n") +
                    names.join(QStringLiteral(", ")) +
                    QStringLiteral("\n\nAre you sure you want to remove it from the app and replace with the new selection?")};
    return {QStringLiteral("Remove batteries from app?"),
            QStringLiteral("These batteries exist in your app but are not selected anymore in Business (quillar):\n\n") +
                names.join(QStringLiteral(", ")) +
                QStringLiteral("\n\nAre you sure you want to remove them from the app and replace with the new selection?")};
}

} // namespace ostreva::importmerge
