#pragma once

#include "ui/widgets/theme.h"

#include <QColor>
#include <QString>

class QWidget;

namespace ostreva::settingsparts {

// The colours and style sheets of the battery configuration card.

inline const QColor kGreen(0x43, 0xa0, 0x47);
inline const QColor kRed(0xe5, 0x39, 0x35);
inline const QColor kOrange(0xfb, 0x8c, 0x00);

// Sets a style sheet only when it differs: setting one announces a style change.
void setSheet(QWidget* w, const QString& sheet);
// The style of a card's text field, with the faint green fill while its value is saved.
QString fieldSheet(const ThemeColors& colors, bool saved);
// The style of the small button inside a text field.
QString fieldButtonSheet(const ThemeColors& colors);

} // namespace ostreva::settingsparts
