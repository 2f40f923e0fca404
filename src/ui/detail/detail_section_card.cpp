#include "ui/detail/detail_section_card.h"

#include "ui/widgets/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostreva {

DetailSectionCard::DetailSectionCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("detailCard"));
    setAccessibleName(title);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_layout->setSpacing(6);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    QFont f = m_title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    m_title->setFont(f);
    m_layout->addWidget(m_title);
    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_layout->addWidget(m_divider);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
}

QString DetailSectionCard::title() const { return m_title->text(); }

QLabel* DetailSectionCard::addRow(const QString& label, const QString& id) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    auto* name = new QLabel(label, row);
    name->setObjectName(QStringLiteral("label_") + id);
    name->setWordWrap(true);
    auto* value = new QLabel(row);
    value->setObjectName(QStringLiteral("value_") + id);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The value keeps its third of the row and is clipped, never pushing the label aside.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(name, 2);
    h->addWidget(value, 1);
    m_layout->addWidget(row);
    return value;
}

QLabel* DetailSectionCard::rowLabel(const QString& id) const { return findChild<QLabel*>(QStringLiteral("label_") + id); }

void DetailSectionCard::addWidget(QWidget* w) { m_layout->addWidget(w); }

void DetailSectionCard::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    p.setBrush(c.divider);
    p.drawRect(m_divider->geometry());
}

} // namespace ostreva
