/*
 * Reads PNG resources and builds icons whose engine holds just a path and a pixel size. The
 * engine's constructor takes the size from the file without decoding the picture; pixmap() decodes
 * the file anew at each call, and paint() draws what pixmap() returns. A path that yields no valid
 * size makes the icon null.
 */
#include "ui/widgets/resource_image.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

namespace ostreva {

QImage readResourcePng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

namespace {

class ResourceIconEngine : public QIconEngine {
public:
    explicit ResourceIconEngine(QString path) : m_path(std::move(path)) {
        QImageReader reader(m_path, "png");
        reader.setAutoDetectImageFormat(false);
        m_size = reader.size();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        QImage image = readResourcePng(m_path);
        if (image.isNull() || size.isEmpty())
            return {};
        // Smaller sizes are scaled down; a larger one gets the PNG's own size, as with any icon.
        const QSize target = image.size().scaled(size.boundedTo(image.size()), Qt::KeepAspectRatio);
        // A 256×256 PNG asked for at 64×32 gets a 32×32 target; at 512×512 the request is bounded
        // to 256×256 and needs no scaling.
        if (image.size() != target)
            image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return QPixmap::fromImage(std::move(image));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // The rectangle is in logical pixels: 32×32 at a ratio of 2 needs a 64×64 pixmap to look
        // sharp.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Bounded as in pixmap(), so both agree, but answered from the stored size.
        return m_size.isValid() ? m_size.scaled(size.boundedTo(m_size), Qt::KeepAspectRatio) : QSize();
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return m_size.isValid() ? QList<QSize>{m_size} : QList<QSize>();
    }

    bool isNull() override { return !m_size.isValid(); }
    QString key() const override { return QStringLiteral("ostreva-resource-png"); }
    QIconEngine* clone() const override { return new ResourceIconEngine(*this); }

private:
    QString m_path;
    QSize m_size;
};

} // namespace

QIcon resourceIcon(const QString& path) {
    // The icon takes ownership of the engine.
    return QIcon(new ResourceIconEngine(path));
}

} // namespace ostreva
