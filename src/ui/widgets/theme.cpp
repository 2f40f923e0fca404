#include "ui/widgets/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ostreva {

ThemeColors themeColors(bool dark) {
    ThemeColors c;
    c.dark = dark;
    // The light theme's blue and the greys and reds of its text are just dark enough for 4.5:1
    // on the screen background (#fafafa).
    c.primary = dark ? QColor(0x42, 0xa5, 0xf5) : QColor(0x19, 0x74, 0xcf);
    // White on the dark theme's light blue is 2.6:1: text on it is a dark navy there (6.6:1),
    // white on the light theme's blue (4.6:1). Under the pointer the fill moves away from the
    // text's lightness, never towards it.
    c.onPrimary = dark ? QColor(0x0d, 0x1b, 0x2a) : QColor(0xff, 0xff, 0xff);
    c.primaryHover = dark ? c.primary.lighter(112) : c.primary.darker(112);
    c.secondary = dark ? QColor(0x4d, 0xb6, 0xac) : QColor(0x00, 0x82, 0x75);
    c.success = QColor(0x43, 0xa0, 0x47);
    c.warning = QColor(0xfb, 0x8c, 0x00);
    c.error = dark ? QColor(0xef, 0x53, 0x50) : QColor(0xd7, 0x36, 0x32);
    if (dark) {
        c.background = QColor(0, 0, 0);
        c.surface = QColor(0x1e, 0x1e, 0x1e);
        c.titleBar = QColor(0x12, 0x12, 0x12);
        c.titleText = QColor(0xff, 0xff, 0xff);
        c.text = QColor(0xf0, 0xf0, 0xf0);
        c.subtleText = QColor(0xa0, 0xa0, 0xa0);
        c.divider = QColor(0x33, 0x33, 0x33);
        c.outline = QColor(0x76, 0x76, 0x76); // 3:1 on the fields' #2a2a2a, more on the rest
    } else {
        c.background = QColor(0xfa, 0xfa, 0xfa);
        c.surface = QColor(0xff, 0xff, 0xff);
        c.titleBar = QColor(0xee, 0xee, 0xee);
        c.titleText = QColor(0, 0, 0);
        c.text = QColor(0x21, 0x21, 0x21);
        c.subtleText = QColor(0x73, 0x73, 0x73);
        c.divider = QColor(0xe0, 0xe0, 0xe0);
        c.outline = QColor(0x88, 0x88, 0x88); // 3:1 on the title bar's #eeeeee, more on the rest
    }
    return c;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor withContrast(const QColor& c, const QColor& background, double ratio) {
    const bool lighten = background.lightnessF() < 0.5;
    QColor out = c;
    // Lightness in steps of 1 %: at most 100 steps from the colour to black or white.
    for (int step = 0; step < 100 && contrastRatio(out, background) < ratio; ++step) {
        const QColor hsl = out.toHsl();
        const double l = std::clamp(hsl.lightnessF() + (lighten ? 0.01 : -0.01), 0.0, 1.0);
        out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), l).toRgb();
    }
    return out;
}

bool appliedThemeIsDark() {
    // The theme applyTheme() installed; before any, the application palette's brightness.
    // Never a widget's own palette: a widget whose style sheet sets its background carries
    // that colour in its palette and would keep judging itself by the theme it was drawn with.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QVariant applied = app->property("_ostreva_theme_dark");
        if (applied.isValid())
            return applied.toBool();
    }
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

ThemeColors themeColorsFor(const QWidget*) {
    return themeColors(appliedThemeIsDark());
}

void applyTheme(QApplication& app, bool dark) {
    // Every change of style, palette or style sheet re-polishes every widget (a whole screen of
    // battery cards): applying the theme that is already there costs much and changes nothing.
    const QVariant applied = app.property("_ostreva_theme_dark");
    if (applied.isValid() && applied.toBool() == dark)
        return;
    // Announced before the palette changes: widgets recolour themselves on the change events
    // that follow and ask for the theme then.
    app.setProperty("_ostreva_theme_dark", dark);
    const ThemeColors c = themeColors(dark);
    // Once the style sheet is set, style() is the style sheet's own wrapper, whose name is not
    // "fusion": remember that Fusion is in place rather than setting it again on every switch.
    if (!app.property("_ostreva_fusion").toBool()) {
        if (app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
            app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app.setProperty("_ostreva_fusion", true);
    }
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, dark ? QColor(0x2a, 0x2a, 0x2a) : QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::AlternateBase, c.surface);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::PlaceholderText, c.subtleText);
    p.setColor(QPalette::Button, dark ? QColor(0x2c, 0x2c, 0x2c) : QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::Mid, c.divider);
    p.setColor(QPalette::Disabled, QPalette::Text, c.subtleText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.subtleText);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.subtleText);
    app.setPalette(p);
    // Fusion draws the rings of radio buttons and check boxes and the frames of fields in the
    // window colour made darker: black on the dark theme's black, a pale grey (under 2:1) on the
    // light theme's white. Their own window colour is a grey that makes them stand out 3:1;
    // nothing else of theirs is drawn in it.
    QPalette indicator = p;
    indicator.setColor(QPalette::Window, dark ? QColor(0xc8, 0xc8, 0xc8) : QColor(0xb0, 0xb0, 0xb0));
    for (const char* kind : {"QRadioButton", "QCheckBox", "QLineEdit", "QAbstractSpinBox"})
        app.setPalette(indicator, kind);

    // No style sheet on the application: a sheet there puts every widget of every screen under
    // the style-sheet style, which polishes, lays out and paints each of them through its rules
    // (a screen of battery cards pays for that at start-up, in memory and on every frame).
    // Title bars carry their own sheet; the screens with input fields carry screenStyleSheet().
    if (!app.styleSheet().isEmpty())
        app.setStyleSheet(QString());
    // A widget whose palette a style sheet has fixed (its own or an ancestor's) is not reached by
    // the new application palette: every widget is told of the change, and those that draw in
    // the theme's colours (or carry sheets made of them) redo that.
    if (applied.isValid()) {
        for (QWidget* w : QApplication::allWidgets()) {
            QEvent changed(QEvent::PaletteChange);
            QCoreApplication::sendEvent(w, &changed);
        }
    }
}

QString screenStyleSheet(const ThemeColors& c) {
    if (c.dark)
        return QStringLiteral(
                   "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox { background: #2a2a2a;"
                   " border: 1px solid %2; border-radius: 8px; padding: 6px 8px; }"
                   "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
                   " QDoubleSpinBox:focus { border: 2px solid %1; }")
            .arg(QStringLiteral("#2196f3"), c.outline.name());
    return QStringLiteral("QLineEdit:focus { border: 2px solid %1; border-radius: 4px; }")
        .arg(c.primary.name());
}

} // namespace ostreva
