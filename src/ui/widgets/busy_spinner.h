#pragma once

#include <QTimer>
#include <QWidget>

namespace ostreva {

// A turning arc that shows work in progress, optionally on a disc (the pull-to-refresh
// indicator). It turns only while it is on screen.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int diameter = 36, bool withDisc = false, QWidget* parent = nullptr);

    bool isTurning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer m_timer;
    int m_angle = 0;
    bool m_disc;
};

} // namespace ostreva
