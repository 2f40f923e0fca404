#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace ostreva {

// A PNG from the program's resources. Read as PNG outright: an image read without naming its
// format asks every installed image plugin whether it can read it, which loads them all (and
// their libraries) into the process at the first image it shows.
QImage readResourcePng(const QString& path);

// An icon of a PNG from the program's resources, at the PNG's own size and scaled to any other,
// read afresh each time a size is asked for and never kept. For the window icon: it is asked
// for when a window is made or the tray shows it, and the desktop keeps its own copy, so the
// program need not hold a large image for the rest of its run.
QIcon resourceIcon(const QString& path);

} // namespace ostreva
