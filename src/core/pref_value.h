#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace ostreva {

// A stored preference value, kept as the type it was written with.
using PrefValue = std::variant<QString, bool, qint64, double, QStringList>;

// The decimal text of a number as the preference readers show it: 230 for a whole number,
// 230.0 for a fractional one that happens to be whole, 229.5 otherwise.
QString decimalText(qint64 v);
QString decimalText(double v);

// A text preference read leniently: text as stored, a number as its decimal text, anything
// else as absent. Used for "grid_voltage".
std::optional<QString> prefValueAsText(const std::optional<PrefValue>& v);

} // namespace ostreva
