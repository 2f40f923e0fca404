#pragma once

#include "core/endpoints.h"
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The rules of the BMS parameter view: where the parameter set is read, how a reply becomes the
// set, which rows the screen shows in which order and how each value reads. No I/O.
namespace ostreva::parameterrules {

struct ParameterRow {
    QString key;
    QString label; // with the unit
    QString description;
};

struct ParameterGroup {
    QString title;
    std::vector<ParameterRow> rows; // display order
};

// "Basic Settings" then "Advanced Settings".
const std::vector<ParameterGroup>& groups();

// The rows of `group` whose key `values` holds, in display order (empty: the group is left out).
std::vector<ParameterRow> presentRows(const ParameterGroup& group, const Json& values);

// The request address for a battery's configuration entry (keys "connectionMethod", whole
// number, 0 when absent; "uniqueCode"; "dnsUrl"), or none. Method 0: the telemetry base address
// + "/para.php" with token, code and stamp (an empty base address gives an address without a
// host). Method 1: the module address itself, no port, + "/data?refresh=" + stamp.
std::optional<QString> makeUrl(const Endpoints& endpoints, const QString& baseUrl, const Json& config,
                               qint64 stamp);

// The parameter set of a status-200 reply body: every whole word "nan" read as null, then the
// "sensor" object when there is one, else the whole payload. None when the payload is not an
// object.
std::optional<Json> parameterSet(const QString& body);

// The most cells a JK-BMS board manages in series: the resistance card never has more rows.
inline constexpr int kMaxCells = 32;
// The most characters a value, a row label or a resistance text shows.
inline constexpr qsizetype kShownChars = 64;

// The shown text of `value` under `key`, at most kShownChars characters; "—" for a value the
// battery did not report (null, the sentinel whole or fractional).
QString valueText(const QString& key, const Json& value);

// The keys of the cell resistance rows: "cell_resistance_1" up to the cell count when the set
// names a positive one, else the set's own resistance keys sorted by their cell number; never
// more than kMaxCells (a larger count shows the first kMaxCells cells).
QStringList cellResistanceKeys(const Json& values);

enum class ResistanceTone { lowest, highest, normal };

struct ResistanceRow {
    QString label; // "Cell Resistance 3"
    QString value; // "0.021 Ω", "-- Ω"
    ResistanceTone tone = ResistanceTone::normal;
};

// One row per key; a missing or unparsable value counts as positive infinity. Values equal to
// the smallest are `lowest`, otherwise those equal to the largest are `highest`. A value the
// battery did not report (null, the sentinel) reads "—", is `normal` and is no extreme.
std::vector<ResistanceRow> resistanceRows(const Json& values, const QStringList& keys);

} // namespace ostreva::parameterrules
