/*
 * Shows a row of checkable buttons whose highlight mirrors m_current. A click is undone on the
 * tile and reported as picked(); the highlight moves when the owner answers with setCurrent().
 */
#include "ui/alerts/choice_tiles.h"

#include "ui/widgets/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace ostreva {

ChoiceTiles::ChoiceTiles(const QStringList& texts, const QStringList& names, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QPushButton(texts[i], this);
        // value() gives an empty name when `names` is shorter than `texts`, where operator[] would
        // read past the end.
        b->setObjectName(names.value(i));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(40);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(b, 1);
        // Qt has already toggled the button when clicked arrives. With tile 0 current, a click on
        // tile 2 checks it, this unchecks it again, and picked(2) goes out.
        connect(b, &QPushButton::clicked, this, [this, i] {
            // The highlight follows the owner's state, not the click.
            m_tiles[size_t(i)]->setChecked(i == m_current);
            emit picked(i);
        });
        m_tiles.push_back(b);
    }
    setCurrent(0);
    applyColours();
}

void ChoiceTiles::setCurrent(int index) {
    // An index outside the row leaves no tile highlighted. setChecked() does not emit clicked, so
    // picked() is not sent from here.
    m_current = index;
    for (size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChecked(int(i) == index);
}

void ChoiceTiles::applyColours() {
    const ThemeColors c = themeColorsFor(this);
    // Three values fill %1 to %3 and leave %4 open, so the same tint serves hover at 0.08 and the
    // chosen tile at 0.16.
    const QString tint =
        QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.primary.red()).arg(c.primary.green()).arg(c.primary.blue());
    const QString sheet =
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
            " padding: 8px 6px; }"
            "QPushButton:hover { background: %4; }"
            "QPushButton:checked { background: %5; color: %7; border: 2px solid %6; font-weight: 600; }"
            "QPushButton:focus { border: 2px solid %6; }")
            .arg(c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff"), c.text.name(),
                 c.outline.name(), tint.arg(0.08), tint.arg(0.16), c.primary.name(),
                 // The chosen tile's text on its light tint needs a deeper blue to be read (4.5:1).
                 (c.dark ? c.primary : c.primary.darker(120)).name());
    // Setting a style sheet restyles the tiles, so an unchanged one is skipped.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

} // namespace ostreva
