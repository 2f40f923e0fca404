#pragma once

#include "core/json.h"
#include "core/sensor_map.h"
#include "ui/widgets/accessible_widgets.h"
#include "ui/widgets/connection_status_indicator.h"

#include <QDateTime>
#include <QFrame>
#include <optional>

class QLabel;

namespace ostreva {

class RadialGauge;

// What one battery card shows, worked out from the screen state.
struct BatteryCardView {
    QString name;
    bool connected = false;
    DotStatus status = DotStatus::appOffline;
    double soc = 0;          // 0…100
    bool hasReading = false; // a reading with a reported charge; without one the gauge shows "--"
    QString estimate;        // the estimate text, or "Not Connected"; or how old a stale reading is
    // The reading is older than two cycles (or from before a sleep): it is shown as old, with a
    // muted gauge, and how old it is in place of the estimate.
    bool stale = false;
    struct Row {
        QString label, value;
    };
    Row rows[4];

    // `config` is the configuration entry (nullptr beyond the list); `reading` the stored reading.
    // A value the battery did not report (null, the sentinel whole or fractional) reads "—" and
    // gives no estimate time (readings::isNotReported). `staleAgeSecs`: how old the reading is
    // when it counts as stale (FleetPoller::staleAgeSecs), none while it is fresh.
    static BatteryCardView make(int index, const Json* config, bool connected, const SensorMap& reading,
                                const std::optional<QDateTime>& lastUpdate, double gridVoltage,
                                const QDateTime& now, std::optional<qint64> staleAgeSecs = std::nullopt);
};

// One battery on the home screen: name and connection dot, the charge gauge, the estimate and
// four readings. Clicking it (or Enter / Space while it has focus) emits clicked().
// For assistive technology it is a group named by the battery and its status ("A, connected",
// "A, not connected", "A, last reading 3 h ago"), described by its estimate and readings.
class BatteryCard : public QFrame, public AccessibleState {
    Q_OBJECT
public:
    static constexpr int kHeight = 380;

    // Later: only the card's frame until buildContent(), so that a screen of cards shows its
    // frames at once and fills them on the next turn of the event loop. Views set before are
    // kept and drawn then.
    enum class Content { Now, Later };
    explicit BatteryCard(int index, QWidget* parent = nullptr, Content content = Content::Now);
    void buildContent();
    bool hasContent() const { return m_built; }

    int index() const { return m_index; }
    void setView(const BatteryCardView& v, bool animate = true);
    // The view drawn last, and how many views were drawn since the card was made.
    const BatteryCardView& view() const { return m_view; }
    int viewUpdates() const { return m_viewUpdates; }
    // A card beyond the configuration list: nothing in it.
    void setEmpty();
    bool isEmptyCard() const { return m_empty; }
    // What the battery's recent history warns about (a cold charge, a growing top delta), shown
    // in the theme's error colour under the estimate; empty: nothing shown.
    void setHealthWarning(const QString& text);
    QString healthWarning() const { return m_healthWarningText; }

    RadialGauge* gauge() const { return m_gauge; }
    ConnectionStatusIndicator* statusDot() const { return m_dot; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    QString accessibleStateName() const override;
    QString accessibleStateDescription() const override;

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // The estimate's colour: the theme's red while not connected, else the inherited text colour.
    void applyEstimateColour();
    void setContentVisible(bool visible);
    void applyView(bool animate);
    int m_index;
    bool m_built = false;
    BatteryCardView m_view;
    int m_viewUpdates = 0;
    bool m_empty = false;
    bool m_hover = false;
    bool m_pressed = false;
    QPoint m_pressPos;
    QWidget* m_nameLabel = nullptr;
    ConnectionStatusIndicator* m_dot = nullptr;
    RadialGauge* m_gauge = nullptr;
    QLabel* m_estimate = nullptr;
    bool m_estimateRed = false; // the estimate is drawn red (not connected)
    QLabel* m_rowLabels[4] = {};
    QLabel* m_rowValues[4] = {};
    QString m_healthWarningText;
    QLabel* m_healthWarning = nullptr;
    void applyHealthWarning();
};

} // namespace ostreva
