#include "ui/params/parameter_card.h"

#include "ui/widgets/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostreva {

ParameterCard::ParameterCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("parameterCard"));
    setAccessibleName(title);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 12, 16, 12);
    m_layout->setSpacing(6);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("cardTitle"));
        QFont f = heading->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.15);
        heading->setFont(f);
        m_layout->addWidget(heading);
        m_divider = new QWidget(this);
        m_divider->setFixedHeight(1);
        m_layout->addWidget(m_divider);
    }
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
}

QLabel* ParameterCard::addRow(const QString& id, const QString& label, const QString& description,
                              const QString& value) {
    const ThemeColors c = themeColorsFor(this);
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(8);
    auto* left = new QWidget(row);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* name = new QLabel(label, left);
    name->setObjectName(QStringLiteral("label_") + id);
    name->setWordWrap(true);
    v->addWidget(name);
    if (!description.isEmpty()) {
        auto* note = new QLabel(description, left);
        note->setObjectName(QStringLiteral("description_") + id);
        note->setWordWrap(true);
        QFont f = note->font();
        f.setItalic(true);
        f.setPointSizeF(f.pointSizeF() * 0.85);
        note->setFont(f);
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, c.subtleText);
        note->setPalette(p);
        v->addWidget(note);
    }
    auto* shown = new QLabel(value, row);
    shown->setObjectName(QStringLiteral("value_") + id);
    QFont bold = shown->font();
    bold.setBold(true);
    shown->setFont(bold);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(left, 2);
    h->addWidget(shown, 1);
    m_layout->addWidget(row);
    return shown;
}

QLabel* ParameterCard::addNote(const QString& text) {
    auto* note = new QLabel(text, this);
    note->setObjectName(QStringLiteral("cardNote"));
    note->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(note);
    return note;
}

void ParameterCard::paintEvent(QPaintEvent*) {
    const ThemeColors c = themeColorsFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surface);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    if (m_divider) {
        p.setBrush(c.divider);
        p.drawRect(m_divider->geometry());
    }
}

} // namespace ostreva
