/*
 * Builds one card of label and value rows inside a painted frame. The constructor has
 * buildCardFrame() set up the frame and keeps its layout, to which addRow() and addNote() append
 * in call order. paintEvent() draws from the same frame data. Value labels are returned so that
 * the caller can change their text later without rebuilding the card.
 */
#include "ui/params/parameter_card.h"

#include "ui/widgets/card_frame.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostreva {

ParameterCard::ParameterCard(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("parameterCard"));
    m_frame = buildCardFrame(this, title);
    m_layout = m_frame.layout;
}

// An empty description creates no label at all, so such a row has no gap under its name. The
// labels belong to the row and the row to the card, so the returned pointer is valid only as long
// as the card.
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
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    v->addWidget(name);
    if (!description.isEmpty()) {
        auto* note = new QLabel(description, left);
        note->setObjectName(QStringLiteral("description_") + id);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        QFont f = note->font();
        f.setItalic(true);
        f = scaledFont(f, 0.85);
        note->setFont(f);
        QPalette p = note->palette();
        p.setColor(QPalette::WindowText, c.subtleText);
        note->setPalette(p);
        v->addWidget(note);
    }
    auto* shown = new QLabel(value, row);
    shown->setObjectName(QStringLiteral("value_") + id);
    shown->setTextFormat(Qt::PlainText); // the module's own text
    QFont bold = shown->font();
    bold.setBold(true);
    shown->setFont(bold);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored makes the layout disregard the width of the texts, so the stretch factors 2 and 1
    // alone divide the row. A long value would otherwise take room from its label and put the
    // columns of different rows out of line.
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
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    m_layout->addWidget(note);
    return note;
}

void ParameterCard::paintEvent(QPaintEvent*) {
    paintCardFrame(this, m_frame);
}

} // namespace ostreva
