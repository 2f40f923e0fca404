#pragma once

#include "core/detail_view_rules.h"
#include "ui/widgets/accessible_widgets.h"

#include <QColor>
#include <QWidget>
#include <vector>

class QGridLayout;
class QLabel;
class QToolButton;

namespace ostreva {

// The collapsible "Cell Voltages" list of the detail screen, closed at first: the cells two
// to a row in light-blue boxes (dark blue in the dark theme), the lowest cell in bold dark red and the
// highest in bold green.
class DetailCellList : public QWidget, public AccessibleState {
    Q_OBJECT
public:
    explicit DetailCellList(QWidget* parent = nullptr);

    // `minCell` and `maxCell` are the positions the module names as lowest and highest;
    // `cellCount` picks the text shown when there are no cells.
    void setCells(const std::vector<detailview::CellEntry>& cells, qint64 minCell, qint64 maxCell,
                  qint64 cellCount);

    bool isExpanded() const;
    void setExpanded(bool expanded);

    // The text colours of the cells; the dark theme lightens them so that they read on its boxes.
    static QColor minColor(bool dark = false);
    static QColor maxLeftColor(bool dark = false);
    static QColor maxRightColor(bool dark = false);
    static QColor normalColor(bool dark = false);
    static QColor boxColor(bool dark = false);

    // For a screen reader: how many cells, the lowest and the highest with their voltages, and
    // how many the battery did not report. Each cell's box is named by its number and voltage.
    QAccessible::Role accessibleRole() const override { return QAccessible::List; }
    QString accessibleStateName() const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    // Builds the boxes for m_cells. Never called from a palette or style change: the whole
    // application is re-polished then, and widgets deleted in the middle of it are still on
    // the list of widgets being polished.
    void rebuild();
    // Recolours the boxes in place, for the current theme.
    void recolor();
    void refreshChevron();
    QString spokenCell(const detailview::CellEntry& cell) const;

    QToolButton* m_header;
    QWidget* m_body;
    QGridLayout* m_grid;
    QLabel* m_empty;
    std::vector<QWidget*> m_boxes;
    std::vector<detailview::CellEntry> m_cells;
    qint64 m_min = 0, m_max = 0, m_count = 0;
};

} // namespace ostreva
