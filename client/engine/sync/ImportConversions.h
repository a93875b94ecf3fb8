#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <stdexcept>

// The conversions that turn one element of a positional reply row into the value a
// statement parameter receives. Each is a small pure function; a value that does not
// convert raises ConversionError with the reason, and the caller adds where it was read.
// Dates and times are bound as QDate, QTime and Qt::UTC QDateTime built from the text's
// own fields, so no time zone rule can shift a wall-clock value on its way to the database.
namespace ImportConversions {

using Element = nlohmann::ordered_json;

class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The element's text: a string as it stands, a number in its default text form. A JSON
// null, boolean, object or array is an error: only numbers and strings carry values.
QString textOf(const Element &element);

// Characters with codes up to 32 removed at both ends.
QString trimmedText(const QString &text);

int toInt(const Element &element);                // 32-bit signed integer
QVariant toText(const Element &element);          // the text unchanged
QVariant toTextOrNull(const Element &element);    // NULL when blank, otherwise untrimmed
QVariant toTrimmedOrNull(const Element &element); // NULL when blank, otherwise trimmed
QVariant toTimestamp(const Element &element);     // "yyyy-mm-dd[ hh:nn[:ss]]", midnight without a time
QVariant toDate(const Element &element);          // "yyyy-mm-dd"
QVariant toDateOrNull(const Element &element);    // NULL when blank, otherwise a date
QVariant toTime(const Element &element);          // "hh:nn" or "hh:nn:ss"
QVariant toDecimal(const Element &element);       // "." or the regional separator, no thousands

// Text-level forms the above are made of (also used for the texts of permission links).
int parseInt(const QString &text);
QDateTime parseTimestamp(const QString &text);
QDate parseDate(const QString &text);
QTime parseTime(const QString &text);
double parseDecimal(const QString &text, QChar regionalSeparator);

// A permission link's text "link;permission": two decimal integers around one ";".
struct PermissionLink
{
    int linkId = 0;
    int permissionId = 0;
};
PermissionLink parsePermissionLink(const QString &text);

} // namespace ImportConversions
