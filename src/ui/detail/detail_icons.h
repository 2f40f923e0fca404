#pragma once

#include <QColor>
#include <QIcon>

namespace ostreva::detailicons {

// Icons of the battery detail screen, drawn in the given colour at any size.
QIcon bellActive(const QColor& color); // a ringing bell
QIcon bell(const QColor& color);
QIcon barChart(const QColor& color);
QIcon update(const QColor& color);     // circular arrow around a downward arrow
QIcon tune(const QColor& color);
QIcon history(const QColor& color);   // a clock face beside a rising line       // three sliders

} // namespace ostreva::detailicons
