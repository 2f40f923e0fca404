#pragma once

#include "core/battery_config.h"
#include "services/code_validation.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>

#include <chrono>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ostreva {

// The card that shows and edits one battery configuration on the settings page. It keeps its
// own editing state and reports every accepted change as a complete new record through
// onChanged; it never writes the preference store itself.
class BatteryConfigItemWidget : public QFrame {
    Q_OBJECT
public:
    using ChangedFn = std::function<void(const BatteryConfig&)>;
    // Asks for the server's verdict on a code.
    using ValidateFn = std::function<QCoro::Task<CodeVerdict>(QString)>;
    using DeleteFn = std::function<void()>;

    // `dragHandle` (may be null) is shown left of the title while the editor is closed; the card
    // takes ownership of it.
    BatteryConfigItemWidget(BatteryConfig config, int index, ChangedFn onChanged, ValidateFn onValidate,
                            DeleteFn onDelete, QWidget* dragHandle, bool isEditing,
                            QWidget* parent = nullptr);

    // New inputs for the same card (the page redrew without changing the card's identity).
    void setInputs(BatteryConfig config, int index, QWidget* dragHandle, bool isEditing);

    const BatteryConfig& config() const { return m_config; }
    int index() const { return m_index; }
    bool isEditing() const { return m_isEditing; }
    QWidget* dragHandle() const { return m_dragHandle; }
    // The title row (clicks there open and close the editor).
    QWidget* header() const { return m_header; }
    // The text of the title row, e.g. "Battery 2 - Garage".
    QString titleText() const;

    bool isCodeValidated() const { return m_isCodeValidated; }
    bool isEditingCode() const { return m_isEditingCode; }
    bool isBatteryIdSaved() const { return m_isBatteryIdSaved; }
    bool isEditingBatteryId() const { return m_isEditingBatteryId; }
    bool isEditingDns() const { return m_isEditingDns; }
    bool isEditorOpen() const { return m_isEditorOpen; }
    bool didScrollIntoView() const { return m_didScrollIntoView; }
    ConnectionMethod selectedMethod() const { return m_method; }
    bool _isDnsConfigSaved() const;
    bool batteryIdAllowed() const;

    // How long the card waits for the page's answer to a validation: the limit the request
    // itself has, plus a margin, so that the request's own outcome (which starts its clock
    // first) always arrives before the card gives up on it.
    std::chrono::milliseconds validateLimit{10000};
    std::chrono::milliseconds validateMargin{500};

    // The actions behind the buttons.
    void _updateConfigAndNotifyParent();
    QCoro::Task<> _handleValidateUniqueCode();
    void _handleSaveBatteryId();
    void _handleSaveDnsUrl();
    void _cancelDnsEdit();
    QCoro::Task<> _confirmClearUniqueCode();
    void _clearUniqueCode();
    QCoro::Task<> _confirmDelete();
    void _closeEditor();
    void setEditorOpen(bool open);

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void resetFromConfig();
    void refresh();
    void refreshStyle();
    void scrollIntoView();
    void onCodeEdited(const QString& text);
    void onBatteryIdEdited(const QString& text);
    void onDnsEdited(const QString& text);
    void onMethodChosen(ConnectionMethod m);

    BatteryConfig m_config;
    int m_index;
    ChangedFn m_onChanged;
    ValidateFn m_onValidate;
    DeleteFn m_onDelete;
    QPointer<QWidget> m_dragHandle;
    bool m_isEditing;

    bool m_isCodeValidated = false;
    bool m_isEditingCode = false;
    bool m_isBatteryIdSaved = false;
    bool m_isEditingBatteryId = false;
    ConnectionMethod m_method = ConnectionMethod::directServer;
    bool m_isEditingDns = false;
    bool m_isEditorOpen = false;
    bool m_didScrollIntoView = false;
    bool m_scrollPending = false;
    bool m_styling = false;

    QWidget* m_header = nullptr;
    QWidget* m_handleSlot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_body = nullptr;
    QLineEdit* m_code = nullptr;
    QPushButton* m_codeButton = nullptr;
    QWidget* m_codeValidatedRow = nullptr;
    QLineEdit* m_batteryId = nullptr;
    QPushButton* m_batteryIdButton = nullptr;
    QWidget* m_idSavedRow = nullptr;
    QWidget* m_idNote = nullptr;
    QRadioButton* m_direct = nullptr;
    QRadioButton* m_custom = nullptr;
    QButtonGroup* m_methodGroup = nullptr;
    QWidget* m_dnsSection = nullptr;
    QLineEdit* m_dns = nullptr;
    QPushButton* m_dnsButton = nullptr;
    QPushButton* m_dnsCancel = nullptr;
    QWidget* m_dnsSavedRow = nullptr;
    QList<QLabel*> m_headings;
    QList<QLabel*> m_checkIcons;
    QList<QLabel*> m_greyNotes;
};

} // namespace ostreva
