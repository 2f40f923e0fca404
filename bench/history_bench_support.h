#pragma once
// Helpers shared by the benchmarks over a local history (history_bench, health_bench): the
// folder they work in, two years of history generated as the upkeep leaves it, the application's
// services over it with a stack to show a screen in, and the median of their runs.

#include "core/build_settings.h"
#include "core/history_rules.h"
#include "platform/history_store.h"
#include "platform/http_client.h"
#include "platform/prefs_store.h"
#include "platform/system_theme.h"
#include "services/app_services.h"
#include "services/history/history_recorder.h"
#include "services/theme_provider.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/ui_context.h"

#include <QApplication>
#include <QSize>
#include <QStackedWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QtNumeric>

#include <algorithm>
#include <vector>

namespace ostreva::bench {

// The folder named after --keep (where a history generated earlier is used again), otherwise
// the temporary one.
inline QString workFolder(const QStringList& args, const QTemporaryDir& tmp) {
    if (const qsizetype at = args.indexOf(QStringLiteral("--keep")); at > 0 && at + 1 < args.size())
        return args[at + 1];
    return tmp.path();
}

// Two years of history up to `now` as the upkeep leaves it: fifteen-minute averages, one-minute
// averages for the last 90 days, every 10 s reading for the last 48 hours. `rowsAt(t, rows)`
// appends the rows of time `t`. Written in chunks of about 20,000 rows.
template <typename RowsAt> void generateHistory(HistoryStore& store, qint64 now, RowsAt rowsAt) {
    using namespace history;
    const struct {
        Resolution res;
        qint64 from;
        qint64 to;
        qint64 step;
    } spans[] = {
        {FifteenMinutes, now - historyKeptMs, now - minuteKeptMs, bucketMs(FifteenMinutes)},
        {OneMinute, now - minuteKeptMs, now - fullKeptMs, minuteMs},
        {Full, now - fullKeptMs, now, 10'000},
    };
    for (const auto& s : spans) {
        std::vector<HistoryRow> chunk;
        // From the first bucket inside the span: nothing older than two years is left to drop.
        for (qint64 t = bucketStart(s.from + s.step - 1, s.step); t < s.to; t += s.step) {
            rowsAt(t, chunk);
            if (chunk.size() >= 20'000) {
                store.insertRows(chunk, s.res);
                chunk.clear();
            }
        }
        store.insertRows(chunk, s.res);
    }
}

// The history in `file`, generated first when it is empty: its row count, or -1 when it cannot
// be opened.
template <typename RowsAt> qint64 openOrGenerateHistory(const QString& file, qint64 now, RowsAt rowsAt) {
    HistoryStore store(file);
    if (!store.open())
        return -1;
    if (store.rowCount() == 0)
        generateHistory(store, now, rowsAt);
    return store.rowCount();
}

// The application's services over the history in `file`, preferences in memory, and a stack of
// `size` in the light theme to show a screen in (not shown yet).
struct HistoryScreenHost {
    HistoryScreenHost(QApplication& app, const QString& file, QSize size) {
        services.history().enable(file);
        stack.resize(size);
        applyTheme(app, false);
    }
    std::unique_ptr<PrefsStore> prefs = PrefsStore::inMemory();
    HttpClient http;
    AppServices services{*prefs, http, BuildSettings{}};
    SystemTheme system;
    ThemeProvider theme{*prefs, system};
    QStackedWidget stack;
    Navigator nav{&stack};
    UiContext ctx{services, nav, theme};
};

// The middle of the runs (the upper one of two middles), NaN for none.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? qQNaN() : v[v.size() / 2];
}

} // namespace ostreva::bench
