/*
 * One download fraction drives both the painted bar and the percentage text. The constructor puts
 * the bar and the label into the base card's content column, then calls setProgress once, so the
 * card has a valid state before the first report arrives. Later calls clamp the value, store it,
 * pass it to the bar and ask for a repaint.
 */
#include "ui/update/progress_card.h"

#include "core/desktop_update_rules.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

// The progress bar: a light grey rounded track, filled in green to the fraction.
class ProgressCard::Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("progressBar"));
        setFixedHeight(10);
    }
    double fraction = 0.0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(rect());
        const qreal radius = r.height() / 2;
        p.setBrush(QColor(0xe0, 0xe0, 0xe0));
        p.drawRoundedRect(r, radius, radius);
        if (fraction > 0) {
            p.setBrush(QColor(0x43, 0xa0, 0x47));
            // At least as wide as the track is high, so the ends stay round: at 1 % of a 440 wide
            // track, 4.4 becomes 10.
            p.drawRoundedRect(QRectF(r.x(), r.y(), std::max(r.height(), r.width() * fraction), r.height()),
                              radius, radius);
        }
    }
};

ProgressCard::ProgressCard(QWidget* parent)
    : GlassContainer(QStringLiteral("Downloading OSTREVA Update..."), parent) {
    setObjectName(QStringLiteral("progressCard"));
    m_bar = new Bar(this);
    content()->addWidget(m_bar);
    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("progressText"));
    m_percent->setTextFormat(Qt::PlainText);
    content()->addWidget(m_percent);
    setProgress(0.0);
}

void ProgressCard::setProgress(double fraction) {
    // A fraction of 1.3 becomes 1.0, which keeps the fill inside the track.
    m_progress = std::clamp(fraction, 0.0, 1.0);
    m_bar->fraction = m_progress;
    m_bar->update();
    m_percent->setText(desktopupdate::progressText(m_progress));
}

} // namespace ostreva
