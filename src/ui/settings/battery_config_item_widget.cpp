/*
 * Runs the battery card's editing state: which of the code, battery ID and DNS address are
 * accepted, which are open for editing, and whether the editor is unfolded. User actions change
 * the flags, refresh() derives every label, lock and visible row from them, and
 * _updateConfigAndNotifyParent() then hands a complete record to the owner. The card does not
 * store that record in m_config; new values come back through setInputs(). Since a report may lead
 * the owner to replace the card, and dialogs suspend the coroutines, code after either must not
 * rely on the card still existing.
 */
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

// The order matters: buildUi() makes the fields, resetFromConfig() fills them, and only then can
// their text decide whether the editor starts open.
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
    // A card starts open only when it is blank: not saved, with neither code nor ID. Such a card
    // is also scrolled into view when first shown. isEditing has no say here; it takes effect when
    // setInputs() sees it change.
    m_isEditorOpen = !m_config.isSaved() && m_code->text().isEmpty() && m_batteryId->text().isEmpty();
    m_scrollPending = m_isEditorOpen;
    if (m_dragHandle) {
        m_dragHandle->setParent(m_handleSlot);
        m_handleSlot->layout()->addWidget(m_dragHandle);
    }
    refresh();
    refreshStyle();
}

// Overwrites whatever was typed with the stored record. The code counts as validated when the
// record is saved, an ID counts as saved when it is not empty, and an address opens for editing
// unless it is both saved and not empty.
void BatteryConfigItemWidget::resetFromConfig() {
    m_code->setText(m_config.uniqueCode());
    m_batteryId->setText(m_config.batteryId());
    m_dns->setText(m_config.dnsUrl());
    m_isCodeValidated = m_config.isSaved();
    m_isBatteryIdSaved = !m_config.batteryId().isEmpty();
    m_method = m_config.connectionMethod();
    m_isEditingDns = !m_config.dnsSaved() || m_config.dnsUrl().isEmpty();
}

// Typed text and editing flags survive a redraw with the same id; only a different id reloads the
// fields. Reloading each time would wipe a half-typed entry whenever the owner redraws.
void BatteryConfigItemWidget::setInputs(BatteryConfig config, int index, QWidget* dragHandle,
                                        bool isEditing) {
    // Both comparisons need the old values, so they come before the members are overwritten.
    const bool idChanged = config.id() != m_config.id();
    const bool editingChanged = isEditing != m_isEditing;
    m_config = std::move(config);
    m_index = index;
    m_isEditing = isEditing;
    // The editor follows isEditing only when that input changes; otherwise a redraw would undo the
    // user's own opening or closing of the card.
    if (editingChanged)
        m_isEditorOpen = isEditing;
    if (idChanged)
        resetFromConfig();
    if (dragHandle != m_dragHandle) {
        // deleteLater() puts off the destruction until control is back in the event loop, so a
        // handle that is still handling an event is not destroyed in the middle of it.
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

// Judged from the card's live state, not from the record's flag: custom DNS is chosen, the address
// is not being edited, and it is not blank. This result is what gets reported as the saved flag.
bool BatteryConfigItemWidget::_isDnsConfigSaved() const {
    return m_method == ConnectionMethod::customDNS && !m_isEditingDns && !m_dns->text().trimmed().isEmpty();
}

// False in just one situation: custom DNS is chosen, its address is not saved, and no code is
// validated.
bool BatteryConfigItemWidget::batteryIdAllowed() const {
    return m_isCodeValidated || _isDnsConfigSaved() || m_method == ConnectionMethod::directServer;
}

QString BatteryConfigItemWidget::titleText() const {
    return m_title->text();
}

// Recomputes the whole display from the flags and field texts, and may be called any number of
// times. Handlers change the flags first and call this afterwards.
void BatteryConfigItemWidget::refresh() {
    // The index counts from 0 and the title from 1: index 1 with the saved ID "Garage" gives
    // "Battery 2 - Garage", and just "Battery 2" while that ID is being edited.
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
    // Edit is available whenever the field is allowed; Save also needs text that is not blank, so
    // "   " leaves it disabled.
    m_batteryIdButton->setEnabled(allowed && (idLocked || !m_batteryId->text().trimmed().isEmpty()));
    m_idSavedRow->setVisible(idLocked);
    m_idNote->setVisible(!allowed);

    m_direct->setChecked(m_method == ConnectionMethod::directServer);
    m_custom->setChecked(m_method == ConnectionMethod::customDNS);
    m_dnsSection->setVisible(m_method == ConnectionMethod::customDNS);
    const bool dnsSaved = _isDnsConfigSaved();
    // A saved address is read-only rather than disabled, so it can still be selected and copied.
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
    // Resets the flag on leaving the function, whichever way it is left.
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
    // The rules select by object name. A bare QFrame rule would also reach the labels inside the
    // card, because QLabel is a QFrame, and give them borders too. The names have to match those
    // set in the constructor and in buildUi().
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
    // Until buildUi() has made the code field there is nothing to restyle, and refreshStyle()
    // would dereference null pointers.
    if (e->type() == QEvent::PaletteChange && m_code)
        refreshStyle();
    QFrame::changeEvent(e);
}

// Watches the title row, a plain widget without a click signal. Returning true ends the event
// here; everything else goes on to the base class.
bool BatteryConfigItemWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A release outside the row does not count, so a press can be called off by moving the
            // pointer away before letting go.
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
    // The focus has to be moved before this point, because refresh() hides the body and Qt would
    // then choose the next focus widget itself.
    m_isEditorOpen = open;
    refresh();
}

void BatteryConfigItemWidget::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    if (m_scrollPending) {
        // Cleared at once, so that hiding and showing the card again does not schedule another
        // scroll.
        m_scrollPending = false;
        // After this frame is drawn.
        QTimer::singleShot(0, this, [this] { scrollIntoView(); });
    }
}

void BatteryConfigItemWidget::scrollIntoView() {
    // The card may have been hidden between the scheduling and this call. In that case the done
    // flag stays false.
    if (m_didScrollIntoView || !isVisible())
        return;
    m_didScrollIntoView = true;
    scrollToTop(this, 400);
}

// Typing into a validated code opens it for editing but keeps the earlier validation until a new
// verdict arrives. Emptying the field drops the validation immediately.
void BatteryConfigItemWidget::onCodeEdited(const QString& text) {
    if (m_isCodeValidated && !m_isEditingCode)
        m_isEditingCode = true;
    if (m_isCodeValidated && text.trimmed().isEmpty())
        m_isCodeValidated = false;
    refresh();
}

// Same pattern as for the code: typing reopens a saved ID, and emptying it makes it unsaved, which
// also takes it out of the title.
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
    // Either branch leaves the address unsaved in the report below: with custom DNS because it is
    // now being edited, with a direct connection because _isDnsConfigSaved() requires custom DNS.
    // Its text is kept and reported all the same.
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

// Builds the record from the fields, trimmed, under the id the card was given, so the owner can
// tell which battery it belongs to. Flags must be up to date before the call, and callers should
// expect that the card may be replaced during it.
void BatteryConfigItemWidget::_updateConfigAndNotifyParent() {
    const BatteryConfig updated(m_config.id(), m_code->text().trimmed(), m_batteryId->text().trimmed(),
                                m_isCodeValidated, m_method, m_dns->text().trimmed(), _isDnsConfigSaved());
    if (m_onChanged)
        m_onChanged(updated);
}

// Asks for a verdict behind a progress dialog, shows the result, and only then changes the card.
// The guarded pointer tells after each wait whether the card still exists; no member may be
// touched before that test.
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
        // The timer is also the context of this callback, so destroying the timer disconnects it.
        // Without that, an answer arriving after the limit would write to a local variable that
        // may no longer exist.
        QCoro::connect(m_onValidate(code), settleTimer, [&answer, settleTimer](CodeVerdict verdict) {
            answer = verdict;
            // Restarting at 0 ends the wait through the same timeout signal that the limit uses,
            // so there is one place to resume from.
            settleTimer->start(0);
        });
    } else {
        // With no validator set there is nothing to wait for, and the card goes straight to the
        // result.
        answer = CodeVerdict::noAnswer;
    }
    // The answer may already be there if the task finished without suspending; the wait is then
    // skipped. Otherwise the defaults give 10000 + 500 = 10500 ms. A coarse timer firing 5 % early
    // would end at 9975 ms, before the request's own limit, which is why a precise one is used.
    if (!answer) {
        settle->start(validateLimit + validateMargin);
        co_await qCoro(settleTimer, &QTimer::timeout);
    }
    settle.reset();
    // The card's limit passing is one more way of getting no verdict.
    const CodeVerdict verdict = answer.value_or(CodeVerdict::noAnswer);
    const bool valid = verdict == CodeVerdict::valid;

    // Done before the test of self: the dialog belongs to the window, not the card, and would
    // otherwise stay open over the page if the card had gone. The pointer is tested again because
    // the dialog may not outlive finish().
    if (progress)
        progress->finish();
    if (progress)
        progress->deleteLater();
    if (!self)
        co_return;

    co_await Dialogs::run(validationResultDialog(window(), verdict));
    if (!self)
        co_return;
    // Any verdict but valid, a missing answer included, withdraws an earlier validation and leaves
    // the code open for editing.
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
    // The window is fetched before the report, since the owner may replace the card in response;
    // the message then still has a widget to appear on.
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
    // Has to precede the report, because _isDnsConfigSaved() is false while the address is being
    // edited and the record would go out as unsaved.
    m_isEditingDns = false;
    refresh();
    QWidget* anchor = window();
    _updateConfigAndNotifyParent();
    showSnackBar(anchor, QStringLiteral("DNS URL saved!"));
}

// Goes back to the address in the record last received from the owner. Nothing is reported, since
// the owner was never told about the discarded text.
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
    // The card may have been destroyed while the question was open, so self is tested before
    // anything else is done.
    if (!self || !yes)
        co_return;
    _clearUniqueCode();
}

void BatteryConfigItemWidget::_clearUniqueCode() {
    const bool dnsWasSaved = _isDnsConfigSaved();
    m_code->clear();
    m_isCodeValidated = false;
    m_isEditingCode = false;
    // A saved DNS address entitles the card to a battery ID by itself, so the ID outlives the
    // code. Without one, the ID is cleared together with the code.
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
    // The card does not remove itself; that is left to the owner's callback. The call comes last,
    // so no member is used after it.
    if (m_onDelete)
        m_onDelete();
}

void BatteryConfigItemWidget::_closeEditor() {
    setEditorOpen(false);
}

} // namespace ostreva
