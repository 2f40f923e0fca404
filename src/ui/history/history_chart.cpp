/*
 * Finds the chart plug-in on the first request and hands out the same instance from then on. The
 * candidate paths are tried in order, and the first file that loads and offers the expected
 * interface wins. If none does, the reasons are kept and given to each later caller.
 */
#include "ui/history/history_chart.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace ostreva {

namespace {

// Where the plug-in may be: installed beside the executable's library folder, next to the
// executable, or in the build tree this program was built in.
QStringList pluginCandidates() {
    const QString file = QStringLiteral(OSTREVA_HISTORY_CHART_PLUGIN_FILE);
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList out{QDir(appDir).filePath(QStringLiteral(OSTREVA_PLUGIN_INSTALL_RELDIR "/") + file),
                    QDir(appDir).filePath(file)};
#ifdef OSTREVA_PLUGIN_BUILD_DIR
    out << QDir(QStringLiteral(OSTREVA_PLUGIN_BUILD_DIR)).filePath(file);
#endif
    return out;
}

} // namespace

HistoryChartPlugin* historyChartPlugin(QString* error) {
    static HistoryChartPlugin* plugin = nullptr;
    static QString failure;
    // A recorded failure also ends the search: later calls do not look at the disk again until the
    // program restarts.
    if (!plugin && failure.isEmpty()) {
        QStringList tried;
        for (const QString& path : pluginCandidates()) {
            if (!QFileInfo::exists(path))
                continue;
            // Destroying this local loader does not unload the library, so the instance stays
            // valid after the loop.
            QPluginLoader loader(path);
            plugin = qobject_cast<HistoryChartPlugin*>(loader.instance());
            if (plugin)
                break;
            tried << loader.errorString();
        }
        if (!plugin) {
            failure =
                tried.isEmpty() ? QStringLiteral("the chart plug-in is not installed") : tried.join(u"; ");
            qCWarning(lcUi).noquote() << "History chart unavailable:" << failure;
        }
    }
    if (!plugin && error)
        *error = failure;
    return plugin;
}

} // namespace ostreva
