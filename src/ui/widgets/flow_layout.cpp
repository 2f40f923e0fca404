/*
 * Wraps items into rows and reports how high the result is for a given width. Measuring and
 * placing share arrange(): heightForWidth calls it without applying, setGeometry with, so the
 * height promised to the parent agrees with the rows later placed. Items that report themselves
 * empty, such as hidden widgets, take neither room nor spacing. The layout owns its items until
 * takeAt hands one out.
 */
#include "ui/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace ostreva {

FlowLayout::FlowLayout(QWidget* parent, int spacing, int rowSpacing)
    : QLayout(parent), m_spacing(spacing), m_rowSpacing(rowSpacing) {}

FlowLayout::~FlowLayout() {
    // takeAt gives nullptr once the list is empty, which ends the loop. Deleting a widget's item
    // leaves the widget to its parent.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int FlowLayout::count() const {
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: everything else wraps.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All in one row.
    int width = 0, height = 0;
    bool first = true;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes between items only: widths 50, 80 and 30 with spacing 6 give 172.
        width += hint.width() + (first ? 0 : m_spacing);
        height = std::max(height, hint.height());
        first = false;
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins m = contentsMargins();
    // Rows of items first, then each row placed: the items marked for the right end of a row
    // are pushed there together.
    struct Row {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    QList<Row> rows(1);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Row& row = rows.last();
        // With 100 available and spacing 6, items of 40 and 50 need 96 and share a row; a further
        // 30 would need 132 and starts the next. An item too wide for any row still gets one, and
        // is narrowed when placed.
        const int needed = row.items.isEmpty() ? hint.width() : row.width + m_spacing + hint.width();
        if (!row.items.isEmpty() && needed > area.width()) {
            // Appending may move the rows in memory, so `row` must not be used after this.
            rows.append(Row{});
            rows.last().items.append(item);
            rows.last().width = hint.width();
            rows.last().height = hint.height();
            continue;
        }
        row.items.append(item);
        row.width = needed;
        row.height = std::max(row.height, hint.height());
    }

    int y = area.top();
    bool firstRow = true;
    for (const Row& row : std::as_const(rows)) {
        if (row.items.isEmpty())
            continue;
        if (!firstRow)
            y += m_rowSpacing;
        firstRow = false;
        if (apply) {
            int x = area.left();
            bool right = false;
            for (QLayoutItem* item : row.items) {
                const QSize hint = item->sizeHint();
                if (!right && (item->alignment() & Qt::AlignRight)) {
                    right = true;
                    // The subtraction leaves the width still to be placed. In a 300 wide area,
                    // items of 50, 60 and 40 make a row of 162; if the last is right-aligned, x is
                    // 122, 40 remain, and it moves to 260. The max keeps an oversized item from
                    // starting left of the area.
                    x = std::max(x, area.left() + area.width() - (row.width - (x - area.left())));
                }
                const int w = std::min(hint.width(), area.width());
                item->setGeometry(
                    QRect(QPoint(x, y + (row.height - hint.height()) / 2), QSize(w, hint.height())));
                x += w + m_spacing;
            }
        }
        y += row.height;
    }
    return y - area.top() + m.top() + m.bottom();
}

} // namespace ostreva
