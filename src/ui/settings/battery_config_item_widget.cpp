#include "ui/settings/battery_config_item_widget.h"

#include "ui/settings/settings_card_style.h"
#include "ui/settings/settings_card_widgets.h"
#include "ui/settings/settings_code_check_dialogs.h"
#include "ui/settings/settings_messages.h"

#include "core/log.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/plain_text.h"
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

BatteryConfigItemWidget::BatteryConfigItemWidget(BatteryConfig config, int index, ChangedFn onChanged,
                                                 ValidateFn onValidate, DeleteFn onDelete,
                                                 QWidget* dragHandle, bool isEditing, QWidget* parent)
    : QFrame(parent), m_config(std::move(config)), m_index(index), m_onChanged(std::move(onChanged)),
      m_onValidate(std::move(onValidate)), m_onDelete(std::move(onDelete)), m_dragHandle(dragHandle),
      m_isEditing(isEditing) {
    setObjectName(QStringLiteral("batteryConfigCard"));
    buildUi();
    resetFromConfig();
    m_isEditingCode = false;
    m_isEditingBatteryId = false;
    m_isEditorOpen = !m_config.isSaved() && m_code->text().isEmpty() && m_batteryId->text().isEmpty();
    m_scrollPending = m_isEditorOpen;
    if (m_dragHandle) {
        m_dragHandle->setParent(m_handleSlot);
        m_handleSlot->layout()->addWidget(m_dragHandle);
    }
    refresh();
    refreshStyle();
}

void BatteryConfigItemWidget::resetFromConfig() {
    m_code->setText(m_config.uniqueCode());
    m_batteryId->setText(m_config.batteryId());
    m_dns->setText(m_config.dnsUrl());
    m_isCodeValidated = m_config.isSaved();
    m_isBatteryIdSaved = !m_config.batteryId().isEmpty();
    m_method = m_config.connectionMethod();
    m_isEditingDns = !m_config.dnsSaved() || m_config.dnsUrl().isEmpty();
}

void BatteryConfigItemWidget::setInputs(BatteryConfig config, int index, QWidget* dragHandle,
                                        bool isEditing) {
    const bool idChanged = config.id() != m_config.id();
    const bool editingChanged = isEditing != m_isEditing;
    m_config = std::move(config);
    m_index = index;
    m_isEditing = isEditing;
    if (editingChanged)
        m_isEditorOpen = isEditing;
    if (idChanged)
        resetFromConfig();
    if (dragHandle != m_dragHandle) {
        if (m_dragHandle)
            m_dragHandle->deleteLater();
        m_dragHandle = dragHandle;
        if (m_dragHandle) {
            m_dragHandle->setParent(m_handleSlot);
            m_handleSlot->layout()->addWidget(m_dragHandle);
        }
    }
    refresh();
}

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
    m_header->setFocusPolicy(Qt::StrongFocus);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setMinimumHeight(52);
    m_header->installEventFilter(this);
    auto* hrow = new QHBoxLayout(m_header);
    hrow->setContentsMargins(12, 6, 12, 6);
    hrow->setSpacing(0);
    m_handleSlot = new QWidget(m_header);
    auto* slotLayout = new QHBoxLayout(m_handleSlot);
    slotLayout->setContentsMargins(0, 0, 12, 0);
    hrow->addWidget(m_handleSlot);
    m_title = new ElidedLabel(m_header);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = m_title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.1);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    hrow->addWidget(m_title, 1);
    m_chevron = new QLabel(m_header);
    m_chevron->setFixedSize(24, 24);
    hrow->addWidget(m_chevron);
    outer->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("cardBody"));
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 0, 16, 12);
    body->setSpacing(8);
    outer->addWidget(m_body);

    auto heading = [this](const QString& text, QWidget* parent = nullptr) {
        auto* l = new QLabel(text, parent ? parent : m_body);
        QFont f = l->font();
        f.setWeight(QFont::DemiBold);
        l->setFont(f);
        m_headings.append(l);
        return l;
    };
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
    connect(done, &QPushButton::clicked, this, [this] {
        // Closed before the report, so that the card the page makes anew for it starts closed too.
        _closeEditor();
        _updateConfigAndNotifyParent();
    });
    top->addWidget(done);
    body->addLayout(top);

    // 2. The identification code
    body->addWidget(heading(QStringLiteral("Battery Identification code")));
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
    m_codeValidatedRow =
        statusRow(m_body, QStringLiteral("codeValidatedRow"), QStringLiteral("Code Validated"), clear);
    body->addWidget(m_codeValidatedRow);
    connect(m_code, &QLineEdit::textEdited, this, &BatteryConfigItemWidget::onCodeEdited);
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (!m_isCodeValidated || m_isEditingCode)
            _handleValidateUniqueCode();
    });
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
    m_idNote = new QWidget(m_body);
    m_idNote->setObjectName(QStringLiteral("batteryIdNote"));
    {
        auto* row = new QHBoxLayout(m_idNote);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = new QLabel(m_idNote);
        icon->setFixedSize(16, 16);
        m_checkIcons.append(icon);
        row->addWidget(icon);
        auto* note = new QLabel(QStringLiteral("Requires valid code or saved custom DNS"), m_idNote);
        m_greyNotes.append(note);
        row->addWidget(note, 1);
    }
    body->addWidget(m_idNote);
    connect(m_batteryId, &QLineEdit::textEdited, this, &BatteryConfigItemWidget::onBatteryIdEdited);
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
    m_methodGroup = new QButtonGroup(this);
    m_direct = new QRadioButton(QStringLiteral("Direct Server Connection"), m_body);
    m_direct->setObjectName(QStringLiteral("directServerRadio"));
    m_custom = new QRadioButton(QStringLiteral("Custom DNS"), m_body);
    m_custom->setObjectName(QStringLiteral("customDnsRadio"));
    m_methodGroup->addButton(m_direct);
    m_methodGroup->addButton(m_custom);
    body->addWidget(m_direct);
    body->addWidget(m_custom);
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
        m_greyNotes.append(note);
        col->addWidget(note);
        m_dnsSavedRow = statusRow(m_dnsSection, QStringLiteral("dnsSavedRow"), QStringLiteral("DNS Saved"));
        col->addWidget(m_dnsSavedRow);
    }
    body->addWidget(m_dnsSection);
    connect(m_dns, &QLineEdit::textEdited, this, &BatteryConfigItemWidget::onDnsEdited);
    connect(m_dns, &QLineEdit::returnPressed, this, [this] {
        if (m_isEditingDns && m_dnsButton->isEnabled())
            _handleSaveDnsUrl();
    });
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

bool BatteryConfigItemWidget::_isDnsConfigSaved() const {
    return m_method == ConnectionMethod::customDNS && !m_isEditingDns && !m_dns->text().trimmed().isEmpty();
}

bool BatteryConfigItemWidget::batteryIdAllowed() const {
    return m_isCodeValidated || _isDnsConfigSaved() || m_method == ConnectionMethod::directServer;
}

QString BatteryConfigItemWidget::titleText() const {
    return m_title->text();
}

void BatteryConfigItemWidget::refresh() {
    QString title = QStringLiteral("Battery ") + QString::number(m_index + 1);
    if (m_isBatteryIdSaved && !m_isEditingBatteryId)
        title += QStringLiteral(" - ") + m_batteryId->text();
    m_title->setText(title);
    m_title->setToolTip(plainToolTip(title));
    m_title->update();
    m_handleSlot->setVisible(m_dragHandle && !m_isEditorOpen);
    m_body->setVisible(m_isEditorOpen);
    m_header->setAccessibleName(
        title + (m_isEditorOpen ? QStringLiteral(", expanded") : QStringLiteral(", collapsed")));

    const bool codeLocked = m_isCodeValidated && !m_isEditingCode;
    m_codeButton->setText(codeLocked ? QStringLiteral("Edit") : QStringLiteral("Validate"));
    m_codeValidatedRow->setVisible(codeLocked);

    const bool allowed = batteryIdAllowed();
    const bool idLocked = m_isBatteryIdSaved && !m_isEditingBatteryId;
    m_batteryId->setEnabled(allowed);
    m_batteryId->setPlaceholderText(allowed ? QStringLiteral("e.g., My Home Battery")
                                            : QStringLiteral("Validate Code or Save DNS to enable"));
    m_batteryIdButton->setText(idLocked ? QStringLiteral("Edit") : QStringLiteral("Save"));
    m_batteryIdButton->setEnabled(allowed && (idLocked || !m_batteryId->text().trimmed().isEmpty()));
    m_idSavedRow->setVisible(idLocked);
    m_idNote->setVisible(!allowed);

    m_direct->setChecked(m_method == ConnectionMethod::directServer);
    m_custom->setChecked(m_method == ConnectionMethod::customDNS);
    m_dnsSection->setVisible(m_method == ConnectionMethod::customDNS);
    const bool dnsSaved = _isDnsConfigSaved();
    m_dns->setReadOnly(dnsSaved);
    m_dnsButton->setText(m_isEditingDns ? QStringLiteral("Save") : QStringLiteral("Edit"));
    m_dnsButton->setEnabled(!m_isEditingDns || !m_dns->text().trimmed().isEmpty());
    m_dnsCancel->setVisible(m_isEditingDns);
    m_dnsSavedRow->setVisible(dnsSaved);
    refreshStyle();
}

void BatteryConfigItemWidget::refreshStyle() {
    if (m_styling)
        return; // style sheets set below announce a change of their own
    const QScopedValueRollback guard(m_styling, true);
    const ThemeColors c = themeColorsFor(this);
    setSheet(m_code, fieldSheet(c, m_isCodeValidated && !m_isEditingCode));
    setSheet(m_batteryId, fieldSheet(c, m_isBatteryIdSaved && !m_isEditingBatteryId));
    setSheet(m_dns, fieldSheet(c, _isDnsConfigSaved()));
    for (auto* b : {m_codeButton, m_batteryIdButton, m_dnsButton})
        setSheet(b, fieldButtonSheet(c));
    setSheet(m_dnsCancel,
             QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px; padding: 6px "
                            "12px; background: transparent; }"
                            "QPushButton:hover, QPushButton:focus { background: rgba(127,127,127,0.12); }")
                 .arg(c.primary.name()));
    for (auto* l : std::as_const(m_greyNotes))
        setSheet(l, QStringLiteral("color: %1;").arg(c.subtleText.name()));
    for (auto* l : std::as_const(m_checkIcons))
        l->setPixmap(icons::info(c.subtleText).pixmap(16, 16));
    m_chevron->setPixmap(
        (m_isEditorOpen ? icons::chevronUp(c.subtleText) : icons::chevronDown(c.subtleText)).pixmap(24, 24));
    setSheet(this,
             QStringLiteral(
                 "QFrame#batteryConfigCard { background: %1; border: 1px solid %2; border-radius: 12px; }"
                 "QWidget#cardHeader:focus { background: rgba(127,127,127,0.12); border-radius: 12px; }"
                 "QFrame#cardDivider { background: %2; border: none; }")
                 .arg(c.dark ? QStringLiteral("#242424") : QStringLiteral("#ffffff"), c.divider.name()));
    if (m_dragHandle)
        if (auto* l = qobject_cast<QLabel*>(m_dragHandle.data()))
            l->setPixmap(icons::dragIndicator(QColor(0x9e, 0x9e, 0x9e)).pixmap(24, 24));
}

void BatteryConfigItemWidget::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange && m_code)
        refreshStyle();
    QFrame::changeEvent(e);
}

bool BatteryConfigItemWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && m_header->rect().contains(me->position().toPoint())) {
                setEditorOpen(!m_isEditorOpen);
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                setEditorOpen(!m_isEditorOpen);
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void BatteryConfigItemWidget::setEditorOpen(bool open) {
    // The focus leaves a body that closes for the title row, rather than wandering down the
    // page to the next field (and the page scrolling after it).
    if (QWidget* focus = QApplication::focusWidget(); !open && focus && m_body->isAncestorOf(focus))
        m_header->setFocus(Qt::OtherFocusReason);
    m_isEditorOpen = open;
    refresh();
}

void BatteryConfigItemWidget::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    if (m_scrollPending) {
        m_scrollPending = false;
        // After this frame is drawn.
        QTimer::singleShot(0, this, [this] { scrollIntoView(); });
    }
}

void BatteryConfigItemWidget::scrollIntoView() {
    if (m_didScrollIntoView || !isVisible())
        return;
    m_didScrollIntoView = true;
    scrollToTop(this, 400);
}

void BatteryConfigItemWidget::onCodeEdited(const QString& text) {
    if (m_isCodeValidated && !m_isEditingCode)
        m_isEditingCode = true;
    if (m_isCodeValidated && text.trimmed().isEmpty())
        m_isCodeValidated = false;
    refresh();
}

void BatteryConfigItemWidget::onBatteryIdEdited(const QString& text) {
    if (m_isBatteryIdSaved && !m_isEditingBatteryId)
        m_isEditingBatteryId = true;
    if (m_isBatteryIdSaved && text.trimmed().isEmpty())
        m_isBatteryIdSaved = false;
    refresh();
}

void BatteryConfigItemWidget::onDnsEdited(const QString&) {
    if (!m_isEditingDns)
        m_isEditingDns = true;
    refresh();
}

void BatteryConfigItemWidget::onMethodChosen(ConnectionMethod m) {
    // A checked radio button still reports a click: choosing the method already chosen is no
    // change (it would otherwise reopen a saved address for editing and un-save it).
    if (m == m_method)
        return;
    m_method = m;
    if (m == ConnectionMethod::customDNS) {
        m_isEditingDns = true;
        m_isEditingBatteryId = false;
    } else {
        m_isEditingDns = false;
        m_isEditingBatteryId = false;
    }
    refresh();
    _updateConfigAndNotifyParent();
}

void BatteryConfigItemWidget::_updateConfigAndNotifyParent() {
    const BatteryConfig updated(m_config.id(), m_code->text().trimmed(), m_batteryId->text().trimmed(),
                                m_isCodeValidated, m_method, m_dns->text().trimmed(), _isDnsConfigSaved());
    if (m_onChanged)
        m_onChanged(updated);
}

QCoro::Task<> BatteryConfigItemWidget::_handleValidateUniqueCode() {
    QPointer<BatteryConfigItemWidget> self(this);
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        showSnackBar(this, QStringLiteral("Battery code is required."));
        co_return;
    }
    QPointer<ProgressDialog> progress = new ProgressDialog(window());
    progress->setWindowModality(Qt::WindowModal);
    progress->open();

    // The answer or the limit, whichever comes first. The timer lives in this frame, so the
    // wait ends even when the card is gone meanwhile.
    auto settle = std::make_unique<QTimer>();
    settle->setSingleShot(true);
    settle->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    std::optional<CodeVerdict> answer;
    QTimer* settleTimer = settle.get();
    if (m_onValidate) {
        QCoro::connect(m_onValidate(code), settleTimer, [&answer, settleTimer](CodeVerdict verdict) {
            answer = verdict;
            settleTimer->start(0);
        });
    } else {
        answer = CodeVerdict::noAnswer;
    }
    if (!answer) {
        settle->start(validateLimit + validateMargin);
        co_await qCoro(settleTimer, &QTimer::timeout);
    }
    settle.reset();
    // The card's limit passing is one more way of getting no verdict.
    const CodeVerdict verdict = answer.value_or(CodeVerdict::noAnswer);
    const bool valid = verdict == CodeVerdict::valid;

    if (progress)
        progress->finish();
    if (progress)
        progress->deleteLater();
    if (!self)
        co_return;

    co_await Dialogs::run(validationResultDialog(window(), verdict));
    if (!self)
        co_return;
    m_isCodeValidated = valid;
    m_isEditingCode = !valid;
    refresh();
    _updateConfigAndNotifyParent();
}

void BatteryConfigItemWidget::_handleSaveBatteryId() {
    const QString text = m_batteryId->text().trimmed();
    if (!m_isCodeValidated && !_isDnsConfigSaved()) {
        showSnackBar(this, QStringLiteral("Please validate the Battery Code or save a Custom DNS URL first."),
                     SnackTone::Error);
        return;
    }
    if (text.isEmpty()) {
        showSnackBar(this, QStringLiteral("Battery ID cannot be empty."));
        return;
    }
    m_isBatteryIdSaved = true;
    m_isEditingBatteryId = false;
    refresh();
    QWidget* anchor = window();
    _updateConfigAndNotifyParent();
    showSnackBar(anchor, QStringLiteral("Battery ID saved."));
}

void BatteryConfigItemWidget::_handleSaveDnsUrl() {
    QString text = m_dns->text().trimmed();
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) {
        showSnackBar(this, QStringLiteral("Please include http:// or https:// in your DNS URL"));
        return;
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    m_dns->setText(text);
    m_isEditingDns = false;
    refresh();
    QWidget* anchor = window();
    _updateConfigAndNotifyParent();
    showSnackBar(anchor, QStringLiteral("DNS URL saved!"));
}

void BatteryConfigItemWidget::_cancelDnsEdit() {
    m_dns->setText(m_config.dnsUrl());
    m_isEditingDns = false;
    refresh();
}

QCoro::Task<> BatteryConfigItemWidget::_confirmClearUniqueCode() {
    QPointer<BatteryConfigItemWidget> self(this);
    const bool yes =
        co_await Dialogs::confirm(this, QStringLiteral("Clear Battery Code"),
                                  QStringLiteral("Clearing battery code will stop saving data to the server "
                                                 "and disable historical statistics.\n\nAre you sure?"),
                                  QStringLiteral("Yes, I'm sure"), QStringLiteral("Cancel"), true);
    if (!self || !yes)
        co_return;
    _clearUniqueCode();
}

void BatteryConfigItemWidget::_clearUniqueCode() {
    const bool dnsWasSaved = _isDnsConfigSaved();
    m_code->clear();
    m_isCodeValidated = false;
    m_isEditingCode = false;
    if (!dnsWasSaved) {
        m_batteryId->clear();
        m_isBatteryIdSaved = false;
        m_isEditingBatteryId = false;
    }
    refresh();
    QWidget* anchor = window();
    _updateConfigAndNotifyParent();
    showSnackBar(anchor, QStringLiteral("Battery code cleared."));
}

QCoro::Task<> BatteryConfigItemWidget::_confirmDelete() {
    QPointer<BatteryConfigItemWidget> self(this);
    const bool yes = co_await Dialogs::confirm(
        this, QStringLiteral("Delete Battery"),
        QStringLiteral("Delete this battery configuration?\nThis action cannot be undone."),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    if (!self || !yes)
        co_return;
    if (m_onDelete)
        m_onDelete();
}

void BatteryConfigItemWidget::_closeEditor() {
    setEditorOpen(false);
}

} // namespace ostreva
