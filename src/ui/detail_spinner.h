#pragma once

#include <QWidget>

class QTimer;

namespace ostreva {

// A small busy indicator: an arc that turns while the widget is shown.
class DetailSpinner : public QWidget {
    Q_OBJECT
public:
    explicit DetailSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
};

} // namespace ostreva
