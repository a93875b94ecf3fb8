#pragma once

#include <QRect>

class QScreen;

// Where a window goes: the wanted place and size, the size kept between `minimum` and
// the available area (the minimum wins on a screen smaller than it), then the place
// moved so that the whole window lies inside `available` (or starts at its top-left
// corner when the window is larger than it).
QRect placeOnScreen(const QRect &wanted, const QSize &minimum, const QRect &available);

// The available area (the screen without its task bars) of the screen under `point`,
// or of the primary screen when no screen is there.
QRect availableAreaAt(const QPoint &point);
