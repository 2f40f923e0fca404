#pragma once

#include "ui/widgets/accessible_widgets.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>
#include <optional>

namespace ostreva {

// The connection dot of a battery.
enum class DotStatus {
    online,        // latest poll succeeded, reading at most an hour old
    moduleOffline, // latest poll succeeded, but the reading is older or has no time
    appOffline,    // latest poll failed
};

// The dot's state from the card's connected flag and the time of its newest reading.
DotStatus dotStatusFor(bool connected, const std::optional<QDateTime>& lastUpdate, const QDateTime& now);
QColor dotStatusColor(DotStatus s);
QString dotStatusText(DotStatus s);

// A 10 × 10 filled circle in the status colour with a soft glow of the same colour.
// Assistive technology reads it as an indicator named by its status ("Online").
class ConnectionStatusIndicator : public QWidget, public AccessibleState {
    Q_OBJECT
public:
    explicit ConnectionStatusIndicator(QWidget* parent = nullptr);

    void setStatus(DotStatus s);
    DotStatus status() const { return m_status; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Indicator; }
    QString accessibleStateName() const override { return dotStatusText(m_status); }

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    DotStatus m_status = DotStatus::appOffline;
};

} // namespace ostreva
