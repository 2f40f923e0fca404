#include "ui/firmware/upgrade_page.h"

#include "core/log.h"
#include "services/app_services.h"
#include "services/battery_config_store.h"
#include "services/firmware_uploader.h"
#include "services/network_check.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/title_bar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoroCore>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace ostreva {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("upgradeDivider"));
    return line;
}

QLabel* label(const QString& text, QWidget* parent, const QString& name = {}) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText); // addresses and the module's reply line
    if (!name.isEmpty())
        l->setObjectName(name);
    return l;
}

// Without a default branch the compiler can warn when a phase is added and not handled here; a
// value outside the enumeration gives an empty text.
QString phaseText(UpgradePhase phase) {
    switch (phase) {
    case UpgradePhase::downloading:
        return QStringLiteral("Downloading…");
    case UpgradePhase::connecting:
        return QStringLiteral("Connecting…");
    case UpgradePhase::sending:
        return QStringLiteral("Sending…");
    case UpgradePhase::waitingForModule:
        return QStringLiteral("Waiting for the module…");
    }
    return {};
}

} // namespace

UpgradePage::UpgradePage(UiContext& ctx, UpgradeRequest request, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_request(std::move(request)), m_uploader(ctx.app.makeFirmwareUploader()),
      m_network(ctx.app.makeNetworkCheck()), m_localIp(m_request.deviceIp) {
    setObjectName(QStringLiteral("upgradePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleBar = new TitleBar(QStringLiteral("Upgrade Firmware"), this);
    titleBar->setBack([this] { m_ctx.nav.pop(); });
    layout->addWidget(titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("upgradeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const ReadableColumn column = makeReadableColumn(QStringLiteral("upgradeContent"));
    buildBody(column.layout->parentWidget());
    scroll->setWidget(column.holder);
    layout->addWidget(scroll, 1);

    redraw();
    refreshColors();
    _init();
}

// Defined here because the header only declares the uploader and network check classes, and their
// unique pointers need the complete types to delete them.
UpgradePage::~UpgradePage() = default;

void UpgradePage::buildBody(QWidget* content) {
    auto* v = qobject_cast<QVBoxLayout*>(content->layout());
    v->setSpacing(10);

    // 1. The battery: fixed by the caller, still loading, or picked here.
    m_battery = new QStackedWidget(content);
    m_battery->setObjectName(QStringLiteral("upgradeBattery"));
    auto* locked = new QWidget(m_battery);
    auto* lv = new QVBoxLayout(locked);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(label(QStringLiteral("Upgrading device:"), locked));
    m_lockedCode = label(m_request.uniqueCode, locked, QStringLiteral("upgradeDeviceCode"));
    QFont bold = m_lockedCode->font();
    bold.setBold(true);
    m_lockedCode->setFont(bold);
    lv->addWidget(m_lockedCode);
    m_battery->addWidget(locked);
    auto* spinnerBox = new QWidget(m_battery);
    auto* sv = new QVBoxLayout(spinnerBox);
    sv->addWidget(new BusySpinner(32, false, spinnerBox), 0, Qt::AlignCenter);
    m_battery->addWidget(spinnerBox);
    auto* picker = new QWidget(m_battery);
    auto* pv = new QVBoxLayout(picker);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->addWidget(label(QStringLiteral("Select Battery:"), picker));
    m_batteryList = new QComboBox(picker);
    m_batteryList->setObjectName(QStringLiteral("upgradeBatteryList"));
    m_batteryList->setMinimumHeight(36);
    pv->addWidget(m_batteryList);
    connect(m_batteryList, &QComboBox::activated, this,
            [this](int index) { _selectBattery(m_batteryList->itemData(index).toString()); });
    m_battery->addWidget(picker);
    v->addWidget(m_battery);
    m_divider = divider(content);
    v->addWidget(m_divider);

    // 2. The new firmware.
    v->addWidget(label(QStringLiteral("New firmware available:"), content));
    m_version = label(QStringLiteral("Version ") + m_request.firmwareVersion, content,
                      QStringLiteral("upgradeVersion"));
    m_version->setFont(bold);
    v->addWidget(m_version);

    // 3. The addresses the server reported.
    m_localIpLabel = label(QString(), content, QStringLiteral("upgradeLocalIp"));
    m_publicIpLabel = label(QString(), content, QStringLiteral("upgradePublicIp"));
    m_noIpsLabel = label(QStringLiteral("IPs will appear once the device responds."), content,
                         QStringLiteral("upgradeNoIps"));
    m_localIpLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_publicIpLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_subtle << m_localIpLabel << m_publicIpLabel << m_noIpsLabel;
    v->addWidget(m_localIpLabel);
    v->addWidget(m_publicIpLabel);
    v->addWidget(m_noIpsLabel);

    // 4. The method.
    v->addWidget(label(QStringLiteral("Choose Method:"), content));
    m_localRadio = new QRadioButton(QStringLiteral("Local (same Wi-Fi) — ") + m_request.deviceIp, content);
    m_localRadio->setObjectName(QStringLiteral("upgradeLocalMode"));
    m_remoteRadio = new QRadioButton(QStringLiteral("Remote (DNS/public IP)"), content);
    m_remoteRadio->setObjectName(QStringLiteral("upgradeRemoteMode"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_localRadio);
    group->addButton(m_remoteRadio);
    m_localRadio->setChecked(true);
    connect(m_localRadio, &QRadioButton::clicked, this, [this] { _setMode(UpgradeMode::local); });
    connect(m_remoteRadio, &QRadioButton::clicked, this, [this] { _setMode(UpgradeMode::remote); });
    v->addWidget(m_localRadio);
    v->addWidget(m_remoteRadio);

    // 5. and 6. The address, and for remote the port-forwarding note.
    m_addressLabel = label(QStringLiteral("Local IP"), content);
    v->addWidget(m_addressLabel);
    m_address = new QLineEdit(m_request.deviceIp, content);
    m_address->setObjectName(QStringLiteral("upgradeAddress"));
    m_address->setMinimumHeight(36);
    m_addressLabel->setBuddy(m_address);
    v->addWidget(m_address);
    m_remoteNote = label(QString(), content, QStringLiteral("upgradeRemoteNote"));
    m_remoteNote->setAlignment(Qt::AlignJustify);
    m_subtle << m_remoteNote;
    v->addWidget(m_remoteNote);

    // 7. The port.
    auto* portLabel = label(QStringLiteral("Port (default 7000)"), content);
    v->addWidget(portLabel);
    m_port = new QLineEdit(QStringLiteral("7000"), content);
    m_port->setObjectName(QStringLiteral("upgradePort"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setMinimumHeight(36);
    portLabel->setBuddy(m_port);
    v->addWidget(m_port);

    // 8. The warning.
    m_warning = label(
        QStringLiteral(
            "⚠️ Keep this screen OPEN and CONNECTED — do NOT close the app, lock the device, shut "
            "down the PC, or lose Wi-Fi until the progress bar reaches 100 %."),
        content, QStringLiteral("upgradeWarning"));
    v->addWidget(m_warning);

    // 9. Progress, while busy.
    m_progressBox = new QWidget(content);
    m_progressBox->setObjectName(QStringLiteral("upgradeProgressBox"));
    auto* prv = new QVBoxLayout(m_progressBox);
    prv->setContentsMargins(0, 0, 0, 0);
    m_progressBar = new QProgressBar(m_progressBox);
    m_progressBar->setObjectName(QStringLiteral("upgradeProgress"));
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(8);
    prv->addWidget(m_progressBar);
    m_progressLabel = label(QString(), m_progressBox, QStringLiteral("upgradeProgressText"));
    prv->addWidget(m_progressLabel);
    v->addWidget(m_progressBox);

    // 10. The green button.
    m_start = new QPushButton(QStringLiteral("Start Upgrade"), content);
    m_start->setObjectName(QStringLiteral("startUpgradeButton"));
    m_start->setMinimumHeight(44);
    m_start->setCursor(Qt::PointingHandCursor);
    connect(m_start, &QPushButton::clicked, this, [this] { _onStartPressed(); });
    v->addWidget(m_start);
    v->addStretch(1);
}

QString UpgradePage::addressText() const {
    return m_address->text();
}

// The configurations come first because loading them sets the selected code. If the caller gave no
// code and the list is empty, no address lookup is made.
QCoro::Task<> UpgradePage::_init() {
    QPointer<UpgradePage> self(this);
    co_await _loadConfigs();
    if (!self || !m_selectedCode)
        co_return;
    co_await _fetchDeviceIps(*m_selectedCode);
}

QCoro::Task<> UpgradePage::_loadConfigs() {
    // The stored list is local: read at once, each entry's code and name taken leniently.
    // No conditional expression with temporaries here: GCC 12 destroys those twice in a coroutine.
    const auto stored = m_ctx.app.configStore().readConfigs();
    // Cleared before the error check, so a failed read leaves an empty list and not the entries of
    // an earlier load.
    m_configs.clear();
    if (stored.error.isEmpty())
        m_configs = upgraderules::configsFromJson(stored.decoded);
    // The caller's code wins even if the stored list lacks it; otherwise the first entry is taken.
    // With neither, the selection stays as it was, which is unset on the first load.
    if (!m_request.uniqueCode.isEmpty())
        m_selectedCode = m_request.uniqueCode;
    else if (!m_configs.isEmpty())
        m_selectedCode = m_configs.first().first;
    // Must be cleared before redraw, which would otherwise keep showing the spinner page.
    m_loading = false;
    redraw();
    emit configsLoaded();
    co_return;
}

// The code is taken by value because the coroutine outlives the call, and a reference could dangle
// after the wait.
QCoro::Task<> UpgradePage::_fetchDeviceIps(QString code) {
    QPointer<UpgradePage> self(this);
    // Numbers this lookup. If battery A starts lookup 1 and battery B starts lookup 2 before A's
    // reply, the reply to 1 finds the counter at 2 and is dropped, whichever reply arrives first.
    const quint64 seq = ++m_lookupsStarted;
    // Named first: a braced temporary inside a co_await expression is destroyed twice by GCC 12.
    const upgraderules::DeviceIps known{m_localIp, m_ipAddress};
    const NetworkCheck::DeviceIps result = co_await m_network->deviceIps(code, known, this);
    // The page pointer is tested first, since no member may be read once the page is gone. An
    // abandoned lookup leaves the addresses and the field as they were and emits no signal.
    if (!self || result.abandoned)
        co_return;
    if (seq != m_lookupsStarted)
        co_return; // a newer lookup (another battery) decides
    m_localIp = result.ips.localIp;
    m_ipAddress = result.ips.ipAddress;
    // A message does not end the handling: the addresses in the result are applied either way.
    if (!result.message.isEmpty())
        _snack(result.message);
    // Replaces whatever is in the field, including text typed while the lookup was running.
    m_address->setText(_pickIp(m_mode));
    redraw();
    emit deviceIpsFetched();
}

// The address field is refilled through this one function after a lookup, a change of method or a
// change of battery, so the same rule in upgraderules applies to the three cases.
QString UpgradePage::_pickIp(UpgradeMode mode) const {
    return upgraderules::_pickIp(mode, m_localIp, m_ipAddress, m_request.deviceIp);
}

void UpgradePage::_snack(const QString& text) {
    m_lastMessage = text;
    qCInfo(lcUpdate).noquote() << QStringLiteral("UpgradePage: ") + text;
    showSnackBar(this, text, snackMs);
}

// Switching the method discards a hand-typed address in favour of the one picked for the new
// method.
void UpgradePage::_setMode(UpgradeMode mode) {
    m_mode = mode;
    m_address->setText(_pickIp(mode));
    redraw();
}

void UpgradePage::_selectBattery(const QString& code) {
    // Picking the current battery again keeps the addresses already found and starts no new
    // lookup; during an upgrade the selection is frozen.
    if (m_busy || (m_selectedCode && *m_selectedCode == code))
        return;
    m_selectedCode = code;
    // Another module: the addresses of the one before must not be offered for it.
    m_localIp = m_request.deviceIp;
    m_ipAddress.clear();
    m_address->setText(_pickIp(m_mode));
    redraw();
    // Started after the reset because the lookup copies both addresses as the known ones when it
    // begins. It also raises the counter, which outdates a lookup still pending for the previous
    // battery.
    _fetchDeviceIps(code);
}

// Spaces around the host are dropped, so a field of blanks counts as empty. The host is checked
// first, so if both fields are wrong the user sees the message about the host.
void UpgradePage::_onStartPressed() {
    const QString host = m_address->text().trimmed();
    const std::optional<quint16> port = upgraderules::portFromText(m_port->text());
    if (host.isEmpty()) {
        _snack(QStringLiteral("Enter a valid host/IP"));
        return;
    }
    if (!port) {
        _snack(QStringLiteral("Enter a valid port (1–65535)"));
        return;
    }
    _startUpgrade(host, *port);
}

QCoro::Task<> UpgradePage::_startUpgrade(QString host, quint16 port) {
    if (m_busy)
        co_return;
    if (!m_selectedCode) {
        _snack(QStringLiteral("Select a battery first"));
        co_return;
    }
    QPointer<UpgradePage> self(this);
    m_busy = true;
    m_progress = 0;
    m_status = QStringLiteral("Downloading…");
    redraw();

    FirmwareUploader::Callbacks callbacks;
    callbacks.progress = [self](double percent) {
        if (!self)
            return;
        self->m_progress = percent;
        self->redraw();
    };
    callbacks.phase = [self](UpgradePhase phase) {
        if (self)
            self->onPhase(phase);
    };
    qCInfo(lcUpdate).noquote() << QStringLiteral("UpgradePage: upgrading ") + *m_selectedCode +
                                      QStringLiteral(" at ") + host + QLatin1Char(':') +
                                      QString::number(port);
    const UpgradeOutcome outcome =
        co_await m_uploader->upgrade(m_request.firmwareFile, host, port, callbacks, this);
    if (!self)
        co_return; // closed meanwhile: nothing to show
    if (!outcome.message.isEmpty())
        _snack(outcome.message);
    m_busy = false;
    redraw();
    emit upgradeFinished();
}

// Changes the text alone: the percentage of the previous phase stays until the next progress
// report.
void UpgradePage::onPhase(UpgradePhase phase) {
    m_status = phaseText(phase);
    redraw();
}

void UpgradePage::redraw() {
    const bool given = !m_request.uniqueCode.isEmpty();
    if (given) {
        m_battery->setCurrentIndex(0);
    } else if (m_loading) {
        m_battery->setCurrentIndex(1);
    } else {
        m_battery->setCurrentIndex(2);
        m_batteryList->blockSignals(true);
        m_batteryList->clear();
        for (const auto& [code, name] : m_configs)
            m_batteryList->addItem(name.isEmpty() ? code : name, code);
        const int selected = m_selectedCode ? m_batteryList->findData(*m_selectedCode) : -1;
        m_batteryList->setCurrentIndex(selected);
        m_batteryList->blockSignals(false);
        m_batteryList->setEnabled(!m_busy);
    }

    m_localIpLabel->setText(QStringLiteral("Local IP:   ") + m_localIp);
    m_localIpLabel->setVisible(!m_localIp.isEmpty());
    m_publicIpLabel->setText(QStringLiteral("Public IP:  ") + m_ipAddress);
    m_publicIpLabel->setVisible(!m_ipAddress.isEmpty());
    m_noIpsLabel->setVisible(m_localIp.isEmpty() && m_ipAddress.isEmpty());

    const bool remote = m_mode == UpgradeMode::remote;
    m_localRadio->setChecked(!remote);
    m_remoteRadio->setChecked(remote);
    m_addressLabel->setText(remote ? QStringLiteral("Host or IP") : QStringLiteral("Local IP"));
    m_address->setAccessibleName(m_addressLabel->text());
    m_remoteNote->setText(
        QStringLiteral("⚠️ To enable remote firmware upgrades, forward external port 7000 to ") +
        m_localIp +
        QStringLiteral(":7000. For each additional module, forward a different external port (for "
                       "example, 8000, 9000) to that module’s local IP on port 7000."));
    m_remoteNote->setVisible(remote);
    for (QWidget* w : {static_cast<QWidget*>(m_localRadio), static_cast<QWidget*>(m_remoteRadio),
                       static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_port)})
        w->setEnabled(!m_busy);

    m_progressBox->setVisible(m_busy);
    m_progressBar->setValue(int(std::lround(m_progress * 10)));
    m_progressLabel->setText(m_status + QLatin1Char(' ') + QString::number(m_progress, 'f', 0) +
                             QLatin1Char('%'));

    m_start->setText(m_busy ? QStringLiteral("Updating…") : QStringLiteral("Start Upgrade"));
    m_start->setEnabled(!m_busy);
}

void UpgradePage::refreshColors() {
    const ThemeColors c = themeColorsFor(this);
    m_divider->setStyleSheet(QStringLiteral("color: %1;").arg(c.divider.name()));
    for (QLabel* l : m_subtle)
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_warning->setStyleSheet(QStringLiteral("QLabel#upgradeWarning { background: %1; border: 1px solid "
                                            "#fb8c00; border-radius: 8px; padding: 10px; color: %2; }")
                                 .arg(c.dark ? QStringLiteral("#3d2a12") : QStringLiteral("#fff3e0"),
                                      c.dark ? QStringLiteral("#ffe0b2") : QStringLiteral("#5d3a00")));
    m_start->setStyleSheet(
        QStringLiteral("QPushButton { background: #2e7d32; color: white; border: none; border-radius: 8px; "
                       "padding: 8px 16px; font-weight: 600; }"
                       "QPushButton:disabled { background: %1; color: %2; }"
                       "QPushButton:focus { border: 2px solid %3; }")
            .arg(c.dark ? QStringLiteral("#2f4f31") : QStringLiteral("#a5d6a7"),
                 c.dark ? QStringLiteral("#c8e6c9") : QStringLiteral("#f1f8e9"),
                 c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#1b5e20")));
    m_start->setIcon(icons::update(QColor(Qt::white)));
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 4px; }")
            .arg(c.divider.name(), c.primary.name()));
}

void UpgradePage::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange)
        refreshColors();
    QWidget::changeEvent(e);
}

} // namespace ostreva
