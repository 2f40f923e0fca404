#pragma once

#include <QDialog>

namespace ostreva {

// The release notes of a version: "New Features" and "Improvements", each item on its own line
// ("- None" for an empty list; a long list cut, saying so), in a scrollable plain text view, with
// "Close". A click outside closes it
// as well. Placed at the left of the window it belongs to (80 from the left edge, 500 from the
// right).
class ChangelogDialog : public QDialog {
    Q_OBJECT
public:
    ChangelogDialog(const QString& version, const QString& releaseNotes, QWidget* window);

    static constexpr int leftInset = 80;
    static constexpr int rightInset = 500;

    // The notes as shown, line by line (headings included), for tests and accessibility.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
};

} // namespace ostreva
