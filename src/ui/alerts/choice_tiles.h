#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

class QPushButton;

namespace ostreva {

// A row of equal tiles of which one is highlighted, such as "Any", "Charging", "Discharging".
// Clicking a tile emits picked(index); the owner decides and calls setCurrent.
class ChoiceTiles : public QWidget {
    Q_OBJECT
public:
    // `names` become the tiles' object names (for tests and accessibility).
    ChoiceTiles(const QStringList& texts, const QStringList& names, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return m_current; }
    QPushButton* tile(int index) const { return m_tiles.at(size_t(index)); }
    // Redraws the tiles in the theme in place.
    void applyColours();

signals:
    void picked(int index);

private:
    std::vector<QPushButton*> m_tiles;
    int m_current = 0;
};

} // namespace ostreva
