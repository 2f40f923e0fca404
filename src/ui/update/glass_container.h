#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace ostreva {

// The raised panel every update notice is drawn on: 480 wide, rounded, with a soft shadow, a
// bold heading and the card's content under it. Never takes the keyboard focus.
class GlassContainer : public QFrame {
    Q_OBJECT
public:
    static constexpr int panelWidth = 480;

    GlassContainer(const QString& heading, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return m_content; }
    QLabel* heading() const { return m_heading; }

    // The card's action failed: `text` is shown under the content, with "Close" to dismiss the
    // card (closeClicked). A second failure replaces the text.
    virtual void showError(const QString& text);

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void colourError();

    QLabel* m_heading;
    QVBoxLayout* m_content;
    QLabel* m_error = nullptr;
};

} // namespace ostreva
