#pragma once

#include "ui/widgets/card_frame.h"

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

namespace ostreva {

class SettingsSwitch;

// What one saved rule's card shows.
struct RuleCardView {
    bool isActive = true;
    QString title;      // "Charging • Shed"
    QString sensorLine; // "State Of Charge: 50.0"
    QString message;
    QString recurrence; // "Recurrence: Daily"
    bool sendEmail = false;
};

// One saved rule in the editor's list: the active switch, the rule's lines, an e-mail mark,
// and edit and delete buttons. It only reports; the editor changes the rule.
class RuleCard : public QFrame {
    Q_OBJECT
public:
    RuleCard(const RuleCardView& view, QWidget* parent = nullptr);

    SettingsSwitch* activeSwitch() const { return m_switch; }

signals:
    void activeToggled(bool on);
    void editClicked();
    void deleteClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void applyColours();

    CardFrame m_frame;
    SettingsSwitch* m_switch;
    QLabel* m_title;
    QLabel* m_sensor;
    QLabel* m_message;
    QLabel* m_recurrence;
    QLabel* m_emailIcon = nullptr;
    QToolButton* m_edit;
    QToolButton* m_delete;
};

} // namespace ostreva
