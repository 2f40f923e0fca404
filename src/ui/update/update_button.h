#pragma once

#include <QAbstractButton>

namespace ostreva {

// The pill-shaped button of the update notices: filled in the primary colour, or outlined for
// the quiet choice. Never takes the keyboard focus.
class UpdateButton : public QAbstractButton {
    Q_OBJECT
public:
    UpdateButton(const QString& text, bool filled, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool m_filled;
    bool m_hover = false;
};

} // namespace ostreva
