#pragma once

#include <QColor>
#include <QToolButton>
#include <functional>

namespace ostreva {

// One item of the detail screen's bottom bar: an icon over a small label, both in the item's
// colour, with an optional small red dot at the icon's upper right corner.
class DetailNavItem : public QToolButton {
    Q_OBJECT
public:
    using IconFactory = std::function<QIcon(const QColor&)>;
    DetailNavItem(const QString& label, IconFactory icon, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void setBadge(bool on);
    bool hasBadge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    IconFactory m_icon;
    QColor m_color;
    bool m_badge = false;
};

} // namespace ostreva
