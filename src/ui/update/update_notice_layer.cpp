/*
 * Turns the updater's signals into cards on the window, with m_entry pointing at the one in place.
 * An available update leads to the notice; its Update button removes it and starts the download,
 * whose signals then bring the progress card and the installing card. setEntry swaps cards, and
 * place computes the position from the window size and m_offset, which is above zero only during
 * the slide. Failures are written into the card already shown instead of a new one.
 */
#include "ui/update/update_notice_layer.h"

#include "core/log.h"
#include "services/pc_updater.h"
#include "ui/update/changelog_dialog.h"
#include "ui/update/installing_card.h"
#include "ui/update/progress_card.h"
#include "ui/update/update_card.h"

#include <QCoroSignal>
#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace ostreva {

UpdateNoticeLayer::UpdateNoticeLayer(QWidget* window, PCUpdater& updater)
    : QObject(window), m_window(window), m_updater(updater) {
    setObjectName(QStringLiteral("updateNoticeLayer"));
    window->installEventFilter(this);

    // The task is not awaited: it runs at once up to its first co_await and finishes later from
    // the event loop.
    connect(&m_updater, &PCUpdater::updateAvailable, this,
            [this](const QString& version, const QString& notes) { _showToast(m_context, version, notes); });
    connect(&m_updater, &PCUpdater::downloadStarted, this, [this] {
        auto* card = new ProgressCard(m_window);
        setEntry(card);
    });
    connect(&m_updater, &PCUpdater::progressChanged, this, [this](double progress) {
        // The cast gives null when another card or none is in place, so a late report is dropped.
        if (auto* card = qobject_cast<ProgressCard*>(m_entry.data()))
            card->setProgress(progress);
    });
    connect(&m_updater, &PCUpdater::downloadFinished, this,
            [this] { setEntry(new InstallingCard(m_window)); });
    // A failed download or hand-over leaves its card where it is, saying why, until it is closed.
    connect(&m_updater, &PCUpdater::downloadFailed, this, [this](const QString& error) {
        if (auto* card = qobject_cast<ProgressCard*>(m_entry.data()))
            showFailure(card, QStringLiteral("Download error: ") + error);
    });
    // The installing card after a refused hand-over, the progress card when what arrived is no
    // installer.
    connect(&m_updater, &PCUpdater::installFailed, this, [this](const QString& error) {
        // An update notice that happens to be in place is left alone.
        auto* card = qobject_cast<GlassContainer*>(m_entry.data());
        if (qobject_cast<InstallingCard*>(card) || qobject_cast<ProgressCard*>(card))
            showFailure(card, QStringLiteral("Install error: ") + error);
    });
}

UpdateNoticeLayer::~UpdateNoticeLayer() = default;

UpdateNoticeLayer* UpdateNoticeLayer::of(const QWidget* w) {
    if (!w)
        return nullptr;
    // The layer is a direct child of its window, so deeper widgets need not be searched.
    return w->window()->findChild<UpdateNoticeLayer*>(QString(), Qt::FindDirectChildrenOnly);
}

void UpdateNoticeLayer::startCheck(QWidget* homeScreen) {
    // Set before the check starts, because the updateAvailable handler reads it.
    m_context = homeScreen;
    m_updater.checkForUpdate();
}

// The arguments are taken by value: after the wait the references handed over by the signal may no
// longer be valid.
QCoro::Task<> UpdateNoticeLayer::_showToast(QPointer<QWidget> context, QString version,
                                            QString releaseNotes) {
    QPointer self(this);
    if (!of(context)) {
        // The screen that asked is gone (the single-battery jump replaces the home screen):
        // try again a little later from the window itself.
        QTimer timer;
        timer.setSingleShot(true);
        auto fired = qCoro(&timer, &QTimer::timeout);
        timer.start(retryDelay);
        co_await std::move(fired);
        // Layer and window may both be destroyed during the wait. self is tested first, since
        // m_window is itself a member of the layer.
        if (!self || !m_window) {
            qCWarning(lcUpdate).noquote()
                << QStringLiteral("[Updater] ❌ No valid context available, giving up.");
            co_return;
        }
        context = m_window;
    }
    UpdateNoticeLayer* layer = of(context);
    if (!layer) {
        qCWarning(lcUpdate).noquote() << QStringLiteral("[Updater] ❌ No valid context available, giving up.");
        co_return;
    }
    auto* card = new UpdateCard(version, layer->m_window);
    connect(card, &UpdateCard::updateClicked, layer, &UpdateNoticeLayer::onUpdate);
    connect(card, &UpdateCard::downloadClicked, layer, &UpdateNoticeLayer::onDownload);
    connect(card, &UpdateCard::changelogClicked, layer,
            [layer, version, releaseNotes] { layer->_showChangelogPopup(version, releaseNotes); });
    connect(card, &UpdateCard::cancelClicked, layer, &UpdateNoticeLayer::_removeToast);
    layer->setEntry(card);

    // Slides in from the right: offset 300 × t, t from 1 to 0 on an ease-out-quint curve.
    if (slideMs > 0) {
        // A child of the card, so the animation cannot outlive what it moves.
        auto* slide = new QVariantAnimation(card);
        slide->setStartValue(double(slideDistance));
        slide->setEndValue(0.0);
        slide->setDuration(slideMs);
        slide->setEasingCurve(QEasingCurve::OutQuint);
        connect(slide, &QVariantAnimation::valueChanged, layer, [layer](const QVariant& v) {
            layer->m_offset = qRound(v.toDouble());
            layer->place();
        });
        // setEntry has just placed the card at offset 0; this moves it to the start of the slide
        // before the event loop can paint it at its resting place.
        layer->m_offset = slideDistance;
        layer->m_slide = slide;
        layer->place();
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void UpdateNoticeLayer::_removeToast() {
    if (m_entry) {
        m_entry->hide();
        // Deferred, because this often runs inside a click signal of a button on this very card.
        m_entry->deleteLater();
    }
    m_entry = nullptr;
    m_offset = 0;
}

void UpdateNoticeLayer::_showChangelogPopup(const QString& version, const QString& releaseNotes) {
    if (!m_window)
        return;
    auto* dialog = new ChangelogDialog(version, releaseNotes, m_window);
    dialog->show();
}

void UpdateNoticeLayer::onUpdate() {
    if (m_updater.isDownloading())
        return;
    // Removed before the download starts: a progress card put up during downloadAndInstall would
    // otherwise be the one taken away.
    _removeToast();
    if (!m_window) {
        qCWarning(lcUpdate).noquote()
            << QStringLiteral("[Updater] ❌ Cannot show download progress - no overlay available");
        return;
    }
    m_updater.downloadAndInstall();
}

void UpdateNoticeLayer::onDownload() {
    m_updater.openInstallerInBrowser();
    _removeToast();
}

void UpdateNoticeLayer::showFailure(GlassContainer* card, const QString& text) {
    // Unique, so a second failure on the same card does not connect Close twice.
    connect(card, &GlassContainer::closeClicked, this, &UpdateNoticeLayer::_removeToast,
            Qt::UniqueConnection);
    card->showError(text);
    // The error text and Close make the card taller, so it is resized and then moved up to keep
    // its bottom inset.
    card->adjustSize();
    place();
}

void UpdateNoticeLayer::setEntry(QWidget* card) {
    if (m_entry && m_entry != card) {
        m_entry->hide();
        m_entry->deleteLater();
    }
    m_entry = card;
    m_offset = 0;
    card->setFocusPolicy(Qt::NoFocus);
    card->adjustSize();
    place();
    card->show();
    card->raise();
}

// Only the height follows the content; the width is kept. In a 1280 by 800 window a card of 480 by
// 150 rests at x = 1280 - 20 - 480 = 780 and y = 800 - 60 - 150 = 590; at the start of the slide,
// with offset 300, x is 1080.
void UpdateNoticeLayer::place() {
    if (!m_entry || !m_window)
        return;
    const QSize size = m_entry->sizeHint().expandedTo(m_entry->minimumSize());
    m_entry->resize(m_entry->width(), size.height());
    const int x = m_window->width() - rightInset - m_entry->width() + m_offset;
    const int y = m_window->height() - bottomInset - m_entry->height();
    m_entry->move(x, y);
}

bool UpdateNoticeLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    // Whatever the window raises later (another screen, a fade), the notice stays on top.
    if (watched == m_window && event->type() == QEvent::ChildAdded && m_entry)
        QTimer::singleShot(0, m_entry.data(), [e = m_entry] {
            if (e)
                e->raise();
        });
    return QObject::eventFilter(watched, event);
}

} // namespace ostreva
