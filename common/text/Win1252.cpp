#include "text/Win1252.h"

namespace {

// The characters of WIN1252's codes 0x80-0x9F (the other codes are Latin-1's own).
bool inUpperTable(char16_t c)
{
    switch (c) {
    case 0x20AC:
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
        return true;
    default:
        return false;
    }
}

bool fits(char16_t c)
{
    // 0x80-0x9F are control characters in Unicode; WIN1252 gives those codes to others.
    return c < 0x80 || (c >= 0xA0 && c <= 0xFF) || inUpperTable(c);
}

} // namespace

bool Win1252::representable(const QString &text)
{
    for (const QChar c : text)
        if (!fits(c.unicode()))
            return false;
    return true;
}

QString Win1252::fitToWin1252(const QString &text)
{
    // Most texts are plain: one pass that finds nothing to replace returns them as they are.
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype first = 0;
    while (first < size && (data[first] < 0x80 || fits(data[first])))
        ++first;
    if (first == size)
        return text;

    QString fitted;
    fitted.reserve(size);
    fitted.append(text.constData(), first);
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = data[i];
        if (fits(c)) {
            fitted.append(QChar(c));
            continue;
        }
        fitted.append(QLatin1Char('?'));
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1]))
            ++i; // one character outside the basic plane, one "?"
    }
    return fitted;
}
