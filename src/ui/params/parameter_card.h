#pragma once

#include "ui/widgets/card_frame.h"
#include <QColor>

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace ostreva {

// A card of the parameter view: an optional bold title with a divider under it, then rows of a
// label (with an optional description under it) on the left two thirds and a bold value on the
// right third.
class ParameterCard : public QFrame {
    Q_OBJECT
public:
    explicit ParameterCard(const QString& title, QWidget* parent = nullptr);

    // Adds a row; the value label is named "value_<id>" and returned.
    QLabel* addRow(const QString& id, const QString& label, const QString& description, const QString& value);
    // A centred line of text instead of rows.
    QLabel* addNote(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CardFrame m_frame;
    QVBoxLayout* m_layout;
};

} // namespace ostreva
