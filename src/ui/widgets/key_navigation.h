#pragma once

#include <QObject>

class QAbstractButton;

namespace ostreva {

// The keys every screen answers alike, installed once on the application:
// - Enter (and keypad Enter) presses the focused button, switch or list row, as Space does;
// - in a set of choice buttons (checkable push buttons side by side, only one of which is on,
//   such as a range of hours or days), the arrow keys move to the neighbour and choose it;
// - in a list of rows (buttons of one kind stacked one above the other), Up and Down move the
//   focus to the row above or below.
class KeyNavigation : public QObject {
    Q_OBJECT
public:
    static void install();

    // The button the arrow `key` moves to from `from` (itself at the end of its set), or nullptr
    // when `from` is in no set that arrows move in.
    static QAbstractButton* neighbour(QAbstractButton* from, int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace ostreva
