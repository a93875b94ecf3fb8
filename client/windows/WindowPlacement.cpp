/*
 * Fits a window's rectangle into a screen's available area, working on each axis separately.
 */
#include "windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// One axis: a length within [minimum, room], then a start so that it fits in [first, first + room).
void fit(int wantedStart, int wantedLength, int minimum, int first, int room, int &start, int &length)
{
    // The outer max lets the minimum win: wanted 800, minimum 600, room 500 gives 600.
    length = std::max(minimum, std::min(wantedLength, room));
    // Wanted start 1800, length 800, room 1920 from 0 gives 1120. If the length exceeds the room,
    // the inner value falls below `first` and the start becomes `first`.
    start = std::max(first, std::min(wantedStart, first + room - length));
}

} // namespace

QRect placeOnScreen(const QRect &wanted, const QSize &minimum, const QRect &available)
{
    int x = 0, y = 0, width = 0, height = 0;
    fit(wanted.x(), wanted.width(), minimum.width(), available.x(), available.width(), x, width);
    fit(wanted.y(), wanted.height(), minimum.height(), available.y(), available.height(), y, height);
    return QRect(x, y, width, height);
}

QRect availableAreaAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The fixed area serves only when there is no primary screen either.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
