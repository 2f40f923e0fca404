// The HTML pages of the vendor server: the statistics dashboard, the business portal, an index.
#include "payload_faults.h"
#include "simulator_p.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>
#include <cmath>
#include <functional>
#include <optional>

namespace ostreva::sim {

namespace {

// Builds the HTML pages of the vendor server as strings: one pack's history, the packs saved in
// the business account, and a list of all packs. The page methods start with pageHead, which
// brings in the shared style, and close the document themselves. They only read the packs'
// profiles, current readings and recorded history, and text from queries and profiles passes
// through esc before it enters the markup. The dashboard also hands the history to chart, which
// draws it as inline SVG.
QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

// A query value as a form encodes it: "+" is a space, "%2B" a plus sign.
QString formDecoded(const QUrlQuery& query, const QString& key) {
    // Fully encoded text keeps non-ASCII characters as percent escapes, so toLatin1 loses nothing
    // and the decoded bytes can be read as UTF-8 at the end.
    QByteArray raw = query.queryItemValue(key, QUrl::FullyEncoded).toLatin1();
    // Must happen before percent-decoding, or a decoded "%2B" would become a space as well.
    // "a+b%2Bc" turns into "a%20b%2Bc" and then "a b+c".
    raw.replace('+', "%20");
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// The charts refer to --grid and --muted by name, so renaming those properties here would leave
// their lines and text without the intended colours. The dark scheme only swaps the property
// values.
const char* const kStyle = R"CSS(
:root { color-scheme: light dark; --bg:#f5f7fa; --card:#ffffff; --fg:#1d2733; --muted:#66768a; --grid:#e3e8ef; --accent:#1e88e5; }
@media (prefers-color-scheme: dark) { :root { --bg:#11161c; --card:#1b232c; --fg:#e6edf3; --muted:#93a1b0; --grid:#2b3540; --accent:#64b5f6; } }
body { margin:0; font-family: "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; background:var(--bg); color:var(--fg); }
header { padding:16px 24px; background:var(--card); border-bottom:1px solid var(--grid); }
h1 { font-size:20px; margin:0 0 4px 0; } h2 { font-size:15px; margin:0 0 8px 0; }
.muted { color:var(--muted); font-size:13px; }
main { padding:16px 24px; display:grid; gap:16px; max-width:1000px; }
.card { background:var(--card); border-radius:10px; padding:14px 16px; box-shadow:0 1px 3px rgba(0,0,0,.12); }
nav a { display:inline-block; margin:4px 6px 0 0; padding:5px 12px; border-radius:14px; text-decoration:none;
        color:var(--fg); border:1px solid var(--grid); font-size:13px; }
nav a.on { background:var(--accent); color:#fff; border-color:var(--accent); }
svg { width:100%; height:auto; display:block; }
svg text { fill:var(--muted); font-size:11px; }
table { border-collapse:collapse; width:100%; font-size:14px; }
td, th { text-align:left; padding:6px 8px; border-bottom:1px solid var(--grid); }
.kpis { display:flex; gap:24px; flex-wrap:wrap; } .kpi b { display:block; font-size:22px; }
)CSS";

// Leaves the body element open; the caller adds the content and the closing body and html tags.
QString pageHead(const QString& title) {
    return QStringLiteral("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>") +
           esc(title) + QStringLiteral("</title><style>") + QString::fromUtf8(kStyle) +
           QStringLiteral("</style></head><body>");
}

QString num(double v, int decimals) {
    // Fixed notation with a point as decimal separator in any locale, which the SVG coordinates
    // need, as a comma separates x from y there.
    return QString::number(v, 'f', decimals);
}

// One line chart as inline SVG: values against time, with the range and a few time labels.
QString chart(const QString& title, const QString& unit, const std::deque<HistorySample>& h,
              const std::function<double(const HistorySample&)>& value, const QString& colour, int decimals,
              std::optional<std::pair<double, double>> fixedRange = std::nullopt) {
    // Drawing size and margins in viewBox units. The plot itself is 800 - 56 - 12 = 732 wide and
    // 200 - 12 - 28 = 160 high; the left margin holds the value labels and the bottom one the
    // times.
    constexpr double W = 800, H = 200, L = 56, R = 12, T = 12, B = 28;
    QString svg = QStringLiteral("<div class=\"card\"><h2>") + esc(title) + QStringLiteral("</h2>");
    // One point makes no line, and front() and back() below need a deque that is not empty.
    if (h.size() < 2)
        return svg + QStringLiteral("<p class=\"muted\">Not enough history yet.</p></div>");
    double lo = value(h.front()), hi = lo;
    for (const auto& s : h) {
        lo = std::min(lo, value(s));
        hi = std::max(hi, value(s));
    }
    // A fixed range replaces the measured one altogether, so samples may lie outside it; they are
    // clamped when the line is drawn.
    if (fixedRange) {
        lo = fixedRange->first;
        hi = fixedRange->second;
    }
    // Keeps y from dividing by zero on a flat series. A constant 52 gets the range 51 to 53 and
    // runs through the middle.
    if (hi - lo < 1e-6) {
        lo -= 1;
        hi += 1;
    }
    // The span is at least one second, so x cannot divide by zero when the first and last samples
    // share a timestamp.
    const double t0 = double(h.front().epochS), t1 = double(std::max(h.back().epochS, h.front().epochS + 1));
    // The first sample lands at 56 and the last at 788, the edges of the plot.
    const auto x = [&](double t) { return L + (W - L - R) * (t - t0) / (t1 - t0); };
    // SVG's y axis points down, hence the 1.0 minus. On a range of 0 to 100, the value 100 is at
    // 12, 25 at 12 + 160 * 0.75 = 132 and 0 at 172.
    const auto y = [&](double v) { return T + (H - T - B) * (1.0 - (v - lo) / (hi - lo)); };
    svg += QStringLiteral("<svg viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">")
               .arg(W)
               .arg(H)
               .arg(esc(title));
    // Five grid lines at quarters of the range, labelled 0, 25, 50, 75 and 100 when it is 0 to
    // 100. %3 stands twice in the template, so one arg sets both ends and the line stays level.
    for (int k = 0; k <= 4; ++k) {
        const double v = lo + (hi - lo) * k / 4.0;
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" stroke=\"var(--grid)\"/>"
                              "<text x=\"%4\" y=\"%5\" text-anchor=\"end\">%6</text>")
                   .arg(L)
                   .arg(W - R)
                   .arg(y(v), 0, 'f', 1)
                   .arg(L - 6)
                   .arg(y(v) + 4, 0, 'f', 1)
                   .arg(esc(num(v, decimals) + QLatin1Char(' ') + unit));
    }
    // A dashed zero line, drawn only when zero lies strictly inside the range; at an edge it would
    // cover a grid line.
    if (lo < 0 && hi > 0)
        svg += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" stroke=\"var(--muted)\" "
                              "stroke-dasharray=\"4 3\"/>")
                   .arg(L)
                   .arg(W - R)
                   .arg(y(0), 0, 'f', 1);
    for (int k = 0; k <= 4; ++k) {
        const double t = t0 + (t1 - t0) * k / 4.0;
        const QString label =
            QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC).toString(QStringLiteral("HH:mm"));
        // The outer labels are anchored at their own ends so that they grow inwards and are not
        // cut off at the sides.
        const char* anchor = k == 0 ? "start" : k == 4 ? "end" : "middle";
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%4\">%3 UTC</text>")
                   .arg(x(t), 0, 'f', 1)
                   .arg(H - 8)
                   .arg(label, QLatin1String(anchor));
    }
    QString points;
    // A rough size per point to spare reallocations: "788.0,172.0 " takes 12 characters. The
    // string still grows if the estimate is short.
    points.reserve(int(h.size()) * 14);
    // Clamping keeps the line inside the plot when a fixed range is given: 101 on a scale of 0 to
    // 100 is drawn at 100.
    for (const auto& s : h)
        points += num(x(double(s.epochS)), 1) + QLatin1Char(',') + num(y(std::clamp(value(s), lo, hi)), 1) +
                  QLatin1Char(' ');
    svg +=
        QStringLiteral("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"2\" points=\"%2\"/></svg></div>")
            .arg(colour, points.trimmed());
    return svg;
}

} // namespace

// The pack is chosen by device_id, while the names and the device list come from the query as
// well. An unknown device still gets a full page, with a card saying there is no history in place
// of the figures and charts.
HttpReply SimulatorPrivate::dashboardPage(const QUrlQuery& query) const {
    const QString deviceId = formDecoded(query, QStringLiteral("device_id")).trimmed();
    const QString gridText = formDecoded(query, QStringLiteral("grid_voltage")).trimmed();
    QStringList myDevices =
        formDecoded(query, QStringLiteral("my_devices")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString namesText = formDecoded(query, QStringLiteral("my_device_names"));
    const Json names = parseJson(namesText);
    // A name from the query wins, then the pack's own label, then "Device " with the code. Names
    // that are not a JSON object, or an entry that is not a string, are passed over without an
    // error.
    const auto nameOf = [&](const QString& code) {
        if (names.is_object() && names.contains(toStd(code)) && names[toStd(code)].is_string())
            return jsonString(names[toStd(code)]);
        const int pack = q->packOf(code);
        return pack >= 0 ? packs[size_t(pack)].model->profile().label : QStringLiteral("Device ") + code;
    };
    if (myDevices.isEmpty() && !deviceId.isEmpty())
        myDevices << deviceId;

    QString html = pageHead(QStringLiteral("Battery history"));
    const int pack = q->packOf(deviceId);
    html += QStringLiteral("<header><h1>") +
            esc(deviceId.isEmpty() ? QStringLiteral("Battery history") : nameOf(deviceId)) +
            QStringLiteral("</h1><div class=\"muted\">") +
            esc(deviceId.isEmpty() ? QStringLiteral("No device selected")
                                   : QStringLiteral("Device ") + deviceId) +
            QStringLiteral(" · history recorded by the server</div>");
    // Switching makes sense only from two devices on, so a single one gets no links.
    if (myDevices.size() > 1) {
        html += QStringLiteral("<nav>");
        for (const QString& code : myDevices) {
            QUrlQuery other = query;
            other.removeAllQueryItems(QStringLiteral("device_id"));
            // The other parameters stay in encoded form and go back unchanged, so the link keeps
            // the names and grid voltage while only the device differs. Decoding them here could
            // lose the difference between "+" and "%2B".
            QList<QPair<QString, QString>> items = other.queryItems(QUrl::FullyEncoded);
            // The code is encoded before it joins the encoded items; a "&" in it becomes "%26" and
            // cannot split the query.
            items.prepend({QStringLiteral("device_id"), QString::fromLatin1(QUrl::toPercentEncoding(code))});
            QUrlQuery rebuilt;
            rebuilt.setQueryItems(items);
            // Escaping comes last, on the finished query, because its "&" separators must be
            // written as "&amp;" inside an attribute.
            html += QStringLiteral("<a href=\"?") + esc(rebuilt.toString(QUrl::FullyEncoded)) +
                    QStringLiteral("\"") + (code == deviceId ? QStringLiteral(" class=\"on\"") : QString()) +
                    QLatin1Char('>') + esc(nameOf(code)) + QStringLiteral("</a>");
        }
        html += QStringLiteral("</nav>");
    }
    html += QStringLiteral("</header><main>");

    if (pack < 0) {
        html +=
            QStringLiteral("<div class=\"card\"><p>No history recorded for ") +
            esc(deviceId.isEmpty() ? QStringLiteral("this request") : QStringLiteral("device ") + deviceId) +
            QStringLiteral(".</p></div>");
    } else {
        const auto& h = packs[size_t(pack)].history;
        // One snapshot feeds the figures below, so power and grid current agree with each other.
        // The charts come from the recorded samples instead and may end slightly earlier.
        const Json now = packs[size_t(pack)].model->readings(false);
        bool gridOk = false;
        // Drops everything but digits and points, so "230 V" is read as 230. If nothing is left,
        // or the rest is no number such as "1.2.3", gridOk is false.
        const double grid =
            QString(gridText).remove(QRegularExpression(QStringLiteral("[^0-9.]"))).toDouble(&gridOk);
        html += QStringLiteral("<div class=\"card kpis\">");
        html +=
            QStringLiteral("<div class=\"kpi\"><span class=\"muted\">State of charge</span><b>%1 %</b></div>")
                .arg(now["state_of_charge"].get<int>());
        html += QStringLiteral("<div class=\"kpi\"><span class=\"muted\">Voltage</span><b>%1 V</b></div>")
                    .arg(num(now["total_voltage"].get<double>(), 2));
        html += QStringLiteral("<div class=\"kpi\"><span class=\"muted\">Current</span><b>%1 A</b></div>")
                    .arg(num(now["current"].get<double>(), 2));
        html += QStringLiteral("<div class=\"kpi\"><span class=\"muted\">Power</span><b>%1 W</b></div>")
                    .arg(num(now["power"].get<double>(), 0));
        // Needs a voltage above zero, since the power is divided by it: 1150 W at 230 V shows 5.00
        // A. Otherwise this figure is left out.
        if (gridOk && grid > 0)
            html +=
                QStringLiteral(
                    "<div class=\"kpi\"><span class=\"muted\">Grid current @ %1 V</span><b>%2 A</b></div>")
                    .arg(num(grid, 0), num(now["power"].get<double>() / grid, 2));
        html += QStringLiteral("</div>");
        // State of charge has a fixed scale, so a small change does not fill the chart. The two
        // charts below scale to their own samples.
        html += chart(
            QStringLiteral("State of charge"), QStringLiteral("%"), h,
            [](const HistorySample& s) { return s.soc; }, QStringLiteral("#43a047"), 0,
            std::make_pair(0.0, 100.0));
        html += chart(
            QStringLiteral("Power"), QStringLiteral("W"), h, [](const HistorySample& s) { return s.power; },
            QStringLiteral("#1e88e5"), 0);
        html += chart(
            QStringLiteral("Pack voltage"), QStringLiteral("V"), h,
            [](const HistorySample& s) { return s.voltage; }, QStringLiteral("#fb8c00"), 2);
    }
    html += QStringLiteral("</main></body></html>");
    HttpReply r;
    r.contentType = "text/html; charset=utf-8";
    // The bytes have to match the charset named in the content type; the page contains non-ASCII
    // characters such as the middle dot.
    r.body = html.toUtf8();
    return r;
}

HttpReply SimulatorPrivate::portalPage() const {
    QString html = pageHead(QStringLiteral("Business management"));
    html += QStringLiteral("<header><h1>Business control panel</h1><div class=\"muted\">Signed in as ") +
            esc(options.businessUsername) +
            QStringLiteral(" · Quillar business account</div></header><main>");
    html += QStringLiteral(
        "<div class=\"card\"><h2>Saved devices</h2><table><tr><th>Device code</th><th>Label</th>"
        "<th>State of charge</th><th>Power</th><th>Firmware</th></tr>");
    // businessDevices yields indexes into packs, and the rows keep its order.
    for (int i : businessDevices()) {
        const PackRuntime& p = packs[size_t(i)];
        const Json r = p.model->readings(false);
        // Each arg call fills the lowest-numbered placeholders still left, so the calls must
        // follow the order of the columns.
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3 %</td><td>%4 W</td><td>%5</td></tr>")
                    .arg(esc(p.model->profile().deviceCode), esc(p.model->profile().label))
                    .arg(r["state_of_charge"].get<int>())
                    .arg(num(r["power"].get<double>(), 0), esc(p.model->profile().firmwareVersion));
    }
    html += QStringLiteral("</table><p class=\"muted\">Devices saved here are what \"Import Devices\" in the "
                           "app brings in.</p></div>");
    html += QStringLiteral("</main></body></html>");
    HttpReply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = html.toUtf8();
    return r;
}

HttpReply SimulatorPrivate::indexPage() const {
    QString html = pageHead(QStringLiteral("Stand-in vendor server"));
    html += QStringLiteral(
                "<header><h1>Stand-in vendor server</h1><div class=\"muted\">%1 simulated "
                "packs</div></header><main>"
                "<div class=\"card\"><table><tr><th>Device code</th><th>Label</th><th>Module</th></tr>")
                .arg(packs.size());
    for (const auto& p : packs)
        html +=
            QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                .arg(esc(p.model->profile().deviceCode), esc(p.model->profile().label), esc(p.moduleHost));
    // The history link names a fixed device code; if no pack has it, the dashboard shows its card
    // without history.
    html += QStringLiteral("</table></div><div class=\"card\"><a href=\"/quillar.php\">Business portal</a> · "
                           "<a href=\"/history/dashboard.php?device_id=OSV1001\">History of "
                           "OSV1001</a></div></main></body></html>");
    HttpReply r;
    r.contentType = "text/html; charset=utf-8";
    r.body = html.toUtf8();
    return r;
}

} // namespace ostreva::sim
