/*
 * Asks and informs through window-modal dialogs that callers await as coroutines, and shows brief
 * messages at the foot of a window. The message boxes built here go through one runner, which logs
 * the dialog and then either takes a queued answer or opens it and waits. The queue and the log
 * are shared by the whole process, so tests must reset them between cases.
 */
#include "ui/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QCoroSignal>
#include <deque>

namespace ostreva {

namespace {
std::deque<int>& answers() {
    static std::deque<int> q;
    return q;
}

// Gives "title: text", such as "Delete: Are you sure?"; a dialog that is no message box and has no
// "dialogText" label leaves the part after the colon empty.
QString describe(QDialog* d) {
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(d))
        text = box->text();
    else if (auto* label = d->findChild<QLabel*>(QStringLiteral("dialogText")))
        text = label->text();
    return d->windowTitle() + QStringLiteral(": ") + text;
}
} // namespace

QStringList& Dialogs::log() {
    static QStringList l;
    return l;
}

void Dialogs::answerNext(int result) { answers().push_back(result); }

void Dialogs::resetForTest() {
    answers().clear();
    log().clear();
}

// Takes over the dialog: it is scheduled for deletion on both paths, so callers must not use it
// after awaiting. Logging comes first so that dialogs answered from the queue are recorded too.
QCoro::Task<int> Dialogs::run(QDialog* dialog) {
    log().append(describe(dialog));
    if (!answers().empty()) {
        const int result = answers().front();
        answers().pop_front();
        dialog->deleteLater();
        co_return result;
    }
    // The dialog can be destroyed along with its parent during the wait, so it is deleted through
    // a guarded pointer.
    QPointer<QDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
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
    if (destructive)
        accept->setStyleSheet(QStringLiteral("color: #d32f2f; font-weight: bold;"));
    // For a destructive question Enter falls on the rejecting button; Escape rejects in either
    // case.
    box->setDefaultButton(destructive ? reject : accept);
    box->setEscapeButton(reject);
    // Lives in the coroutine frame, so the handler's reference stays valid while the box is open.
    bool accepted = false;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&accepted, accept](QAbstractButton* b) { accepted = b == accept; });
    const int result = co_await run(box);
    // A queued answer clicks no button, so it counts as yes only if it equals QDialog::Accepted.
    co_return result == QDialog::Accepted || accepted;
}

QCoro::Task<> Dialogs::inform(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setIcon(QMessageBox::Information);
    box->addButton(QMessageBox::Ok);
    co_await run(box);
}

void showSnackBar(QWidget* anchor, const QString& text, int ms) {
    if (!anchor)
        return;
    QWidget* window = anchor->window();
    auto* old = window->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    if (old)
        old->deleteLater();
    auto* snack = new QLabel(text, window);
    snack->setObjectName(QStringLiteral("snackBar"));
    snack->setWordWrap(true);
    snack->setAttribute(Qt::WA_TransparentForMouseEvents);
    snack->setStyleSheet(QStringLiteral("QLabel#snackBar { background: #323232; color: white; padding: 12px 16px;"
                                        " border-radius: 6px; font-size: 14px; }"));
    const int margin = 16;
    // Leaves 16 on both sides, with a cap of 560 and a floor of 120: a window 400 wide gives 368,
    // one 1000 wide gives 560.
    const int width = qMin(window->width() - 2 * margin, 560);
    snack->setFixedWidth(qMax(width, 120));
    snack->adjustSize();
    snack->move((window->width() - snack->width()) / 2, window->height() - snack->height() - margin);
    snack->show();
    snack->raise();
    // With the label as receiver, the timer does nothing if the label is gone before it fires.
    QTimer::singleShot(ms, snack, &QObject::deleteLater);
}

} // namespace ostreva
