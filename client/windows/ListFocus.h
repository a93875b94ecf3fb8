#pragma once

class QAbstractItemView;

// A list or table the user reads and picks from, reached with Tab like any control: Tab
// moves on to the next control instead of from cell to cell (the arrows move inside), and
// while the list has the focus its frame is drawn in the highlight colour, since its
// selected row looks the same with or without the focus.
namespace ListFocus {

void apply(QAbstractItemView *view);

} // namespace ListFocus
