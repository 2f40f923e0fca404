#pragma once

#include <QAbstractButton>

namespace ostreva {

// An on/off switch drawn as a track with a round knob. Space or a click toggles it.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    // `scale` shrinks or grows the switch (1.0: 46×26 pixels).
    explicit SettingsSwitch(QWidget* parent = nullptr, double scale = 1.0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    double m_scale;
};

} // namespace ostreva
