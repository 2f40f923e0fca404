#pragma once

#include <QAbstractButton>

namespace ostreva {

// One clickable row of the sensor picker: its labels sit in its layout, which gives its height
// at any width; hover and keyboard focus tint it.
class SensorRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SensorRow(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
};

} // namespace ostreva
