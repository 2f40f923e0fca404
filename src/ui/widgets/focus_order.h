#pragma once

class QWidget;

namespace ostreva::focusorder {

// Puts the controls inside `container` into the Tab chain right after `first`, in the order its
// layouts place them (top to bottom, left to right in a row). Qt chains widgets in the order they
// were made: content made after the screen (a list built once its data has loaded) would
// otherwise come last, after everything below it. Gives back the last control chained (`first`
// when there is none).
QWidget* followLayout(QWidget* first, QWidget* container);

} // namespace ostreva::focusorder
