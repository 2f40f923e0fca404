#include "ui/detail/detail_section_card.h"

#include "ui/widgets/card_frame.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostreva {

DetailSectionCard::DetailSectionCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("detailCard"));
    m_frame = buildCardFrame(this, title);
    m_layout = m_frame.layout;
    m_title = m_frame.title;
}

QString DetailSectionCard::title() const {
    return m_title ? m_title->text() : accessibleName();
}

QLabel* DetailSectionCard::addRow(const QString& label, const QString& id) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    auto* name = new QLabel(label, row);
    name->setObjectName(QStringLiteral("label_") + id);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    auto* value = new QLabel(row);
    value->setObjectName(QStringLiteral("value_") + id);
    value->setTextFormat(Qt::PlainText);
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

QLabel* DetailSectionCard::rowLabel(const QString& id) const {
    return findChild<QLabel*>(QStringLiteral("label_") + id);
}

void DetailSectionCard::addWidget(QWidget* w) {
    m_layout->addWidget(w);
}

void DetailSectionCard::paintEvent(QPaintEvent*) {
    paintCardFrame(this, m_frame);
}

} // namespace ostreva
