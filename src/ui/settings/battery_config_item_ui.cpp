// The battery card's widgets: its title row, the code, name and connection fields and their
// buttons. What the card does with them is in battery_config_item_widget.cpp.
#include "ui/settings/battery_config_item_widget.h"

#include "ui/settings/settings_card_style.h"
#include "ui/settings/settings_card_widgets.h"
#include "ui/settings/settings_code_check_dialogs.h"
#include "ui/settings/settings_messages.h"

#include "core/log.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCoroSignal>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace ostreva {

using namespace settingsparts;

// Called once from the constructor, ahead of resetFromConfig() and refresh(), which dereference
// the widgets made here. It builds the tree and its connections; texts that vary with the editing
// state, and which rows are visible, are left to refresh(), and theme colours to refreshStyle(). A
// widget whose look depends on state therefore needs a member pointer and a line in one of those
// two.
void BatteryConfigItemWidget::buildUi() {
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_StyledBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 50));
    setGraphicsEffect(shadow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title row: drag handle, title, chevron. Clicking it opens or closes the editor.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("cardHeader"));
    // Strong focus lets Tab as well as a click reach the title row. Without it the row would get
    // no key presses, and eventFilter() could not open or close the editor from the keyboard.
    m_header->setFocusPolicy(Qt::StrongFocus);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setMinimumHeight(52);
    m_header->installEventFilter(this);
    auto* hrow = new QHBoxLayout(m_header);
    hrow->setContentsMargins(12, 6, 12, 6);
    hrow->setSpacing(0);
    // The gap between handle and title is the slot's own right margin, so it vanishes with the
    // slot when refresh() hides it. With a handle 24 wide the title starts at 12 + 24 + 12 = 48
    // from the card's edge, and at 12 without it.
    m_handleSlot = new QWidget(m_header);
    auto* slotLayout = new QHBoxLayout(m_handleSlot);
    slotLayout->setContentsMargins(0, 0, 12, 0);
    hrow->addWidget(m_handleSlot);
    m_title = new ElidedLabel(m_header);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = m_title->font();
    tf = scaledFont(tf, 1.1);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    // The stretch of 1 gives the title all spare width, which keeps the chevron at the right edge.
    hrow->addWidget(m_title, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setFixedSize(24, 24);
    hrow->addWidget(m_chevron);
    outer->addWidget(m_header);

    // Everything below the title row lives in this one widget, so a single setVisible() in
    // refresh() folds the editor away, and setEditorOpen() can ask whether the focus lies inside
    // it.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cardBody"));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 0, 16, 12);
    body->setSpacing(8);
    outer->addWidget(m_body);

    // Uses m_body when no parent is given, so it may be called only after m_body exists. The DNS
    // heading passes its own section instead.
    auto heading = [this](const QString& text, QWidget* parent = nullptr) {
        auto* l = new QLabel(text, parent ? parent : m_body);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        m_headings.append(l);
        return l;
    };
    // Both delete buttons come from here and lead to the same confirmation. A QCoro task starts at
    // once and runs on when the returned Task is dropped, so the slot need not keep it.
    auto redTextButton = [this](const QString& name) {
        auto* b = deleteTextButton(m_body, name);
        connect(b, &QPushButton::clicked, this, [this] { _confirmDelete(); });
        return b;
    };

    // 1. Delete / Done
    auto* top = new QHBoxLayout;
    top->addWidget(redTextButton(QStringLiteral("deleteTopButton")));
    top->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), m_body);
    done->setObjectName(QStringLiteral("cardDoneButton"));
    done->setFlat(true);
    done->setCursor(Qt::PointingHandCursor);
    QFont df = done->font();
    df.setBold(true);
    done->setFont(df);
    // Done reports what the fields hold at that moment, including text that was typed but not
    // saved with its own button. An address still being edited goes out with its saved flag false.
    connect(done, &QPushButton::clicked, this, [this] {
        // Closed before the report, so that the card the page makes anew for it starts closed too.
        _closeEditor();
        _updateConfigAndNotifyParent();
    });
    top->addWidget(done);
    body->addLayout(top);

    // 2. The identification code
    body->addWidget(heading(QStringLiteral("Battery Identification code")));
    // fieldWithButton() also fills in m_codeButton, so this call has to come before the connection
    // to that button below.
    m_code = fieldWithButton(m_body, QStringLiteral("codeField"), m_codeButton, QStringLiteral("codeButton"));
    m_code->setPlaceholderText(QStringLiteral("Enter Battery Code"));
    m_code->setAccessibleName(QStringLiteral("Battery Identification code"));
    body->addWidget(m_code);
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearCodeButton"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px; padding: 4px "
                       "14px; background: transparent; }"
                       "QPushButton:hover, QPushButton:focus { background: rgba(229,57,53,0.10); }")
            .arg(kRed.name()));
    connect(clear, &QPushButton::clicked, this, [this] { _confirmClearUniqueCode(); });
    // Clear belongs to this row, and so can be reached only while the code is validated and not
    // being edited.
    m_codeValidatedRow =
        statusRow(m_body, QStringLiteral("codeValidatedRow"), QStringLiteral("Code Validated"), clear);
    body->addWidget(m_codeValidatedRow);
    // textEdited is emitted for the user's typing but not for setText() or clear().
    // resetFromConfig() and _clearUniqueCode() can thus fill or empty the field without the edit
    // handlers changing the flags; textChanged would break that.
    connect(m_code, &QLineEdit::textEdited, this, &BatteryConfigItemWidget::onCodeEdited);
    // Enter validates under the same condition as the button, but on a locked code it does
    // nothing, where the button would reopen the code for editing.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (!m_isCodeValidated || m_isEditingCode)
            _handleValidateUniqueCode();
    });
    // One button with two roles. The test is the opposite of codeLocked in refresh(), which picks
    // the label "Edit" or "Validate"; change both together or the label will no longer match the
    // action.
    connect(m_codeButton, &QPushButton::clicked, this, [this] {
        if (!m_isCodeValidated || m_isEditingCode) {
            _handleValidateUniqueCode();
        } else {
            m_isEditingCode = true;
            refresh();
            m_code->setFocus();
        }
    });

    // 3. The battery ID
    body->addSpacing(4);
    body->addWidget(heading(QStringLiteral("Battery ID (Optional)")));
    m_batteryId = fieldWithButton(m_body, QStringLiteral("batteryIdField"), m_batteryIdButton,
                                  QStringLiteral("batteryIdButton"));
    m_batteryId->setAccessibleName(QStringLiteral("Battery ID"));
    body->addWidget(m_batteryId);
    m_idSavedRow = statusRow(m_body, QStringLiteral("idSavedRow"), QStringLiteral("ID Saved"));
    body->addWidget(m_idSavedRow);
    // Shown by refresh() in place of an explanation elsewhere, whenever batteryIdAllowed() is
    // false and the field is disabled.
    m_idNote = new QWidget(m_body);
    m_idNote->setObjectName(QStringLiteral("batteryIdNote"));
    {
        auto* row = new QHBoxLayout(m_idNote);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = new QLabel(m_idNote);
        icon->setFixedSize(16, 16);
        // The label gets its pixmap in refreshStyle(), so that the icon is redrawn in the new
        // colour when the theme changes.
        m_checkIcons.append(icon);
        row->addWidget(icon);
        auto* note = new QLabel(QStringLiteral("Requires valid code or saved custom DNS"), m_idNote);
        m_greyNotes.append(note);
        row->addWidget(note, 1);
    }
    body->addWidget(m_idNote);
    connect(m_batteryId, &QLineEdit::textEdited, this, &BatteryConfigItemWidget::onBatteryIdEdited);
    // Enter reaches the field even when the button is disabled, so the button's state is tested
    // here as well. With only spaces typed, for example, refresh() has disabled Save and Enter
    // does nothing.
    connect(m_batteryId, &QLineEdit::returnPressed, this, [this] {
        if ((!m_isBatteryIdSaved || m_isEditingBatteryId) && m_batteryIdButton->isEnabled())
            _handleSaveBatteryId();
    });
    connect(m_batteryIdButton, &QPushButton::clicked, this, [this] {
        if (!m_isBatteryIdSaved || m_isEditingBatteryId) {
            _handleSaveBatteryId();
        } else {
            m_isEditingBatteryId = true;
            refresh();
            m_batteryId->setFocus();
        }
    });

    // 4. Connection method
    body->addSpacing(4);
    body->addWidget(heading(QStringLiteral("Connection Method")));
    // The group keeps the two methods exclusive: checking one unchecks the other.
    m_methodGroup = new QButtonGroup(this);
    m_direct = new QRadioButton(QStringLiteral("Direct Server Connection"), m_body);
    m_direct->setObjectName(QStringLiteral("directServerRadio"));
    m_custom = new QRadioButton(QStringLiteral("Custom DNS"), m_body);
    m_custom->setObjectName(QStringLiteral("customDnsRadio"));
    m_methodGroup->addButton(m_direct);
    m_methodGroup->addButton(m_custom);
    body->addWidget(m_direct);
    body->addWidget(m_custom);
    // Listens to clicked rather than toggled: the setChecked() calls in refresh() emit toggled but
    // not clicked, so redrawing the card does not count as choosing a method.
    connect(m_direct, &QRadioButton::clicked, this,
            [this] { onMethodChosen(ConnectionMethod::directServer); });
    connect(m_custom, &QRadioButton::clicked, this, [this] { onMethodChosen(ConnectionMethod::customDNS); });

    // 5. The custom DNS address
    m_dnsSection = new QWidget(m_body);
    m_dnsSection->setObjectName(QStringLiteral("dnsSection"));
    {
        auto* col = new QVBoxLayout(m_dnsSection);
        col->setContentsMargins(0, 4, 0, 0);
        col->setSpacing(8);
        // The heading is a child of the section, not of m_body, so it disappears with the rest
        // when refresh() hides the section for a direct connection.
        col->addWidget(heading(QStringLiteral("DNS Server URL"), m_dnsSection));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        m_dns = fieldWithButton(m_dnsSection, QStringLiteral("dnsField"), m_dnsButton,
                                QStringLiteral("dnsButton"));
        m_dns->setPlaceholderText(QStringLiteral("http://mybattery.ddns.net"));
        m_dns->setAccessibleName(QStringLiteral("DNS Server URL"));
        row->addWidget(m_dns, 1);
        m_dnsCancel = new QPushButton(QStringLiteral("Cancel"), m_dnsSection);
        m_dnsCancel->setObjectName(QStringLiteral("dnsCancelButton"));
        m_dnsCancel->setCursor(Qt::PointingHandCursor);
        row->addWidget(m_dnsCancel);
        col->addLayout(row);
        auto* note = smallItalicNote(m_dnsSection, QStringLiteral("dnsNote"),
                                     QStringLiteral("Use a DNS Server such as No-IP or DuckDNS.\nPort "
                                                    "forwarding must be enabled to reach your ESP32."));
        // Listed so that refreshStyle() can recolour it together with the note under the battery
        // ID.
        m_greyNotes.append(note);
        col->addWidget(note);
        m_dnsSavedRow = statusRow(m_dnsSection, QStringLiteral("dnsSavedRow"), QStringLiteral("DNS Saved"));
        col->addWidget(m_dnsSavedRow);
    }
    body->addWidget(m_dnsSection);
    connect(m_dns, &QLineEdit::textEdited, this, &BatteryConfigItemWidget::onDnsEdited);
    // On a saved address Enter does nothing; while editing it saves, provided the button is
    // enabled, that is, the text is not blank.
    connect(m_dns, &QLineEdit::returnPressed, this, [this] {
        if (m_isEditingDns && m_dnsButton->isEnabled())
            _handleSaveDnsUrl();
    });
    // Edit only unlocks the field. From then until the next save _isDnsConfigSaved() is false,
    // which can also disable the battery ID when no code is validated.
    connect(m_dnsButton, &QPushButton::clicked, this, [this] {
        if (m_isEditingDns) {
            _handleSaveDnsUrl();
        } else {
            m_isEditingDns = true;
            refresh();
            m_dns->setFocus();
        }
    });
    connect(m_dnsCancel, &QPushButton::clicked, this, [this] { _cancelDnsEdit(); });

    // 6. Divider and the second delete button
    auto* line = new QFrame(m_body);
    // The name ties the line to the "QFrame#cardDivider" rule in refreshStyle(). That rule removes
    // the border and paints the background, so the fixed height of 1 is what makes the visible
    // line.
    line->setObjectName(QStringLiteral("cardDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    body->addSpacing(4);
    body->addWidget(line);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(redTextButton(QStringLiteral("deleteBottomButton")));
    body->addLayout(bottom);
}

} // namespace ostreva
