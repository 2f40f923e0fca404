/*
 * Takes a network name and password and sends them to a module reached through its own access
 * point. Detection runs are started by the constructor, a timer, connectivity changes and the
 * Retry button; each stores its answer and calls refresh(), which picks one of three stacked views
 * from m_checking and m_onAp. Sending checks the SSID, holds m_sending while the provisioner works
 * and then reports the outcome in a dialog. Both jobs are coroutines that may resume after the
 * page is gone. The views must be built before applyTheme() and refresh(), which write to their
 * widgets.
 */
#include "ui/wifi/wifi_setup_page.h"

#include "core/wifi_rules.h"
#include "services/app_services.h"
#include "services/wifi_provisioner.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"
#include "ui/wifi/wifi_result_dialog.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostreva {

namespace {

// Set once the probe has followed the first detection of the access point; lasts for the
// whole process.
bool g_probedAfterDetect = false;

// The non-breaking hyphen keeps "Wi‑Fi" on one line.
const QString kTitle = QStringLiteral("Wi‑Fi Setup");

// The label belongs to `parent`, but the caller still has to put it into a layout. Bold is set on
// a copy of the label's own font, so its family and size stay as they were.
QLabel* paragraph(const QString& text, QWidget* parent, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    l->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

WifiSetupPage::WifiSetupPage(UiContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_provisioner(ctx.app.makeWifiProvisioner()) {
    setObjectName(QStringLiteral("wifiSetupPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleBar = new TitleBar(kTitle, this);
    titleBar->setBack([this] { m_ctx.nav.pop(); });
    layout->addWidget(titleBar);

    m_views = new QStackedWidget(this);
    m_views->setObjectName(QStringLiteral("wifiViews"));
    // The build functions parent their views to m_views, so the stack has to exist by now.
    m_checkingView = buildCheckingView();
    m_notConnectedView = buildNotConnectedView();
    m_formView = buildFormView();
    m_views->addWidget(m_checkingView);
    m_views->addWidget(m_notConnectedView);
    m_views->addWidget(m_formView);
    layout->addWidget(m_views, 1);

    applyTheme();
    refresh();

    _startConnectivityListeners();
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on by
    // itself, so the constructor does not wait for the answer.
    _detectAp();
}

WifiSetupPage::~WifiSetupPage() {
    // The timer and the provisioner (and with it the connectivity subscription) end here; the
    // fields are cleared before they go, so no copy of the password outlives the screen.
    m_detectTimer.stop();
    // The fields still exist here, as QWidget deletes its children only after this body. Clearing
    // a filled SSID field emits textChanged, which may still call setSsidError(), so m_ssidError
    // has to be alive too.
    m_ssidField->clear();
    m_passwordField->clear();
}

// The flag belongs to the process, not to the page: once one page has set it, a page opened later
// reads true before its own first detection ends.
bool WifiSetupPage::probedAfterDetect() {
    return g_probedAfterDetect;
}

QWidget* WifiSetupPage::buildCheckingView() {
    auto* view = new LoadingBody(QStringLiteral("wifiChecking"), m_views);
    auto* label = paragraph(QStringLiteral("Checking connection…"), view);
    label->setObjectName(QStringLiteral("checkingText"));
    view->setCaption(label);
    return view;
}

QWidget* WifiSetupPage::buildNotConnectedView() {
    auto* view = new QWidget(m_views);
    view->setObjectName(QStringLiteral("wifiNotConnected"));
    auto* outer = new QHBoxLayout(view);
    auto* column = new QWidget(view);
    // Only a starting limit: applyTheme() raises it when the Retry button needs more room.
    column->setMaximumWidth(520);
    outer->addWidget(column);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    // Together with the stretch at the end of the column this keeps the block vertically centred.
    col->addStretch(1);
    m_offIcon = new QLabel(column);
    m_offIcon->setObjectName(QStringLiteral("wifiOffIcon"));
    m_offIcon->setAlignment(Qt::AlignCenter);
    col->addWidget(m_offIcon);
    col->addSpacing(20);
    auto* heading = paragraph(QStringLiteral("You are not connected to “ostreva_setup”."), column, true);
    heading->setObjectName(QStringLiteral("notConnectedTitle"));
    QFont f = heading->font();
    // Scales the size alone, so the bold set by paragraph() survives: a 10 pt label font gives a
    // 12 pt heading.
    f = scaledFont(f, 1.2);
    heading->setFont(f);
    col->addWidget(heading);
    col->addSpacing(16);
    auto* help =
        paragraph(QStringLiteral("Go to your Wi-Fi settings and select “ostreva_setup” from the list.\n\n"
                                 "If you can’t find it, press and hold the button on the module for 5 "
                                 "seconds to reset it.\n\n"
                                 "Then wait a moment and connect again to “ostreva_setup”. After "
                                 "connecting, come back to this page and tap Retry."),
                  column);
    help->setObjectName(QStringLiteral("notConnectedHelp"));
    // Labels in this list get the theme's subtle colour from applyTheme() on each theme change; a
    // label left out keeps the ordinary text colour.
    m_subtle << help;
    col->addWidget(help);
    col->addSpacing(24);
    m_retry = new QToolButton(column);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setText(QStringLiteral("Retry after connecting to 'ostreva_setup'"));
    m_retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // applyTheme() reads this size back when it works out the button's minimum width, so it has to
    // be set before that runs.
    m_retry->setIconSize(QSize(20, 20));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setMinimumHeight(40);
    // The present view stays up while the detection runs, since m_checking is not set again.
    connect(m_retry, &QToolButton::clicked, this, [this] { _detectAp(); });
    col->addWidget(m_retry, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return view;
}

QScrollArea* WifiSetupPage::buildFormView() {
    auto* scroll = new QScrollArea(m_views);
    scroll->setObjectName(QStringLiteral("wifiForm"));
    // The holder takes the viewport's width, so the wrapped texts adapt to it and the form scrolls
    // vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setObjectName(QStringLiteral("wifiFormHolder"));
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(holder);
    content->setMaximumWidth(560);
    outer->addWidget(content);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(8);

    m_connectedBox = new QFrame(content);
    m_connectedBox->setObjectName(QStringLiteral("connectedBox"));
    m_connectedBox->setAttribute(Qt::WA_StyledBackground);
    auto* box = new QHBoxLayout(m_connectedBox);
    box->setContentsMargins(16, 14, 16, 14);
    box->setSpacing(12);
    m_connectedIcon = new QLabel(m_connectedBox);
    box->addWidget(m_connectedIcon);
    auto* connected = paragraph(QStringLiteral("Connected to ostreva_setup"), m_connectedBox, true);
    connected->setObjectName(QStringLiteral("connectedText"));
    // paragraph() centres its text; next to the icon it has to start at the left.
    connected->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->addWidget(connected, 1);
    col->addWidget(m_connectedBox);
    col->addSpacing(20);

    auto* ssidLabel = new QLabel(QStringLiteral("Target Wi‑Fi network (SSID):"), content);
    col->addWidget(ssidLabel);
    m_ssidField = new QLineEdit(content);
    m_ssidField->setObjectName(QStringLiteral("ssidField"));
    m_ssidField->setPlaceholderText(QStringLiteral("e.g. MyHomeWiFi"));
    m_ssidField->setAccessibleName(QStringLiteral("Target Wi-Fi network (SSID)"));
    m_ssidField->setMinimumHeight(40);
    ssidLabel->setBuddy(m_ssidField);
    col->addWidget(m_ssidField);
    m_ssidError = new QLabel(content);
    m_ssidError->setObjectName(QStringLiteral("ssidError"));
    m_ssidError->setTextFormat(Qt::PlainText);
    m_ssidError->setFont(designFont(m_ssidError->font(), 12));
    // A hidden label takes no room in the layout, so the form has no gap here until setSsidError()
    // shows a message.
    m_ssidError->hide();
    col->addWidget(m_ssidError);
    // Once a send has been refused, the message follows the text as it is typed.
    connect(m_ssidField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // _sendToEsp32() sets this flag and nothing here clears it, so a half-typed name is not
        // marked before the first attempt to send.
        if (m_ssidValidated)
            setSsidError(wifirules::ssidError(text));
    });
    // Enter moves on to the password here; only Enter in the password field sends.
    connect(m_ssidField, &QLineEdit::returnPressed, this, [this] { m_passwordField->setFocus(); });
    col->addSpacing(12);

    auto* passwordLabel = new QLabel(QStringLiteral("Wi‑Fi password:"), content);
    col->addWidget(passwordLabel);
    m_passwordField = new QLineEdit(content);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setAccessibleName(QStringLiteral("Wi-Fi password"));
    m_passwordField->setMinimumHeight(40);
    passwordLabel->setBuddy(m_passwordField);
    // The icon is empty for now: refresh() sets it, and the tool tip, to match m_obscure.
    m_eye = m_passwordField->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("passwordVisibility"));
    connect(m_eye, &QAction::triggered, this, [this] {
        m_obscure = !m_obscure;
        refresh();
    });
    connect(m_passwordField, &QLineEdit::returnPressed, this, [this] {
        // Disabling the Save button does not stop Enter in this field, so a running send is
        // checked for here as well.
        if (!m_sending)
            _sendToEsp32();
    });
    col->addWidget(m_passwordField);
    col->addSpacing(24);

    m_save = new QPushButton(content);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(44);
    // A layout inside the button centres the spinner on its face; refresh() empties the button's
    // text while the spinner is visible.
    auto* saveLayout = new QHBoxLayout(m_save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new BusySpinner(22, false, m_save);
    m_saveSpinner->setObjectName(QStringLiteral("saveSpinner"));
    m_saveSpinner->hide();
    saveLayout->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    connect(m_save, &QPushButton::clicked, this, [this] { _sendToEsp32(); });
    col->addWidget(m_save);
    col->addSpacing(24);

    m_divider = new QFrame(content);
    m_divider->setObjectName(QStringLiteral("formDivider"));
    m_divider->setFixedHeight(1);
    m_divider->setAttribute(Qt::WA_StyledBackground);
    col->addWidget(m_divider);
    col->addSpacing(12);
    auto* note = paragraph(
        QStringLiteral("⚠  SSID is case‑sensitive – type it exactly as shown on your router."), content);
    note->setObjectName(QStringLiteral("caseNote"));
    m_subtle << note;
    col->addWidget(note);
    col->addStretch(1);

    // QScrollArea wants the widget's layout in place when it takes the widget over, so this comes
    // after the form is filled.
    scroll->setWidget(holder);
    return scroll;
}

void WifiSetupPage::_startConnectivityListeners() {
    // Where the platform reports connectivity changes they start a detection at once; the timer
    // finds every change on its own within two seconds either way.
    connect(m_provisioner.get(), &WifiProvisioner::connectivityChanged, this, [this] { _detectAp(); });
    // Watching starts after the connect, so a change reported straight away is not lost.
    m_provisioner->watchConnectivity();
    // The timer keeps running while the form is shown and during a send. If the access point goes
    // away, a later tick switches to the not-connected view; the typed texts stay, because the
    // stack only changes pages.
    m_detectTimer.setInterval(2000);
    connect(&m_detectTimer, &QTimer::timeout, this, [this] { _detectAp(); });
    m_detectTimer.start();
}

// Starts a probe and does not wait for it. It is called after a page is first shown, and once per
// process after a detection has found the access point.
void WifiSetupPage::_triggerLocalNetworkPermission() {
    m_provisioner->probe(this);
}

QCoro::Task<> WifiSetupPage::_detectAp() {
    // The page can be destroyed while the coroutine is suspended. After the co_await no member may
    // be touched until this pointer has been tested.
    QPointer<WifiSetupPage> self(this);
    const bool result = co_await m_provisioner->detectAccessPoint();
    if (!self)
        co_return;
    // Runs from the timer, a connectivity change and the retry button may overlap: each sets
    // what it found, the last to finish decides.
    m_onAp = result;
    // Nothing here sets this back to true, so after the first answer refresh() only switches
    // between the form and the not-connected view.
    m_checking = false;
    // The flag is set before the probe starts, so an overlapping run that also finds the access
    // point does not probe a second time.
    if (result && !g_probedAfterDetect) {
        g_probedAfterDetect = true;
        _triggerLocalNetworkPermission();
    }
    refresh();
    // Comes after refresh(), so a receiver already finds the view that fits the result. It is
    // emitted after each completed run, even when the answer has not changed.
    emit detectionFinished();
}

QCoro::Task<> WifiSetupPage::_sendToEsp32() {
    QPointer<WifiSetupPage> self(this);
    m_ssidValidated = true;
    const QString error = wifirules::ssidError(m_ssidField->text());
    setSsidError(error);
    if (!error.isEmpty() || m_sending)
        co_return;
    // Set before the first co_await: up to there the coroutine runs without returning to the event
    // loop, so a second click or Enter finds the flag set and stops above.
    m_sending = true;
    refresh();

    // Name and host are kept in locals because the fields stay editable during the send, and the
    // result dialog has to be given the values that were used. The name is trimmed, but the
    // password goes out as typed, since spaces can be part of it.
    const QString ssid = m_ssidField->text().trimmed();
    const QString host = m_provisioner->moduleHost();
    const wifirules::SendOutcome outcome = co_await m_provisioner->send(ssid, m_passwordField->text(), this);
    if (!self)
        co_return;
    // Released before the dialog runs, so the button is usable again however the dialog is closed.
    m_sending = false;
    refresh();
    const wifirules::ResultDialog shown = wifirules::resultDialog(outcome, ssid, host);
    // Nothing after this co_await touches the page, so it needs no further test of `self`.
    co_await Dialogs::run(makeWifiResultDialog(this, shown.title, shown.message));
}

// An empty `error` clears the message and the red border.
void WifiSetupPage::setSsidError(const QString& error) {
    m_ssidError->setText(error);
    m_ssidError->setVisible(!error.isEmpty());
    // The [invalid="true"] rule of the field's sheet is applied when the field is polished, so
    // setting the property alone would leave the old border. The comparison limits this to real
    // changes: typing three more letters into a field that stays invalid re-polishes nothing. A
    // property never set reads as false.
    if (m_ssidField->property("invalid").toBool() != !error.isEmpty()) {
        m_ssidField->setProperty("invalid", !error.isEmpty());
        m_ssidField->style()->unpolish(m_ssidField);
        m_ssidField->style()->polish(m_ssidField);
    }
}

void WifiSetupPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A show event comes each time the page is shown again, but the probe is queued only for the
    // first one.
    if (m_firstShown)
        return;
    m_firstShown = true;
    // After the first frame: opens the local path to the module early.
    QMetaObject::invokeMethod(
        this, [this] { _triggerLocalNetworkPermission(); }, Qt::QueuedConnection);
}

void WifiSetupPage::changeEvent(QEvent* e) {
    // A palette change can arrive while the constructor is still building. m_divider is the last
    // member widget styled by applyTheme() to be created, so the test holds such early events
    // back.
    if (e->type() == QEvent::PaletteChange && m_divider)
        applyTheme();
    QWidget::changeEvent(e);
}

// Sets each widget from the state flags instead of toggling it, so it can be called any number of
// times and in any state.
void WifiSetupPage::refresh() {
    // m_checking wins over m_onAp, which means nothing until a detection has answered.
    QWidget* view = m_checking ? m_checkingView
                    : m_onAp   ? static_cast<QWidget*>(m_formView)
                               : m_notConnectedView;
    if (m_views->currentWidget() != view)
        m_views->setCurrentWidget(view);

    m_passwordField->setEchoMode(m_obscure ? QLineEdit::Password : QLineEdit::Normal);
    const ThemeColors c = themeColorsFor(this);
    m_eye->setIcon(m_obscure ? icons::eye(c.subtleText) : icons::eyeOff(c.subtleText));
    m_eye->setToolTip(m_obscure ? QStringLiteral("Show password") : QStringLiteral("Hide password"));

    m_save->setEnabled(!m_sending);
    // "&&" draws one ampersand (a single one would mark the next letter as a shortcut).
    m_save->setText(m_sending ? QString() : QStringLiteral("Save && send"));
    // An accessible name is plain text, so one ampersand is enough; it also still names the button
    // while its visible text is empty.
    m_save->setAccessibleName(QStringLiteral("Save & send"));
    m_saveSpinner->setVisible(m_sending);
}

// Colours baked into pixmaps and style sheets do not follow the palette, so they are made anew
// here. This member hides the free applyTheme(), which changes the whole application.
void WifiSetupPage::applyTheme() {
    const ThemeColors c = themeColorsFor(this);
    m_offIcon->setPixmap(icons::wifiOff(c.error).pixmap(96, 96));
    m_connectedIcon->setPixmap(icons::wifi(c.success).pixmap(24, 24));
    m_retry->setIcon(icons::wifi(c.dark ? QColor(0x0d, 0x1b, 0x2a) : QColor(Qt::white)));
    m_retry->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 20px;"
                       " padding: 8px 20px; font-weight: 600; }"
                       "QToolButton:hover { background: %3; }")
            .arg(c.primary.name(), c.dark ? QStringLiteral("#0d1b2a") : QStringLiteral("#ffffff"),
                 c.primary.lighter(112).name()));
    // With a larger system font the column widens to keep the button's text whole (a tool
    // button shortens its text with an ellipsis when narrower than its text).
    // Its size hint leaves out the sheet's side padding (2 × 20 px): the room is asked for here.
    m_retry->ensurePolished();
    // Measured after polishing, because the sheet's font-weight of 600 makes the text wider than
    // the default font would.
    const int textRoom =
        m_retry->fontMetrics().horizontalAdvance(m_retry->text()) + m_retry->iconSize().width() + 4;
    m_retry->setMinimumWidth(textRoom + 2 * 20 + 4);
    // The 48 px are the column's side margins, 2 × 24. A text of 440 px gives a textRoom of 440 +
    // 20 + 4 = 464 and a minimum width of 508; unless the size hint is wider, the column may then
    // grow to 556. With a text of 300 px the sum is 416, and the limit stays at 520.
    m_retry->parentWidget()->setMaximumWidth(
        std::max(520, std::max(m_retry->minimumWidth(), m_retry->sizeHint().width()) + 48));
    // The rule names the object because QLabel is itself a QFrame: a plain QFrame rule would put a
    // border around the icon and the text too.
    m_connectedBox->setStyleSheet(
        QStringLiteral("QFrame#connectedBox { background: %1; border: 1px solid %2; border-radius: 10px; }"
                       "QLabel { color: %3; background: transparent; }")
            .arg(c.dark ? QStringLiteral("#1e3a24") : QStringLiteral("#e8f5e9"),
                 c.dark ? QStringLiteral("#2e5e38") : QStringLiteral("#a5d6a7"),
                 c.dark ? QStringLiteral("#c8e6c9") : QStringLiteral("#1b5e20")));
    // The invalid rule stands after the focus rule and is just as specific, so a refused field
    // keeps its error border while it has the focus.
    const QString fieldSheet = QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                                              "border-radius: 8px; padding: 6px 10px; color: %3; }"
                                              "QLineEdit:focus { border: 2px solid %4; }"
                                              "QLineEdit[invalid=\"true\"] { border: 2px solid %5; }")
                                   .arg(c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff"),
                                        c.outline.name(), c.text.name(), c.primary.name(), c.error.name());
    m_ssidField->setStyleSheet(fieldSheet);
    m_passwordField->setStyleSheet(fieldSheet);
    m_ssidError->setStyleSheet(QStringLiteral("color: %1;").arg(c.error.name()));
    // The disabled fill is the primary colour at 22 % opacity, passed as components because name()
    // returns no alpha: rgba(25,116,207,0.22) in the light theme.
    m_save->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                       " padding: 8px; font-weight: 600; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { background: rgba(%4,%5,%6,0.22); }")
            .arg(c.primary.name(), c.dark ? QStringLiteral("#0d1b2a") : QStringLiteral("#ffffff"),
                 c.primary.lighter(112).name(), QString::number(c.primary.red()),
                 QString::number(c.primary.green()), QString::number(c.primary.blue())));
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(c.divider.name()));
    for (QLabel* l : m_subtle)
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    // Needed after a theme change as well, since the eye icon gets its colour in refresh().
    refresh();
}

} // namespace ostreva
