#pragma once

#include <QImage>
#include <QString>

namespace ostreva {

// A PNG from the program's resources. Read as PNG outright: an image read without naming its
// format asks every installed image plugin whether it can read it, which loads them all (and
// their libraries) into the process at the first image it shows.
QImage readResourcePng(const QString& path);

} // namespace ostreva
