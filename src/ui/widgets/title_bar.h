#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace ostreva {

class TitleLabel;

// The flat title bar of every screen: an optional leading button, the title, and action
// buttons on the right. Icons are redrawn in the title colour whenever the theme changes.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TitleBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

    using IconFactory = std::function<QIcon(const QColor&)>;
    // A button on the left (usually "back").
    QToolButton* setLeading(IconFactory icon, const QString& toolTip, const QString& objectName);
    // A button on the right, in the order added.
    QToolButton* addAction(IconFactory icon, const QString& toolTip, const QString& objectName);
    // Any widget on the right (a switch, a busy indicator).
    void addWidget(QWidget* w);

    // The "Back" button on the left; `onBack` runs on a click (most screens pop themselves).
    QToolButton* setBack(std::function<void()> onBack);
    // The "Home" button on the left; `onHome` runs on a click.
    QToolButton* setHome(std::function<void()> onHome);

    enum class TitleAlignment {
        Start,     // after the leading button
        Centre,    // in the middle of the room between the buttons
        BarCentre, // in the middle of the whole bar: a blank on the right balances the leading button
    };
    // Called once the buttons are added.
    void setTitleAlignment(TitleAlignment alignment);
    // A title too long for its room ends in an ellipsis, and the whole title is its tool tip
    // (screens titled by a battery's name). title() stays the whole title.
    void setTitleElided(bool elided);

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    QToolButton* makeButton(IconFactory icon, const QString& toolTip, const QString& objectName);
    void refreshIcons();
    TitleLabel* m_title;
    QHBoxLayout* m_layout;
    QHBoxLayout* m_leading;
    std::vector<std::pair<QToolButton*, IconFactory>> m_buttons;
};

} // namespace ostreva
