/*
 * Lets the user type a grid voltage and save it, with the page holding both the text being typed
 * and the last saved value. Each change of the field goes to the page through textChanged, and
 * Return or the button asks the page to save what it holds. On a redraw, refresh() carries the
 * page's text back into the field and applies the theme colours. The field is touched only where
 * it differs, so that a redraw does not disturb typing.
 */
#include "ui/settings/settings_grid_voltage_panel.h"

#include "core/body_text.h"
#include "core/settings_rules.h"
#include "ui/settings/settings_page.h"
#include "ui/widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

namespace ostreva {

namespace {

// Keeps the leading part of the text that is digits with at most one decimal point.
class GridVoltageValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Repairs the input in place and accepts the result, so a pasted "230V" becomes "230" where an
    // Invalid answer would refuse the whole paste. The cursor is pulled back to the new end, here
    // from 4 to 3. QLineEdit emits returnPressed only for acceptable input, so Return works with
    // an empty field too.
    State validate(QString& input, int& pos) const override {
        const QString kept = settingsrules::gridVoltageFilter(input);
        if (kept != input) {
            input = kept;
            pos = qMin(pos, int(kept.size()));
        }
        return Acceptable;
    }
};

} // namespace

SettingsGridVoltagePanel::SettingsGridVoltagePanel(SettingsPage& page, QWidget* parent)
    : SettingsPanelBody(page, parent) {
    setObjectName(QStringLiteral("gridVoltageBody"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    m_note = new QLabel(
        QStringLiteral("Enter your home's nominal grid voltage (e.g., 120, 220, 230) to enable grid current "
                       "calculation on the sensor page."),
        this);
    m_note->setWordWrap(true);
    col->addWidget(m_note);
    m_label = new QLabel(QStringLiteral("Grid Voltage (V)"), this);
    col->addWidget(m_label);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("gridVoltageField"));
    m_field->setPlaceholderText(QStringLiteral("e.g., 230"));
    m_field->setAccessibleName(QStringLiteral("Grid Voltage (V)"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_field->setValidator(new GridVoltageValidator(m_field));
    m_field->setMaxLength(int(settingsrules::gridVoltageChars));
    m_field->setMinimumHeight(38);
    m_label->setBuddy(m_field);
    col->addWidget(m_field);
    // The page only stores the text here and does not redraw, so setText() in refresh() cannot
    // start a loop.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_page._setGridVoltageText(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_page._saveGridVoltage(); });
    m_save = new QPushButton(QStringLiteral("Save Grid Voltage"), this);
    m_save->setObjectName(QStringLiteral("saveGridVoltageButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setMinimumHeight(38);
    col->addWidget(m_save);
    connect(m_save, &QPushButton::clicked, this, [this] { m_page._saveGridVoltage(); });
}

void SettingsGridVoltagePanel::refresh() {
    const ThemeColors c = themeColorsFor(this);
    m_note->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(c.subtleText.name()));
    // The placeholders are filled by number and not by position: %3, the text colour, stands
    // before %2, the colour of the focus border.
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: none; "
                                         "border-radius: 8px; padding: 8px; font-weight: 600; }"
                                         "QPushButton:focus { border: 2px solid %2; }")
                              .arg(c.primary.name(),
                                   c.dark ? QStringLiteral("#ffffff") : QStringLiteral("#0d47a1"),
                                   c.onPrimary.name()));
    const QString fieldSheet = QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                                              "border-radius: 8px; padding: 6px 10px; color: %3; }"
                                              "QLineEdit:focus { border: 2px solid %4; }")
                                   .arg(c.dark ? QStringLiteral("#2a2a2a") : QStringLiteral("#ffffff"),
                                        c.outline.name(), c.text.name(), c.primary.name());
    // Setting a style sheet makes Qt restyle the widget, so it is done only when the sheet
    // differs, for instance after a change of theme.
    if (m_field->styleSheet() != fieldSheet)
        m_field->setStyleSheet(fieldSheet);
    const QString& text = m_page.gridVoltageText();
    const QString shown = cutText(text, settingsrules::gridVoltageChars);
    // Equal sizes mean nothing was cut. The text is then set only if it differs, since setText()
    // would move the cursor to the end.
    if (shown.size() == text.size()) {
        if (m_field->text() != text)
            m_field->setText(text);
    } else if (m_field->text() != settingsrules::gridVoltageFilter(shown)) {
        // A stored text longer than any voltage shows cut; the screen keeps the stored text
        // until the user types a new one.
        const QSignalBlocker quiet(m_field);
        m_field->setText(shown);
    }
}

// Reads the saved value and not the typed one, so the header stays at "Saved: 230 V" while a new
// number is being entered.
QString SettingsGridVoltagePanel::subtitle() const {
    const QString saved = m_page.savedGridVoltage();
    return saved.isEmpty() ? QStringLiteral("Not set")
                           : QStringLiteral("Saved: ") + cutText(saved, settingsrules::gridVoltageChars) +
                                 QStringLiteral(" V");
}

} // namespace ostreva
