#include "ui/widgets/dialogs.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <functional>
#include <optional>

namespace ostreva {

namespace {
std::deque<int>& answers() {
    static std::deque<int> q;
    return q;
}

// Kept apart from answers(), so a queued path is not used up by a run() that happens to come
// first.
std::deque<QString>& fileAnswers() {
    static std::deque<QString> q;
    return q;
}

// A message box gives its own text, another dialog the label named "dialogText"; with neither, the
// entry is just the title and ": ".
QString describe(QDialog* d) {
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(d))
        text = box->text();
    else if (auto* label = d->findChild<QLabel*>(QStringLiteral("dialogText")))
        text = label->text();
    return d->windowTitle() + QStringLiteral(": ") + text;
}
// Builds a style sheet colour: pure red with alpha 0.1 becomes "rgba(255,0,0,0.1)".
QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Paints the dialog as a rounded panel of the theme: the window itself is frameless and
// transparent, so only the panel shows.
class DialogPanelPainter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            // Without a compositor a transparent window shows black where nothing is painted:
            // the window's own shape is the rounded panel.
            auto* w = static_cast<QWidget*>(watched);
            // The shape follows the size, so it is computed again on each resize; the radius of 16
            // must match the one used for painting below.
            QPainterPath path;
            path.addRoundedRect(QRectF(w->rect()), 16, 16);
            w->setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            const ThemeColors c = themeColorsFor(w);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(c.dark ? QColor(0x3a, 0x3a, 0x3a) : c.divider, 1));
            p.setBrush(c.dark ? QColor(0x24, 0x24, 0x24) : c.surface);
            // A 1 px pen is centred on the outline. Moving the rectangle in by half a pixel keeps
            // the whole border inside: a 300 × 200 dialog is outlined from 0.5 to 299.5 and from
            // 0.5 to 199.5.
            p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        }
        // The event goes on to the dialog, so its own handling runs after the panel is painted and
        // does not get covered by it.
        return false;
    }
};

// Every dialog takes the application's look: a rounded panel, the theme's text and buttons,
// drawn icons instead of the platform's.
void applyDialogTheme(QDialog* dialog) {
    const ThemeColors c = themeColorsFor(dialog);
    const bool visible = dialog->isVisible();
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setProperty("themedDialog", c.dark ? QStringLiteral("dark") : QStringLiteral("light"));
    dialog->installEventFilter(new DialogPanelPainter(dialog));
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // No title bar any more: the title heads the panel, the text follows it. Both go in the
        // one label of the box, which wraps as a whole at the box's width, so a long title wraps
        // instead of being cut at the width its text needs. Titles and texts quote battery names
        // and servers' words: they are escaped, shown as typed.
        if (!box->property("panelText").toBool()) {
            box->setProperty("panelText", true);
            QString html;
            if (!box->windowTitle().isEmpty())
                html += QStringLiteral(
                            "<div style=\"font-size: %1pt; font-weight: 600; white-space: pre-wrap;\">")
                            .arg(designFont(box->font(), 17).pointSizeF()) +
                        box->windowTitle().toHtmlEscaped() + QStringLiteral("</div>");
            if (!box->text().isEmpty())
                html += QStringLiteral("<div style=\"color: %1; margin-top: 8px; white-space: pre-wrap;\">")
                            .arg(c.subtleText.name()) +
                        box->text().toHtmlEscaped() + QStringLiteral("</div>");
            box->setTextFormat(Qt::RichText);
            box->setText(html);
        }
        QIcon icon;
        switch (box->icon()) {
        case QMessageBox::Warning:
        case QMessageBox::Critical:
            icon = icons::warning(c.error);
            break;
        case QMessageBox::Question:
        case QMessageBox::Information:
            icon = icons::info(c.primary);
            break;
        default:
            break;
        }
        if (!icon.isNull())
            box->setIconPixmap(icon.pixmap(40, 40, QIcon::Normal));
    }
    const QString primary = c.primary.name();
    dialog->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }"
                       // The panel's least width; the text itself wraps at the box's width.
                       "QDialogButtonBox { min-width: 300px; }"
                       "QPushButton { color: %3; background: transparent; border: none; border-radius: 18px;"
                       " padding: 8px 18px; min-width: 64px; min-height: 20px; font-weight: 600; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:pressed { background: %5; }"
                       "QPushButton#dialogAccept, QPushButton#selectionSave { background: %3; color: %6; }"
                       "QPushButton#dialogAccept:hover, QPushButton#selectionSave:hover { background: %7; }"
                       "QPushButton#dialogAccept[destructive=\"true\"] { background: %8; color: #ffffff; }"
                       "QPushButton:disabled { color: %2; background: transparent; }"
                       "QCheckBox, QRadioButton { color: %1; }")
            .arg(c.text.name(), c.subtleText.name(), primary, rgba(c.primary, 0.10), rgba(c.primary, 0.18),
                 c.dark ? QStringLiteral("#0d1b2a") : QStringLiteral("#ffffff"),
                 c.primary.lighter(112).name(), c.error.name()));
    if (visible)
        dialog->show();
}

// Waits for the dialog's answer, or for the dialog to go away without one (its parent closed):
// then the awaiting coroutine goes on with Dialogs::NoAnswer instead of waiting for ever.
struct DialogOutcome {
    QDialog* dialog; // alive when awaited
    std::optional<int> result;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        finished = QObject::connect(dialog, &QDialog::finished, dialog, [this, handle](int r) {
            disconnectAll();
            result = r;
            handle.resume();
        });
        destroyed = QObject::connect(dialog, &QObject::destroyed, qApp, [this, handle] {
            disconnectAll();
            // Not from inside the destructor of the dialog's parent.
            QMetaObject::invokeMethod(
                qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    int await_resume() const { return result.value_or(Dialogs::NoAnswer); }
    void disconnectAll() {
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
    }
};
} // namespace

QStringList& Dialogs::log() {
    static QStringList l;
    return l;
}

void Dialogs::answerNext(int result) {
    answers().push_back(result);
}

void Dialogs::answerNextFileName(const QString& path) {
    fileAnswers().push_back(path);
}

// Clears all three lists, so an answer left over from one test cannot answer a dialog of the next.
void Dialogs::resetForTest() {
    answers().clear();
    fileAnswers().clear();
    log().clear();
}

QCoro::Task<int> Dialogs::run(QDialog* dialog) {
    // Logged before theming, because applyDialogTheme() moves the title of a message box into its
    // text and the entry would then carry the title twice.
    log().append(describe(dialog));
    // One queued answer serves one call, oldest first. The dialog is never opened, but it is still
    // deleted, so the caller gives up ownership on this path too.
    if (!answers().empty()) {
        const int result = answers().front();
        answers().pop_front();
        dialog->deleteLater();
        co_return result;
    }
    // The dialog may be destroyed while the coroutine waits; the guard is then null and there is
    // nothing left to delete.
    QPointer<QDialog> guard(dialog);
    applyDialogTheme(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // A named awaiter: a temporary one in the co_await expression is destroyed twice by some
    // compilers.
    DialogOutcome outcome{dialog, {}, {}, {}};
    const int result = co_await outcome;
    // deleteLater() rather than delete: the coroutine may be running inside a signal of this very
    // dialog.
    if (guard)
        guard->deleteLater();
    co_return result;
}

QCoro::Task<bool> Dialogs::confirm(QWidget* parent, const QString& title, const QString& text,
                                   const QString& acceptText, const QString& rejectText, bool destructive) {
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
    QPushButton* reject = box->addButton(rejectText, QMessageBox::RejectRole);
    QPushButton* accept = box->addButton(acceptText, QMessageBox::AcceptRole);
    accept->setObjectName(QStringLiteral("dialogAccept"));
    reject->setObjectName(QStringLiteral("dialogReject"));
    accept->setProperty("destructive", destructive);
    // Enter takes the default button, so a destructive question defaults to the rejecting one.
    // Escape rejects in both cases.
    box->setDefaultButton(destructive ? reject : accept);
    box->setEscapeButton(reject);
    bool accepted = false;
    // Buttons added with a role do not give a result code that can be compared with
    // QDialog::Accepted, so the click itself is recorded. The captured flag lives in the
    // coroutine's frame, which stays in place while run() is awaited.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&accepted, accept](QAbstractButton* b) { accepted = b == accept; });
    const int result = co_await run(box);
    // The first test serves queued answers, where no button is clicked:
    // answerNext(QDialog::Accepted) gives true. The flag serves real clicks. NoAnswer is -1 and
    // leaves the flag false, so a box destroyed unanswered counts as rejected.
    co_return result == QDialog::Accepted || accepted;
}

QCoro::Task<> Dialogs::inform(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(QMessageBox::Information);
    box->addButton(QMessageBox::Ok);
    // The result is dropped, so the caller goes on in the same way whether the message was
    // confirmed or its parent went away.
    co_await run(box);
}

namespace {
// The platform's own file dialog, opened window-modal and not restyled as a panel: the chosen
// file, or an empty text. A name given by answerNextFileName() is taken instead of asking.
QCoro::Task<QString> askFileName(QWidget* parent, QString title, QString path, QString filter, bool save) {
    Dialogs::log().append(title + QStringLiteral(": ") + path);
    if (!fileAnswers().empty()) {
        const QString answer = fileAnswers().front();
        fileAnswers().pop_front();
        co_return answer;
    }
    auto* dialog = new QFileDialog(parent, title, path, filter);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDefaultSuffix(QFileInfo(path).suffix());
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QFileDialog> guard(dialog);
    QPointer<QWidget> owner(parent);
    dialog->open();
    DialogOutcome outcome{dialog, {}, {}, {}};
    const int result = co_await outcome;
    // The keyboard goes back to the window the dialog stood over: without a window manager
    // nothing hands it back, and Esc or Tab would reach no screen.
    if (owner && owner->window()->isVisible())
        owner->window()->activateWindow();
    QString chosen;
    if (guard) {
        if (result == QDialog::Accepted && !guard->selectedFiles().isEmpty())
            chosen = guard->selectedFiles().constFirst();
        guard->deleteLater();
    }
    co_return chosen;
}
} // namespace

QCoro::Task<QString> Dialogs::saveFileName(QWidget* parent, const QString& title,
                                           const QString& suggestedPath, const QString& filter) {
    co_return co_await askFileName(parent, title, suggestedPath, filter, true);
}

QCoro::Task<QString> Dialogs::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                           const QString& filter) {
    co_return co_await askFileName(parent, title, folder, filter, false);
}

namespace {
// Places a message again whenever the window it stands in is resized.
class SnackFollower : public QObject {
public:
    SnackFollower(QWidget* window, std::function<void()> place, QObject* parent)
        : QObject(parent), m_place(std::move(place)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            m_place();
        return false;
    }

private:
    std::function<void()> m_place;
};
} // namespace

void showSnackBar(QWidget* anchor, const QString& text, int ms) {
    showSnackBar(anchor, text, SnackTone::Notice, ms);
}

QString shownSnackBarText(const QWidget* anchor) {
    if (!anchor)
        return {};
    // The newest one: the message it replaced may still wait for its deletion.
    const auto snacks =
        anchor->window()->findChildren<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    return snacks.isEmpty() ? QString() : snacks.last()->text();
}

void showSnackBar(QWidget* anchor, const QString& text, SnackTone tone, int ms) {
    if (!anchor)
        return;
    QWidget* window = anchor->window();
    auto* old = window->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (old)
        old->deleteLater();
    auto* snack = new QLabel(text, window);
    snack->setObjectName(QStringLiteral("snackBar"));
    // Messages quote servers, modules and files: shown as typed, never as formatting.
    snack->setTextFormat(Qt::PlainText);
    snack->setWordWrap(true);
    snack->setAttribute(Qt::WA_TransparentForMouseEvents);
    snack->setFont(designFont(snack->font(), 14));
    snack->setStyleSheet(
        QStringLiteral("QLabel#snackBar { background: %1; color: white; padding: 12px 16px;"
                       " border-radius: 6px; }")
            .arg(tone == SnackTone::Error ? QStringLiteral("#d32f2f") : QStringLiteral("#323232")));
    const QPointer<QLabel> guard(snack);
    auto place = [guard, window] {
        if (!guard)
            return;
        const int margin = 16;
        guard->setFixedWidth(qMax(qMin(window->width() - 2 * margin, 560), 120));
        guard->adjustSize();
        // Above a bar along the bottom of the screen (an object named "...BottomBar"), not over it.
        int bottom = window->height();
        for (QWidget* bar : window->findChildren<QWidget*>()) {
            if (bar == guard || !bar->objectName().endsWith(QLatin1String("BottomBar")) || !bar->isVisible())
                continue;
            const int top = bar->mapTo(window, QPoint(0, 0)).y();
            if (top + bar->height() >= window->height() - 1)
                bottom = std::min(bottom, top);
        }
        guard->move((window->width() - guard->width()) / 2, bottom - guard->height() - margin);
    };
    place();
    // The message outlives the screen that showed it (a screen that closes with a message): it
    // moves when another screen comes to the top or the window is resized.
    for (auto* stack : window->findChildren<QStackedWidget*>())
        QObject::connect(stack, &QStackedWidget::currentChanged, snack,
                         [snack, place] { QTimer::singleShot(0, snack, place); });
    new SnackFollower(window, place, snack);
    snack->show();
    snack->raise();
    QTimer::singleShot(ms, snack, &QObject::deleteLater);
}

} // namespace ostreva
