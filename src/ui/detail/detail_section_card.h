#pragma once

#include "ui/widgets/card_frame.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace ostreva {

// A raised card of the detail screen: the title in bold, a divider, then reading rows, each a
// label on the left two thirds and a bold value on the right third.
class DetailSectionCard : public QFrame {
    Q_OBJECT
public:
    explicit DetailSectionCard(const QString& title, QWidget* parent = nullptr);

    // Adds a row and returns its value label; the row's label is named "label_<id>" and its
    // value "value_<id>".
    QLabel* addRow(const QString& label, const QString& id);
    // The label of the row added under `id`.
    QLabel* rowLabel(const QString& id) const;
    void addWidget(QWidget* w);
    QString title() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CardFrame m_frame;
    QLabel* m_title;
    QVBoxLayout* m_layout;
};

} // namespace ostreva
