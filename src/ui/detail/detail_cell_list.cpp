#include "ui/detail/detail_cell_list.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostreva {

QColor DetailCellList::minColor(bool dark) {
    return dark ? QColor(0xff, 0x8a, 0x80) : QColor(0xb7, 0x1c, 0x1c);
}
QColor DetailCellList::maxLeftColor(bool dark) {
    // On the light box the bright green is darkened just enough to be read (4.5:1).
    return dark ? QColor(0x64, 0xdd, 0x17) : QColor(0x38, 0x7d, 0x0d);
}
QColor DetailCellList::maxRightColor(bool dark) {
    return dark ? QColor(0x81, 0xc7, 0x84) : QColor(0x2e, 0x7d, 0x32);
}
QColor DetailCellList::normalColor(bool dark) {
    return dark ? QColor(0xec, 0xef, 0xf1) : QColor(0, 0, 0);
}
QColor DetailCellList::boxColor(bool dark) {
    return dark ? QColor(0x1a, 0x2f, 0x3d) : QColor(0xe1, 0xf5, 0xfe);
}

DetailCellList::DetailCellList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cellList"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("cellListHeader"));
    m_header->setText(QStringLiteral("Cell Voltages"));
    m_header->setCheckable(true);
    m_header->setChecked(false);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setLayoutDirection(Qt::RightToLeft); // chevron at the right end
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setIconSize(QSize(20, 20));
    m_header->setStyleSheet(
        QStringLiteral("QToolButton { text-align: left; padding: 6px 2px; font-weight: 600;"
                       " border: none; border-radius: 6px; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: rgba(127,127,127,0.14); }"));
    v->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cellListBody"));
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 4);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    bodyLayout->addLayout(m_grid);
    m_empty = new QLabel(m_body);
    m_empty->setObjectName(QStringLiteral("cellListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(m_empty);
    m_body->setVisible(false);
    v->addWidget(m_body);

    connect(m_header, &QToolButton::toggled, this, [this](bool on) {
        m_body->setVisible(on);
        refreshChevron();
    });
    refreshChevron();
    rebuild();
}

bool DetailCellList::isExpanded() const {
    return m_header->isChecked();
}
void DetailCellList::setExpanded(bool expanded) {
    m_header->setChecked(expanded);
}

void DetailCellList::refreshChevron() {
    const QColor c = themeColorsFor(this).text;
    m_header->setIcon(isExpanded() ? icons::chevronUp(c) : icons::chevronDown(c));
}

void DetailCellList::setCells(const std::vector<detailview::CellEntry>& cells, qint64 minCell, qint64 maxCell,
                              qint64 cellCount) {
    const bool same =
        cells.size() == m_cells.size() && minCell == m_min && maxCell == m_max && cellCount == m_count &&
        std::equal(cells.begin(), cells.end(), m_cells.begin(),
                   [](const auto& a, const auto& b) { return a.key == b.key && a.text == b.text; });
    if (same)
        return;
    m_cells = cells;
    m_min = minCell;
    m_max = maxCell;
    m_count = cellCount;
    rebuild();
}

QString DetailCellList::spokenCell(const detailview::CellEntry& cell) const {
    QString text = QStringLiteral("Cell %1: ").arg(cell.position);
    if (!cell.reported)
        return text + QStringLiteral("not reported");
    text += cell.text;
    if (cell.position == m_min)
        text += QStringLiteral(", lowest");
    else if (cell.position == m_max)
        text += QStringLiteral(", highest");
    return text;
}

QString DetailCellList::accessibleStateName() const {
    const QString title = QStringLiteral("Cell voltages");
    if (m_cells.empty())
        return title + QStringLiteral(", ") + m_empty->text();
    QString text = title + QStringLiteral(", %1 cells").arg(m_cells.size());
    qsizetype unreported = 0;
    for (const auto& cell : m_cells) {
        if (!cell.reported)
            ++unreported;
        else if (cell.position == m_min)
            text += QStringLiteral(", lowest Cell %1 %2").arg(cell.position).arg(cell.text);
    }
    for (const auto& cell : m_cells) {
        if (cell.reported && cell.position == m_max && m_max != m_min)
            text += QStringLiteral(", highest Cell %1 %2").arg(cell.position).arg(cell.text);
    }
    if (unreported > 0)
        text += QStringLiteral(", %1 not reported").arg(unreported);
    return text;
}

void DetailCellList::rebuild() {
    for (QWidget* w : m_boxes)
        delete w;
    m_boxes.clear();

    m_empty->setVisible(m_cells.empty());
    m_empty->setText(m_count == 0 ? QStringLiteral("Cell count is 0.")
                                  : QStringLiteral("No cell voltage data available."));
    int index = 0;
    for (const auto& cell : m_cells) {
        auto* frame = new QFrame(m_body);
        frame->setObjectName(QStringLiteral("cell_%1").arg(cell.position));
        frame->setProperty("cellPosition", cell.position);
        frame->setProperty("cellColumn", index % 2);
        auto* fv = new QVBoxLayout(frame);
        fv->setContentsMargins(10, 6, 10, 6);
        fv->setSpacing(0);
        auto* label = new QLabel(QStringLiteral("Cell %1").arg(cell.position), frame);
        label->setObjectName(QStringLiteral("cellLabel"));
        label->setAlignment(Qt::AlignCenter);
        auto* value = new QLabel(cell.text, frame);
        value->setObjectName(QStringLiteral("cellValue"));
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignCenter);
        fv->addWidget(label);
        fv->addWidget(value);
        if (!cell.reported)
            value->setAccessibleName(QStringLiteral("not reported"));
        frame->setAccessibleName(spokenCell(cell));
        m_grid->addWidget(frame, index / 2, index % 2);
        m_boxes.push_back(frame);
        ++index;
    }
    recolor();
}

void DetailCellList::recolor() {
    const ThemeColors theme = themeColorsFor(this);
    const QString emptySheet = QStringLiteral("color: %1;").arg(theme.subtleText.name());
    if (m_empty->styleSheet() != emptySheet)
        m_empty->setStyleSheet(emptySheet);
    const QString box = boxColor(theme.dark).name();
    for (QWidget* frame : m_boxes) {
        const qint64 position = frame->property("cellPosition").toLongLong();
        const int column = frame->property("cellColumn").toInt();
        QColor color = normalColor(theme.dark);
        bool bold = false;
        // The lowest cell is tested first, so a position named both lowest and highest gets the
        // minimum colour. A position that matches no box highlights nothing.
        if (position == m_min) {
            color = minColor(theme.dark);
            bold = true;
        } else if (position == m_max) {
            color = column == 0 ? maxLeftColor(theme.dark) : maxRightColor(theme.dark);
            bold = true;
        }
        frame->setProperty("cellColor", color);
        frame->setProperty("cellBold", bold);
        // QLabel is itself a QFrame, so the object name in the selector keeps the background and
        // rounded corners on the box and off its two labels.
        const QString sheet = QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }"
                                             "QLabel { color: %3; font-weight: %4; }")
                                  .arg(frame->objectName(), box, color.name(),
                                       bold ? QStringLiteral("bold") : QStringLiteral("normal"));
        // Setting a style sheet makes Qt restyle the widget and its children, so an unchanged one
        // is skipped.
        if (frame->styleSheet() != sheet)
            frame->setStyleSheet(sheet);
    }
}

void DetailCellList::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) {
        refreshChevron();
        recolor();
    }
    QWidget::changeEvent(e);
}

} // namespace ostreva
