#pragma once

#include "ui/settings/settings_panels.h"

#include <QHash>
#include <QPointer>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace ostreva {

class BatteryConfigItemWidget;

// "Battery Configurations": the add/done row and one editor card per configuration. Outside
// edit mode a card is moved by dragging its handle, by a long press anywhere on the card
// followed by a drag, or with Ctrl+Up/Ctrl+Down while its title row has the focus.
class SettingsBatteryPanel : public SettingsPanelBody {
    Q_OBJECT
public:
    explicit SettingsBatteryPanel(SettingsPage& page, QWidget* parent = nullptr);

    void refresh() override;

    // The cards in display order.
    const std::vector<BatteryConfigItemWidget*>& cards() const { return m_cards; }
    // The identity a card is kept under: id + "_" + whether it is being edited.
    static QString identityOf(const QString& id, bool isEditing);

    // How long a press on a card must last to start a drag.
    int longPressMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BatteryConfigItemWidget* makeCard(int position, bool editMode);
    int cardIndexOf(QObject* o) const;
    int dropTargetAt(const QPoint& globalPos) const;
    void beginDrag(int from);
    void moveDrag(const QPoint& globalPos);
    void endDrag(const QPoint& globalPos, bool drop);

    QWidget* m_addRow;
    QPushButton* m_addButton;
    QWidget* m_doneRow;
    QPushButton* m_doneButton;
    QLabel* m_hint;
    QLabel* m_limitNotice;
    QWidget* m_listHolder;
    QVBoxLayout* m_list;
    QFrame* m_dropLine;
    std::vector<BatteryConfigItemWidget*> m_cards;
    QHash<QString, BatteryConfigItemWidget*> m_byIdentity;
    bool m_lastEditMode = false;

    QTimer* m_longPress;
    QPointer<QWidget> m_pressedPart; // the part of a card that was pressed
    QPoint m_pressPos;
    int m_dragFrom = -1;
};

} // namespace ostreva
