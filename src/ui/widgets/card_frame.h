#pragma once

class QFrame;
class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace ostreva {

// The raised, rounded card that screens list their readings in: a bold title, a divider under
// it, then the card's rows.
struct CardFrame {
    QVBoxLayout* layout = nullptr;
    QLabel* title = nullptr;    // none for an untitled card
    QWidget* divider = nullptr; // none for an untitled card
};

// Lays out `card` as such a card (an empty title gives no heading) and gives it its shadow.
CardFrame buildCardFrame(QFrame* card, const QString& title);
// Paints the card's rounded surface and its divider in the current theme (from paintEvent).
void paintCardFrame(QFrame* card, const CardFrame& frame);

// A column of cards that keeps a readable width on a wide window and fills a narrow one:
// `holder` goes into the scroll area, the cards into `layout`.
struct ReadableColumn {
    QWidget* holder = nullptr;
    QVBoxLayout* layout = nullptr;
};
ReadableColumn makeReadableColumn(const QString& contentName);

} // namespace ostreva
