#include "ui/widgets/resource_image.h"

#include <QImageReader>

namespace ostreva {

QImage readResourcePng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace ostreva
