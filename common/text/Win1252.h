#pragma once

#include <QString>

// The order-entry software that shares the database connects with the character set
// WIN1252 and cannot read a row holding a character outside it. Every text the programs
// write into a text column goes through fitToWin1252.
namespace Win1252 {

// True when every character of the text has a WIN1252 code.
bool representable(const QString &text);
// The text with every character that WIN1252 lacks replaced by "?" (one per character,
// a surrogate pair counting as one). Texts that fit are returned as they are, unchanged
// and uncopied.
QString fitToWin1252(const QString &text);

} // namespace Win1252
