/*
 * Draws one battery of the home screen as a framed card that can be clicked. A view is first
 * worked out from the configuration entry, the stored reading and the connection, with its texts
 * ready made; setView() keeps it and applyView() copies it into the child widgets. The frame can
 * exist before those children: until buildContent() has run, a view, a health warning or the empty
 * state is only stored, and buildContent() ends by applying them. While the empty state is set the
 * children are hidden, clicks and keys emit nothing and the accessible texts are blank.
 */
#include "ui/home/battery_card.h"

#include "core/config_entry.h"
#include "core/main_estimation.h"
#include "core/reading_age.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/radial_gauge.h"
#include "ui/widgets/text_size.h"
#include "ui/widgets/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ostreva {

namespace {

// A one-line bold label that ends in "…" when the text does not fit.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget* parent) : QWidget(parent) {
        // With the width ignored a long name cannot widen the card; the label takes what the
        // layout leaves beside the dot.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QFont f = font();
        f.setBold(true);
        f = designFont(f, 17);
        setFont(f);
        // The height is read from the font, so the font has to be set first.
        setFixedHeight(fontMetrics().height() + 2);
    }
    // The whole text is kept and shortened only while painting, so a resize elides it anew; the
    // accessible name gets it uncut.
    void setText(const QString& t) {
        if (t == m_text)
            return;
        m_text = t;
        setToolTip(plainToolTip(t));
        setAccessibleName(t);
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

void setLabelText(QLabel* l, const QString& t) {
    if (l->text() != t)
        l->setText(t);
}

// A missing key, or a reading that is no object, is shown as zero with its unit; a value that is
// present goes to the formatter as it stands.
QString numberOr0(const SensorMap& m, const char* key, int decimals, const QString& unit) {
    if (m.is_object()) {
        auto it = m.find(key);
        if (it != m.end())
            return home::_formatValue(*it, decimals, unit);
    }
    return home::_formatValue(0.0, decimals, unit);
}

} // namespace

BatteryCardView BatteryCardView::make(int index, const Json* config, bool connected, const SensorMap& stored,
                                      const std::optional<QDateTime>& lastUpdate, double gridVoltage,
                                      const QDateTime& now, std::optional<qint64> staleAgeSecs) {
    BatteryCardView v;
    const QString batteryId = config ? configentry::text(*config, "batteryId") : QString();
    // Without a configured name the card is numbered from one: index 0 becomes "Battery 1".
    v.name = !batteryId.isEmpty() ? batteryId : QStringLiteral("Battery ") + QString::number(index + 1);
    v.connected = connected;
    const SensorMap reading = home::cleanCardReading(stored);
    v.status = dotStatusFor(connected, lastUpdate, now);
    // An unreported state of charge is no value for the gauge: it shows none rather than 0 %.
    v.hasReading =
        stored.is_object() && !stored.empty() && !readings::notReported(reading, "state_of_charge");
    // A missing charge also ends up as 0 here, so hasReading has to be asked to tell a real 0 from
    // none.
    v.soc = std::clamp(sensorNumber(reading, "state_of_charge").value_or(0.0), 0.0, 100.0);
    v.estimate = connected ? home::_calculateEstimatedTime(reading) : QStringLiteral("Not Connected");
    // An old reading says how old it is: in place of the estimate, or under "Not Connected".
    if (staleAgeSecs && v.hasReading) {
        v.stale = true;
        const QString age = readingage::lastReadingText(*staleAgeSecs);
        // While connected the age replaces the estimate; otherwise it becomes a second line below
        // "Not Connected". accessibleStateName() relies on the age being the last line.
        v.estimate = connected ? age : v.estimate + QLatin1Char('\n') + age;
    }

    // Figures are shown only while connected and with charge, voltage and current in the reading.
    // Power is not required: if its key is absent, the Power row shows 0.
    const bool full = connected && sensorHas(reading, "state_of_charge") &&
                      sensorHas(reading, "total_voltage") && sensorHas(reading, "current");
    if (full) {
        v.rows[0] = {QStringLiteral("Voltage"), numberOr0(reading, "total_voltage", 2, QStringLiteral("V"))};
        v.rows[1] = {QStringLiteral("Current"), numberOr0(reading, "current", 2, QStringLiteral("A"))};
        v.rows[2] = {QStringLiteral("Power"), numberOr0(reading, "power", 2, QStringLiteral("W"))};
        const double power = sensorNumber(reading, "power").value_or(0.0);
        // The grid current is the power divided by the grid voltage: 460 W at 230 V gives 2 A. A
        // voltage of zero or less is caught first, so it never becomes the divisor, and an
        // unreported power gets its own text instead of a current of 0.
        v.rows[3] = {QStringLiteral("Grid (") + home::_formatValue(gridVoltage, 0) + QStringLiteral("V)"),
                     gridVoltage <= 0 ? QStringLiteral("N/A")
                     : readings::notReported(reading, "power")
                         ? readings::notReportedText()
                         : home::_formatValue(power / gridVoltage, 2, QStringLiteral("A"))};
    } else {
        const QString dash = QStringLiteral("--");
        v.rows[0] = {QStringLiteral("Voltage"), dash};
        v.rows[1] = {QStringLiteral("Current"), dash};
        v.rows[2] = {QStringLiteral("Power"), dash};
        v.rows[3] = {QStringLiteral("Grid"), dash};
    }
    return v;
}

// With Content::Later no child exists yet and m_built stays false, which the setters check. The
// height is fixed here already, so filling the card later does not change its size.
BatteryCard::BatteryCard(int index, QWidget* parent, Content content) : QFrame(parent), m_index(index) {
    setObjectName(QStringLiteral("batteryCard%1").arg(index));
    setProperty("batteryIndex", index);
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (content == Content::Now)
        buildContent();
}

void BatteryCard::buildContent() {
    if (m_built)
        return;
    // Set before the children are made because applyHealthWarning() and setContentVisible(),
    // called at the end, return early while it is false. It also makes a second call do nothing.
    m_built = true;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 16);
    v->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("cardName"));
    m_nameLabel = name;
    header->addWidget(name, 1);
    m_dot = new ConnectionStatusIndicator(this);
    m_dot->setObjectName(QStringLiteral("cardStatusDot"));
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    v->addLayout(header);

    m_gauge = new RadialGauge(this, RadialGauge::Form::Card);
    m_gauge->setObjectName(QStringLiteral("cardGauge"));
    m_gauge->setMinimumSize(150, 150);
    m_gauge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The gauge is the only item of the column with a stretch, so within the fixed card height it
    // takes what the others leave and gives way when the warning appears.
    v->addWidget(m_gauge, 1);

    m_estimate = new QLabel(this);
    m_estimate->setObjectName(QStringLiteral("cardEstimate"));
    m_estimate->setTextFormat(Qt::PlainText);
    m_estimate->setAlignment(Qt::AlignCenter);
    QFont ef = m_estimate->font();
    ef.setBold(true);
    ef = designFont(ef, 13);
    m_estimate->setFont(ef);
    // Two lines are always reserved so that the rows of neighbouring cards line up.
    m_estimate->setFixedHeight(QFontMetrics(ef).lineSpacing() * 2 + 4);
    v->addWidget(m_estimate);
    m_healthWarning = new QLabel(this);
    m_healthWarning->setObjectName(QStringLiteral("cardHealthWarning"));
    m_healthWarning->setTextFormat(Qt::PlainText);
    m_healthWarning->setAlignment(Qt::AlignCenter);
    m_healthWarning->setWordWrap(true);
    m_healthWarning->setFont(ef);
    v->addWidget(m_healthWarning);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(4);
    rows->setContentsMargins(0, 6, 0, 0);
    static const char* names[4] = {"Voltage", "Current", "Power", "Grid"};
    for (int r = 0; r < 4; ++r) {
        m_rowLabels[r] = new QLabel(this);
        // The object names come from the fixed list, for example cardGridValue, while the text
        // shown follows the view, as in "Grid (230V)".
        m_rowLabels[r]->setObjectName(QStringLiteral("card%1Label").arg(QLatin1String(names[r])));
        m_rowLabels[r]->setTextFormat(Qt::PlainText);
        m_rowValues[r] = new QLabel(this);
        m_rowValues[r]->setObjectName(QStringLiteral("card%1Value").arg(QLatin1String(names[r])));
        m_rowValues[r]->setTextFormat(Qt::PlainText);
        m_rowValues[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = m_rowValues[r]->font();
        f.setBold(true);
        m_rowValues[r]->setFont(f);
        rows->addWidget(m_rowLabels[r], r, 0);
        rows->addWidget(m_rowValues[r], r, 1);
    }
    rows->setColumnStretch(1, 1);
    v->addLayout(rows);

    // What was asked of the card before it had its contents.
    applyHealthWarning();
    if (m_empty)
        setContentVisible(false);
    else if (m_viewUpdates > 0)
        applyView(false);
}

void BatteryCard::setHealthWarning(const QString& text) {
    if (text == m_healthWarningText)
        return;
    m_healthWarningText = text;
    applyHealthWarning();
}

// Runs for a new text, when the contents are built and on a palette change. The error colour is a
// fixed entry in the label's palette and would otherwise stay that of the previous theme.
void BatteryCard::applyHealthWarning() {
    if (!m_built)
        return;
    m_healthWarning->setText(m_healthWarningText);
    m_healthWarning->setVisible(!m_empty && !m_healthWarningText.isEmpty());
    QPalette p = m_healthWarning->palette();
    p.setColor(QPalette::WindowText, themeColorsFor(this).error);
    m_healthWarning->setPalette(p);
}

void BatteryCard::setContentVisible(bool visible) {
    if (!m_built)
        return;
    m_nameLabel->setVisible(visible);
    m_dot->setVisible(visible);
    m_gauge->setVisible(visible);
    m_estimate->setVisible(visible);
    // The warning needs more than the flag: without a text it stays hidden when the card is filled
    // again.
    m_healthWarning->setVisible(visible && !m_healthWarningText.isEmpty());
    for (int r = 0; r < 4; ++r) {
        m_rowLabels[r]->setVisible(visible);
        m_rowValues[r]->setVisible(visible);
    }
}

// For an unconnected battery A with the estimate "Not Connected" and, on the next line, "Last
// reading 3 h ago", the last line is taken, its first letter lowered, and the result is "A, not
// connected, last reading 3 h ago". While connected the age takes the place of the status.
QString BatteryCard::accessibleStateName() const {
    if (m_empty)
        return {};
    QString status = m_view.connected ? QStringLiteral("connected") : QStringLiteral("not connected");
    if (m_view.stale) {
        // The age line of the estimate, "Last reading 3 h ago", in the middle of a sentence.
        QString age = m_view.estimate.section(QLatin1Char('\n'), -1);
        if (!age.isEmpty())
            age[0] = age[0].toLower();
        status = m_view.connected ? age : status + QStringLiteral(", ") + age;
    }
    return m_view.name + QStringLiteral(", ") + status;
}

QString BatteryCard::accessibleStateDescription() const {
    if (m_empty)
        return {};
    QStringList parts;
    // A stale or unconnected battery's estimate is left out, since the accessible name already
    // says as much. A line break becomes a space so that the text reads as one sentence.
    if (!m_view.stale && m_view.connected && !m_view.estimate.isEmpty())
        parts << QString(m_view.estimate).replace(QLatin1Char('\n'), QLatin1Char(' '));
    parts << (m_view.hasReading ? QStringLiteral("State of charge ") +
                                      QString::number(std::lround(m_view.soc)) + QStringLiteral(" percent")
                                : QStringLiteral("State of charge not known"));
    for (const auto& row : m_view.rows) {
        if (!row.label.isEmpty())
            parts << row.label + QLatin1Char(' ') + row.value;
    }
    return parts.join(QStringLiteral(". "));
}

void BatteryCard::setView(const BatteryCardView& view, bool animate) {
    // Taken before m_view and m_empty change and compared at the end: a new name, connection
    // status or age is announced, new figures alone are not. An empty card has a blank name, so
    // being given a view is announced too.
    const QString spokenBefore = accessibleStateName();
    m_view = view;
    ++m_viewUpdates;
    if (m_empty) {
        m_empty = false;
        setContentVisible(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    if (m_built)
        applyView(animate);
    if (accessibleStateName() != spokenBefore)
        announceAccessibleChange(this);
}

// Uses the children without checking them, so it may run only once buildContent() has made them.
void BatteryCard::applyView(bool animate) {
    const BatteryCardView& view = m_view;
    // The member is declared as a plain QWidget because ElidedLabel exists only in this source.
    // The cast holds as long as buildContent() stores nothing else there.
    static_cast<ElidedLabel*>(m_nameLabel)->setText(view.name);
    m_dot->setStatus(view.status);
    // A stale reading's gauge is drawn muted, as a battery's that is not connected.
    m_gauge->setConnected(view.connected && !view.stale);
    if (view.hasReading)
        m_gauge->setValue(view.soc, animate);
    else
        m_gauge->clearValue();
    setLabelText(m_estimate, view.estimate);
    // The palette is touched only when the connection flips. The flag starts false, matching the
    // inherited colour of a new label, so a first connected view changes nothing and a first
    // unconnected one turns it red.
    if (m_estimateRed != !view.connected) {
        m_estimateRed = !view.connected;
        applyEstimateColour();
    }
    for (int r = 0; r < 4; ++r) {
        setLabelText(m_rowLabels[r], view.rows[r].label);
        setLabelText(m_rowValues[r], view.rows[r].value);
    }
}

// The last view stays in m_view, so m_empty has to be asked before that view is used. Without a
// focus policy the card also leaves the tab order; setView() puts it back.
void BatteryCard::setEmpty() {
    if (m_empty)
        return;
    m_empty = true;
    setContentVisible(false);
    setFocusPolicy(Qt::NoFocus);
    update();
}

void BatteryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors c = themeColorsFor(this);
    // One pixel is kept free on each side, so that the outer half of the 2 px focus border is not
    // cut off.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A soft shadow under the card.
    QColor shadow(0, 0, 0, c.dark ? 90 : 22);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(r.translated(0, 1.5), 12, 12);
    // QColor::darker() lightens for factors below 100: on a dark theme 80 makes a pressed card
    // 1.25 times as bright, while 104 dims a light one slightly. The pressed state wins over
    // hover.
    p.setBrush(m_pressed ? c.surface.darker(c.dark ? 80 : 104)
                         : (m_hover && !m_empty ? c.surface.darker(c.dark ? 90 : 101) : c.surface));
    p.setPen(QPen(hasFocus() ? c.primary : c.divider, hasFocus() ? 2 : 1));
    p.drawRoundedRect(r, 12, 12);
}

void BatteryCard::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !m_empty) {
        m_pressed = true;
        // Kept in global coordinates: if the card moves along with the pointer, a position local
        // to the card would hardly change and the drag would look like a tap.
        m_pressPos = e->globalPosition().toPoint();
        update();
    }
    QFrame::mousePressEvent(e);
}

void BatteryCard::mouseReleaseEvent(QMouseEvent* e) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed) {
        update();
        // A drag (pulling the list to refresh) is not a tap.
        const bool moved = (e->globalPosition().toPoint() - m_pressPos).manhattanLength() > 12;
        // The distance adds both axes: 7 across and 5 down make 12 and still count as a tap, 8 and
        // 5 are a drag. The release must also fall inside the card.
        if (e->button() == Qt::LeftButton && !moved && rect().contains(e->position().toPoint()))
            emit clicked(m_index);
    }
    QFrame::mouseReleaseEvent(e);
}

void BatteryCard::keyPressEvent(QKeyEvent* e) {
    if (!m_empty && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        emit clicked(m_index);
        // Returning without the base handler keeps the key event accepted, so it does not travel
        // on to the parent widget.
        return;
    }
    QFrame::keyPressEvent(e);
}

void BatteryCard::enterEvent(QEnterEvent* e) {
    m_hover = true;
    update();
    QFrame::enterEvent(e);
}

void BatteryCard::leaveEvent(QEvent* e) {
    m_hover = false;
    // Leaving also drops a pending press, so a release that follows emits nothing.
    m_pressed = false;
    update();
    QFrame::leaveEvent(e);
}

void BatteryCard::focusInEvent(QFocusEvent* e) {
    // The border's colour and width depend on the focus, so the card has to be redrawn when it
    // changes.
    update();
    QFrame::focusInEvent(e);
}

void BatteryCard::focusOutEvent(QFocusEvent* e) {
    update();
    QFrame::focusOutEvent(e);
}

// Red while the battery is not connected, in the theme's red (the light theme's is too dark to
// be read on the dark card); otherwise the theme's text colour, inherited so that it follows
// every switch of theme. Set through the palette: a style sheet set and cleared again can leave
// the label with the colour of the theme it was cleared in.
void BatteryCard::applyEstimateColour() {
    if (!m_estimate)
        return;
    QPalette p; // nothing set in it: every colour inherited
    if (m_estimateRed)
        p.setColor(QPalette::WindowText, themeColorsFor(this).error);
    m_estimate->setPalette(p);
}

void BatteryCard::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() != QEvent::PaletteChange)
        return;
    // Both calls cope with a card that has no contents yet. They set the palettes of child labels,
    // not the card's own, so they do not lead back here. An estimate that is not red inherits its
    // colour and needs no call.
    applyHealthWarning();
    if (m_estimateRed)
        applyEstimateColour();
}

} // namespace ostreva
