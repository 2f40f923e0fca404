#include "core/desktop_update_rules.h"

#include <QTest>

using namespace ostreva;
using namespace ostreva::desktopupdate;

// The self-updater's pure rules: which release counts as newer, what a manifest says, the
// changelog's lines and the progress text.
class TestDesktopUpdateRules : public QObject {
    Q_OBJECT
private slots:
    void isNewer_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<bool>("comparable");
        QTest::newRow("numbers, not text: 1.10.0 > 1.9.9") << "1.10.0"
                                                           << "1.9.9" << true << true;
        QTest::newRow("older: 1.9.9 < 1.10.0") << "1.9.9"
                                               << "1.10.0" << false << true;
        QTest::newRow("equal: 2.0.0") << "2.0.0"
                                      << "2.0.0" << false << true;
        QTest::newRow("major decides before minor") << "2.0.0"
                                                    << "1.99.99" << true << true;
        QTest::newRow("patch") << "1.0.1"
                               << "1.0.0" << true << true;
        QTest::newRow("fourth part ignored: 1.2.3.9 vs 1.2.3") << "1.2.3.9"
                                                               << "1.2.3" << false << true;
        QTest::newRow("fourth part ignored on the own side") << "1.2.3"
                                                             << "1.2.2.99" << true << true;
        QTest::newRow("3-beta counts as 0") << "1.2.3-beta"
                                            << "1.2.0" << false << true;
        QTest::newRow("3-beta is below 1") << "1.2.1"
                                           << "1.2.3-beta" << true << true;
        QTest::newRow("empty part counts as 0") << "1..1"
                                                << "1.0.0" << true << true;
        QTest::newRow("two parts: 1.2 vs 1.2.0") << "1.2"
                                                 << "1.2.0" << false << false;
        QTest::newRow("own version with two parts") << "1.2.0"
                                                    << "1.2" << false << false;
        QTest::newRow("empty latest (version absent)") << ""
                                                       << "1.0.0" << false << false;
    }
    void isNewer() {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QFETCH(bool, comparable);
        const VersionComparison c = _isNewer(latest, current);
        QCOMPARE(c.newer, newer);
        QCOMPARE(c.error.isEmpty(), comparable);
    }

    void manifest_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("features");
        QTest::addColumn<QStringList>("improvements");
        QTest::addColumn<bool>("ok");
        QTest::newRow("whole")
            << QByteArray(R"({"version":" 1.4.2 ","new_features":["A","B"],"improvements":["C"]})") << "1.4.2"
            << QStringList{"A", "B"} << QStringList{"C"} << true;
        QTest::newRow("lists absent")
            << QByteArray(R"({"version":"1.4.2"})") << "1.4.2" << QStringList() << QStringList() << true;
        QTest::newRow("version a number is taken as its text")
            << QByteArray(R"({"version":2})") << "2" << QStringList() << QStringList() << true;
        QTest::newRow("version absent")
            << QByteArray(R"({"new_features":[]})") << "" << QStringList() << QStringList() << true;
        QTest::newRow("a note that is no text") << QByteArray(R"({"version":"1.0.0","improvements":[7]})")
                                                << "1.0.0" << QStringList() << QStringList{"7"} << true;
        QTest::newRow("notes not a list") << QByteArray(R"({"version":"1.0.0","new_features":"A"})")
                                          << "1.0.0" << QStringList() << QStringList() << false;
        QTest::newRow("improvements not a list") << QByteArray(R"({"version":"1.0.0","improvements":{}})")
                                                 << "1.0.0" << QStringList() << QStringList() << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << "" << QStringList() << QStringList() << false;
        QTest::newRow("a list, not an object")
            << QByteArray("[1]") << "" << QStringList() << QStringList() << false;
        // A version is a few dozen characters at most: a longer text is no version.
        const QByteArray longest(maxVersionChars - 4, '1');
        QTest::newRow("the longest version, blanks trimmed")
            << QByteArray(R"({"version":"  1.2.)" + longest + R"(  "})")
            << "1.2." + QString::fromLatin1(longest) << QStringList() << QStringList() << true;
        QTest::newRow("one character too long") << QByteArray(R"({"version":"1.2.)" + longest + R"(9"})")
                                                << "" << QStringList() << QStringList() << false;
        QTest::newRow("3 MiB of version")
            << QByteArray(R"({"version":"1.2.)" + QByteArray(3 << 20, '3') + R"("})") << "" << QStringList()
            << QStringList() << false;
        QTest::newRow("a long version that is no text")
            << QByteArray(R"({"version":[)" + QByteArray("1,").repeated(40) + R"(1]})") << "" << QStringList()
            << QStringList() << false;
        // Under the manifest's size limit and still too deep to be read.
        QTest::newRow("nested 100,000 deep")
            << QByteArray(R"({"version":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}") << ""
            << QStringList() << QStringList() << false;
        // A note is cut to its first characters, then "…"; a surrogate pair is never split.
        const QString pairs = QString(QStringLiteral("😀")).repeated(maxNoteChars);
        QTest::newRow("notes are cut")
            << QByteArray(R"({"version":"1.0.0","new_features":[")" + QByteArray(3 << 20, 'n') +
                          R"("],"improvements":[")" + pairs.toUtf8() + R"("]})")
            << "1.0.0" << QStringList{QString(maxNoteChars, QLatin1Char('n')) + QChar(0x2026)}
            << QStringList{pairs.left(maxNoteChars) + QChar(0x2026)} << true;
    }
    void manifest() {
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QFETCH(QStringList, features);
        QFETCH(QStringList, improvements);
        QFETCH(bool, ok);
        const DesktopManifest m = parseDesktopManifest(body);
        QCOMPARE(m.error.isEmpty(), ok);
        QCOMPARE(m.version, version);
        if (ok) {
            QCOMPARE(m.newFeatures, features);
            QCOMPARE(m.improvements, improvements);
        }
    }

    // Notes stay in the given order (Zeta before Alpha), and new_features stays ahead of
    // improvements; sorting would reverse both.
    void releaseNotesKeepTheirOrder() {
        QCOMPARE(releaseNotesJson({"Zeta", "Alpha"}, {}),
                 QStringLiteral(R"({"new_features":["Zeta","Alpha"],"improvements":[]})"));
    }

    void changelog_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("features");
        QTest::addColumn<QStringList>("improvements");
        QTest::newRow("both lists") << releaseNotesJson({"Charts", "Import"}, {"Faster"})
                                    << QStringList{"- Charts", "- Import"} << QStringList{"- Faster"};
        QTest::newRow("empty features")
            << releaseNotesJson({}, {"Faster"}) << QStringList{"- None"} << QStringList{"- Faster"};
        QTest::newRow("notes that do not decode")
            << "{oops" << QStringList{"- None"} << QStringList{"- None"};
        QTest::newRow("a list that is not a list")
            << R"({"new_features":"x","improvements":["y"]})" << QStringList{"- None"} << QStringList{"- y"};
    }
    // Of a list of 100,001 notes the check keeps one more than is shown; the changelog shows the
    // first ones and says that the list was cut. A list of exactly that many is not cut.
    void longListsAreCut_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("cut");
        QTest::newRow("100,001 notes") << 100001 << true;
        QTest::newRow("one more than shown") << maxShownNotes + 1 << true;
        QTest::newRow("as many as are shown") << maxShownNotes << false;
    }
    void longListsAreCut() {
        QFETCH(int, count);
        QFETCH(bool, cut);
        QByteArray body = R"({"version":"1.0.0","improvements":[)";
        for (int i = 0; i < count; ++i)
            body += (i ? ",\"" : "\"") + QByteArray::number(i) + '"';
        body += "]}";
        const DesktopManifest m = parseDesktopManifest(body);
        QVERIFY(m.error.isEmpty());
        QCOMPARE(m.improvements.size(), std::min(count, maxShownNotes + 1));
        const ChangelogLines lines = changelogLines(releaseNotesJson(m.newFeatures, m.improvements));
        QCOMPARE(lines.improvements.size(), cut ? maxShownNotes + 1 : count);
        QCOMPARE(lines.improvements.first(), QStringLiteral("- 0"));
        QCOMPARE(lines.improvements[maxShownNotes - 1], QStringLiteral("- %1").arg(maxShownNotes - 1));
        QCOMPARE(lines.improvements.last() == notesCutLine(), cut);
        QVERIFY(notesCutLine().contains(QStringLiteral("first %1 entries").arg(maxShownNotes)));
        // Release notes from anywhere else are held to the same limit.
        QStringList many;
        for (int i = 0; i < count; ++i)
            many << QString::number(i);
        QCOMPARE(changelogLines(releaseNotesJson(many, {})).newFeatures, lines.improvements);
    }

    void changelog() {
        QFETCH(QString, notes);
        QFETCH(QStringList, features);
        QFETCH(QStringList, improvements);
        const ChangelogLines lines = changelogLines(notes);
        QCOMPARE(lines.newFeatures, features);
        QCOMPARE(lines.improvements, improvements);
    }

    void downloadTimedOut_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("the default") << 30 * 60 * 1000 << "the download did not finish within 30 minutes";
        QTest::newRow("seconds") << 90 * 1000 << "the download did not finish within 90 seconds";
        QTest::newRow("a test's") << 300 << "the download did not finish within 300 ms";
    }
    void downloadTimedOut() {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(downloadTimedOutError(std::chrono::milliseconds(ms)), text);
    }

    // What a finished reply must be to count as the installer: status 200 and every byte its
    // Content-Length announced (without one, the signature check is the judge).
    void installerReply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("error");
        QTest::newRow("whole") << 200 << qint64(549220) << qint64(549220) << QString();
        QTest::newRow("no content length") << 200 << qint64(549220) << qint64(-1) << QString();
        QTest::newRow("short") << 200 << qint64(274610) << qint64(549220)
                               << "the download ended after 274610 of 549220 bytes";
        QTest::newRow("nothing of it")
            << 200 << qint64(0) << qint64(549220) << "the download ended after 0 of 549220 bytes";
        QTest::newRow("404 page") << 404 << qint64(180) << qint64(180)
                                  << "the server answered HTTP 404 instead of the installer";
        QTest::newRow("partial content")
            << 206 << qint64(100) << qint64(100) << "the server answered HTTP 206 instead of the installer";
    }
    void installerReply() {
        QFETCH(int, status);
        QFETCH(qint64, received);
        QFETCH(qint64, announced);
        QFETCH(QString, error);
        QCOMPARE(installerReplyError(status, received, announced), error);
    }

    void progress_data() {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // A total of 0 means the length is unknown and must give 0 %, not a division by zero. The
        // qint64 casts are needed because a row value has to have exactly its column's type.
        QTest::newRow("no content length: 0 %") << qint64(500000) << qint64(0) << "0%";
        QTest::newRow("half") << qint64(50) << qint64(100) << "50%";
        // 2 / 3 is 0.667, which is rounded to 67 and not cut to 66.
        QTest::newRow("rounded, no decimals") << qint64(2) << qint64(3) << "67%";
        QTest::newRow("done") << qint64(549220) << qint64(549220) << "100%";
        // 120 of 100 would be 120 %; the fraction is capped at 1.
        QTest::newRow("more than announced stays at 100 %") << qint64(120) << qint64(100) << "100%";
    }
    void progress() {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(progressText(downloadFraction(received, total)), text);
    }
};

QTEST_GUILESS_MAIN(TestDesktopUpdateRules)
#include "test_desktop_update_rules.moc"
