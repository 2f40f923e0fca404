#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

namespace ostreva {

// A panel of the settings page: a header row (coloured icon, bold title, optional subtitle,
// chevron) that can be clicked or activated with Enter/Space, and a body shown while the panel
// is expanded. The owner decides the expanded state; the header only asks for a change.
class ExpandablePanel : public QWidget {
    Q_OBJECT
public:
    using IconFactory = std::function<QIcon(const QColor&)>;

    ExpandablePanel(const QString& title, IconFactory icon, QColor iconColor, QWidget* parent = nullptr);

    QString title() const { return m_titleText; }
    void setSubtitle(const QString& subtitle);
    QString subtitle() const;

    // The body widget (owned by the panel from now on).
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }

    bool isExpanded() const { return m_expanded; }
    // Opens or closes the body, animated unless `animate` is false or the panel is not shown.
    void setExpanded(bool expanded, bool animate = true);

    // Length of the open/close animation (tests set 0).
    static int animationMs;

signals:
    // The header was clicked or activated; `isExpanded` is the state the tap asks for.
    void headerActivated(bool isExpanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* e) override;

private:
    void refreshColors();
    QString m_titleText;
    IconFactory m_icon;
    QColor m_iconColor;
    QWidget* m_header;
    QLabel* m_iconLabel;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_chevron;
    QWidget* m_bodyHolder;
    QVBoxLayout* m_bodyLayout;
    QWidget* m_body = nullptr;
    QPropertyAnimation* m_anim;
    bool m_expanded = false;
    bool m_refreshing = false;
};

} // namespace ostreva
