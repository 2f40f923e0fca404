#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace ostreva {

// The one way screens show modal dialogs, without nested event loops: the dialog is opened
// window-modal and its result is awaited. Tests answer dialogs in advance through the seam
// below, or find the open dialog (QApplication::activeModalWidget()) and click it.
class Dialogs {
public:
    // The result of a dialog that was destroyed before it was answered (its parent went away).
    static constexpr int NoAnswer = -1;

    // Shows the dialog in the application's theme and completes with its result code, or with
    // NoAnswer when the dialog is destroyed unanswered; the dialog is deleted afterwards.
    static QCoro::Task<int> run(QDialog* dialog);
    // A question with an accepting and a rejecting button; true when accepted.
    static QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& text,
                                     const QString& acceptText, const QString& rejectText,
                                     bool destructive = false);
    // A message with one "OK" button.
    static QCoro::Task<> inform(QWidget* parent, const QString& title, const QString& text);

    // The platform's save-file dialog; completes with the chosen path, or an empty text when
    // cancelled. `suggestedPath` is the folder and file name offered first.
    static QCoro::Task<QString> saveFileName(QWidget* parent, const QString& title,
                                             const QString& suggestedPath, const QString& filter);

    // The platform's open-file dialog for an existing file; completes with its path, or an empty
    // text when cancelled.
    static QCoro::Task<QString> openFileName(QWidget* parent, const QString& title, const QString& folder,
                                             const QString& filter);

    // --- test seam ---
    // The next saveFileName() or openFileName() shows nothing and completes with this path (empty:
    // cancelled).
    static void answerNextFileName(const QString& path);
    // The next dialog run() is asked to show is not shown: it completes with this result.
    static void answerNext(int result);
    // Titles and texts of the dialogs shown or answered so far ("title: text").
    static QStringList& log();
    static void resetForTest();
};

// How a transient message looks: dark grey, or red for a failure the user should not miss.
enum class SnackTone { Notice, Error };
// How long a transient message stays.
inline constexpr int snackBarMs = 4000;

// A transient message at the bottom of the window that holds `anchor`, above a bar shown along
// the window's bottom edge (an object named "...BottomBar"), gone after `ms`.
// A new message replaces the one shown.
void showSnackBar(QWidget* anchor, const QString& text, int ms = snackBarMs);
void showSnackBar(QWidget* anchor, const QString& text, SnackTone tone, int ms = snackBarMs);
// The text of the transient message shown in the window that holds `anchor`, empty when none.
QString shownSnackBarText(const QWidget* anchor);

} // namespace ostreva
