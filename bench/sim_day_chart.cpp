// Draws one simulated day of two packs as the BMS reports them (state of charge, pack voltage,
// current, temperatures), sampled 1,440 times a day, into a PNG; optionally writes the
// samples as CSV. Built with the benchmarks, not part of the test run.
//
//   QT_QPA_PLATFORM=offscreen sim_day_chart [out.png] [seed=1] [day length s=86400] [csv]
#include "pack_model.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <vector>

using namespace ostreva;

namespace {

// One row of the chart and the CSV. `hour` is the position on a 0 to 24 axis, whatever the
// simulated day's real length.
struct Sample {
    double hour, soc, trueSoc, voltage, current, temp1, mosfet, ambient;
};

// Runs a fresh model through one whole day unrecorded, then samples the next day at 1,440 equal
// steps. Reported values come from the model's readings, while `trueSoc` and `ambient` are asked
// of the model directly.
std::vector<Sample> runDay(sim::PackProfile profile, double day) {
    sim::PackModel m(std::move(profile), day);
    m.advance(day); // one day to settle, then the day drawn
    std::vector<Sample> out;
    // Both ends are included, so there are 1,441 samples and the curve reaches from hour 0.0 to
    // the right border at 24.0.
    for (int minute = 0; minute <= 24 * 60; ++minute) {
        const Json r = m.readings(false);
        out.push_back({minute / 60.0, r["state_of_charge"].get<double>(), m.trueSocPercent(),
                       r["total_voltage"].get<double>(), r["current"].get<double>(),
                       r["temperature_sensor_1"].get<double>(), r["power_tube_temperature"].get<double>(),
                       m.ambientC()});
        // The step scales with the day length: 86400 s gives 60 s a sample, 3600 s gives 2.5 s.
        m.advance(day / (24 * 60));
    }
    return out;
}

// One plot of the chart: what to draw from a sample and the values at its bottom (`lo`) and top
// (`hi`) edges. The two must differ, since the vertical scale divides by their difference.
struct Panel {
    QString title;
    std::function<double(const Sample&)> value;
    std::function<double(const Sample&)> second; // drawn dashed, may be empty
    double lo, hi;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("sim-day.png");
    const quint64 seed = argc > 2 ? quint64(std::atoll(argv[2])) : 1;
    // Days shorter than an hour are raised to 3600 s. Text that is not a number reads as 0 and
    // ends up there too.
    const double day = argc > 3 ? std::max(3600.0, std::atof(argv[3])) : 86400.0;
    // Only the presence of a fourth argument counts; its text is not looked at.
    const bool csv = argc > 4;

    sim::PackProfile a;
    a.index = 0;
    a.seed = seed;
    a.capacityAh = 280;
    a.startSoc = 55;
    a.ambientC = 20.5;
    a.startCycles = 180;
    // Copied from the first pack, so both share the seed and differ only in the fields set below.
    sim::PackProfile b = a;
    b.index = 1;
    b.capacityAh = 100;
    b.startSoc = 70;
    b.ambientC = 23.0;
    b.startCycles = 40;
    const std::vector<Sample> packs[] = {runDay(a, day), runDay(b, day)};
    const QColor colours[] = {QColor(0x1e, 0x88, 0xe5), QColor(0xe5, 0x39, 0x35)};
    const QString names[] = {QStringLiteral("280 Ah pack"), QStringLiteral("100 Ah pack")};

    // The samples go to stdout and the closing message to stderr, so redirected CSV stays free of
    // it.
    if (csv) {
        QTextStream o(stdout);
        o << "pack,hour,soc,true_soc,voltage,current,temp1,mosfet,ambient\n";
        for (int p = 0; p < 2; ++p)
            for (const Sample& s : packs[p])
                o << p << ',' << s.hour << ',' << s.soc << ',' << s.trueSoc << ',' << s.voltage << ','
                  << s.current << ',' << s.temp1 << ',' << s.mosfet << ',' << s.ambient << '\n';
    }

    // The limits start inverted, so the first sample replaces both. They span both packs, which
    // lets the two curves share one scale.
    double vlo = 1e9, vhi = -1e9, ilo = 1e9, ihi = -1e9, tlo = 1e9, thi = -1e9;
    for (const auto& pack : packs)
        for (const Sample& s : pack) {
            vlo = std::min(vlo, s.voltage), vhi = std::max(vhi, s.voltage);
            ilo = std::min(ilo, s.current), ihi = std::max(ihi, s.current);
            tlo = std::min({tlo, s.ambient, s.temp1}), thi = std::max({thi, s.temp1, s.mosfet});
        }
    // Charge has a fixed scale; the others are rounded outwards from the data. Current goes to
    // multiples of 20: -63 to 47 A becomes -80 to 60. The 0.2 V and 1 degree margins keep those
    // ranges from collapsing to zero when a curve is flat.
    const Panel panels[] = {
        {QStringLiteral("State of charge (%) — dashed: the cells' true charge"),
         [](const Sample& s) { return s.soc; }, [](const Sample& s) { return s.trueSoc; }, 0, 100},
        {QStringLiteral("Pack voltage (V)"),
         [](const Sample& s) { return s.voltage; },
         {},
         std::floor(vlo - 0.2),
         std::ceil(vhi + 0.2)},
        {QStringLiteral("Current (A), positive while charging"),
         [](const Sample& s) { return s.current; },
         {},
         std::floor(ilo / 20) * 20,
         std::ceil(ihi / 20) * 20},
        {QStringLiteral("Temperature (°C): cell sensor 1; dashed: MOSFETs; pale: ambient"),
         [](const Sample& s) { return s.temp1; }, [](const Sample& s) { return s.mosfet; },
         std::floor(tlo - 1), std::ceil(thi + 1)},
    };

    const int width = 1400, panelH = 230, left = 70, right = 30, top = 50, gap = 40;
    QImage img(width, top + 4 * (panelH + gap), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QFont font = g.font();
    font.setPixelSize(14);
    g.setFont(font);
    g.drawText(left, 25, QStringLiteral("One simulated day of %1 h (seed %2):").arg(day / 3600.0).arg(seed));
    for (int p = 0; p < 2; ++p) {
        g.setPen(QPen(colours[p], 3));
        g.drawLine(left + 420 + p * 170, 20, left + 450 + p * 170, 20);
        g.setPen(Qt::black);
        g.drawText(left + 456 + p * 170, 25, names[p]);
    }
    const double plotW = width - left - right;
    for (int k = 0; k < 4; ++k) {
        const Panel& panel = panels[k];
        // The top 20 pixels of each panel hold its title, leaving a plot 210 pixels high. The
        // second panel's plot starts at 50 + 270 + 20 = 340.
        const int y0 = top + k * (panelH + gap) + 20;
        const int h = panelH - 20;
        const auto X = [&](double hour) { return left + plotW * hour / 24.0; };
        // Image rows grow downwards, so the value is subtracted from the bottom edge: on the 0 to
        // 100 scale, 50 lands 105 pixels below `y0`.
        const auto Y = [&](double v) { return y0 + h - h * (v - panel.lo) / (panel.hi - panel.lo); };
        g.setPen(Qt::black);
        g.drawText(left, y0 - 6, panel.title);
        g.setPen(QPen(QColor(225, 225, 225), 1));
        for (int hour = 0; hour <= 24; hour += 3)
            g.drawLine(QPointF(X(hour), y0), QPointF(X(hour), y0 + h));
        // Five lines at quarters of the range. Below a range of 8 the quarters are less than 2
        // apart, so the labels get a decimal.
        for (int t = 0; t <= 4; ++t) {
            const double v = panel.lo + (panel.hi - panel.lo) * t / 4.0;
            g.setPen(QPen(QColor(225, 225, 225), 1));
            g.drawLine(QPointF(left, Y(v)), QPointF(left + plotW, Y(v)));
            g.setPen(Qt::darkGray);
            g.drawText(QRectF(0, Y(v) - 8, left - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(v, 'f', panel.hi - panel.lo < 8 ? 1 : 0));
        }
        // Only the current panel gets a zero line, which separates charging from discharging.
        if (k == 2) {
            g.setPen(QPen(Qt::gray, 1));
            g.drawLine(QPointF(left, Y(0)), QPointF(left + plotW, Y(0)));
        }
        // The modulo labels the right edge 00:00 instead of 24:00.
        for (int hour = 0; hour <= 24; hour += 3)
            g.drawText(QRectF(X(hour) - 20, y0 + h + 2, 40, 16), Qt::AlignCenter,
                       QStringLiteral("%1:00").arg(hour % 24, 2, 10, QLatin1Char('0')));
        g.setPen(QPen(Qt::black, 1));
        g.drawRect(QRectF(left, y0, plotW, h));
        for (int p = 0; p < 2; ++p) {
            // Draws one value of pack `p` over the day as a single connected path.
            const auto line = [&](const std::function<double(const Sample&)>& f, Qt::PenStyle style,
                                  QColor c) {
                QPainterPath path;
                for (size_t i = 0; i < packs[p].size(); ++i) {
                    const QPointF pt(X(packs[p][i].hour), Y(f(packs[p][i])));
                    i == 0 ? path.moveTo(pt) : path.lineTo(pt);
                }
                g.setPen(QPen(c, 1.6, style));
                g.drawPath(path);
            };
            // Drawn before the pack's own curves so that the pale line lies beneath them.
            if (k == 3)
                line([](const Sample& s) { return s.ambient; }, Qt::SolidLine, colours[p].lighter(170));
            line(panel.value, Qt::SolidLine, colours[p]);
            // An empty `std::function` tests false; calling it would throw.
            if (panel.second)
                line(panel.second, Qt::DashLine, colours[p]);
        }
    }
    // Painting has to be finished before the image is written.
    g.end();
    // The file format follows the suffix of the name given.
    if (!img.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::fprintf(stderr, "wrote %s\n", qPrintable(out));
    return 0;
}
