#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// The desktop application manifest as the check reads it.
struct DesktopManifest {
    QString version;          // "version" as text, trimmed; empty when absent
    QStringList newFeatures;  // "new_features"; empty when absent
    QStringList improvements; // "improvements"; empty when absent
    QString error;            // set when the body is no JSON object or a note list is not a list
};
DesktopManifest parseDesktopManifest(const QByteArray& body);

// The release notes as they travel to the changelog: the JSON text of an object with exactly the
// keys "new_features" and "improvements", in that order.
QString releaseNotesJson(const QStringList& newFeatures, const QStringList& improvements);

// The changelog's two lists as shown: "- " + item per entry, or the single line "- None".
// Release notes that do not decode count as empty.
struct ChangelogLines {
    QStringList newFeatures;
    QStringList improvements;
};
ChangelogLines changelogLines(const QString& releaseNotes);

// The fraction of the installer received: received / total, 0 while the total is below 1.
double downloadFraction(qint64 received, qint64 total);
// The progress under the bar: the fraction × 100 with no decimals, then "%".
QString progressText(double fraction);

} // namespace ostreva::desktopupdate
