#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

// The rules of the desktop self-update that need no I/O: the release manifest, the version
// comparison, the release notes handed to the changelog and the texts the notice cards show.
namespace ostreva::desktopupdate {

// The outcome of comparing two versions. `error` is set when they cannot be compared (a version
// with fewer than three dotted parts); `newer` is then false.
struct VersionComparison {
    bool newer = false;
    QString error;
};

// Whether `latest` is a newer release than `current`: both split at ".", each part its whole
// number (0 when it does not read as one), parts 1 to 3 compared in turn; the first that differs
// decides. Parts after the third are ignored.
VersionComparison _isNewer(const QString& latest, const QString& current);

// How much of the manifest's text is ever shown. A version is a few dotted numbers: a longer
// text is no version, and the manifest that names it is refused. Of each list of notes the
// changelog shows the first maxShownNotes, each cut to maxNoteChars, and says that the rest was
// cut; the check keeps one note more than that, so the changelog knows there was more.
constexpr int maxVersionChars = 32;
constexpr int maxShownNotes = 100;
constexpr int maxNoteChars = 300;
// The line that ends a list of notes that was cut.
QString notesCutLine();

// The desktop application manifest as the check reads it.
struct DesktopManifest {
    QString version;          // "version" as text, trimmed; empty when absent
    QStringList newFeatures;  // "new_features"; empty when absent; cut as above
    QStringList improvements; // "improvements"; empty when absent; cut as above
    QString error;            // set when the body is no JSON object, a note list is not a list,
                              // or the version is too long to be one
};
DesktopManifest parseDesktopManifest(const QByteArray& body);

// The release notes as they travel to the changelog: the JSON text of an object with exactly the
// keys "new_features" and "improvements", in that order.
QString releaseNotesJson(const QStringList& newFeatures, const QStringList& improvements);

// The changelog's two lists as shown: "- " + item per entry, or the single line "- None"; a list
// of more than maxShownNotes shows its first maxShownNotes and then notesCutLine(). Release notes
// that do not decode count as empty.
struct ChangelogLines {
    QStringList newFeatures;
    QStringList improvements;
};
ChangelogLines changelogLines(const QString& releaseNotes);

// Why a download that outlived its whole-request deadline failed.
QString downloadTimedOutError(std::chrono::milliseconds limit);

// Why a reply that came to its end is no installer to hand over, or empty when it is one: a
// status other than 200 (a web server's error page), or fewer bytes than its Content-Length
// (`announced`, -1 when there was none) announced.
QString installerReplyError(int status, qint64 received, qint64 announced);

// The fraction of the installer received: received / total, 0 while the total is below 1.
double downloadFraction(qint64 received, qint64 total);
// The progress under the bar: the fraction × 100 with no decimals, then "%".
QString progressText(double fraction);

} // namespace ostreva::desktopupdate
