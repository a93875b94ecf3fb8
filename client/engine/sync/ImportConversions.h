#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include "failure/Result.h"

#include <nlohmann/json.hpp>

// The conversions that turn one element of a positional reply row into the value a
// statement parameter receives. Each is a small pure function; a value that does not
// convert gives a failure of kind BadValue with the reason, and the caller adds where it
// was read.
// Dates and times are bound as QDate, QTime and Qt::UTC QDateTime built from the text's
// own fields, so no time zone rule can shift a wall-clock value on its way to the database.
namespace ImportConversions {

using Element = nlohmann::ordered_json;

// The element's text: a string as it stands, a number in its default text form. A JSON
// null, boolean, object or array is an error: only numbers and strings carry values.
Result<QString> textOf(const Element &element);

// Characters with codes up to 32 removed at both ends.
QString trimmedText(const QString &text);

Result<int> toInt(const Element &element);                // 32-bit signed integer
Result<QVariant> toText(const Element &element);          // the text unchanged
Result<QVariant> toTextOrNull(const Element &element);    // NULL when blank, otherwise untrimmed
Result<QVariant> toTrimmedOrNull(const Element &element); // NULL when blank, otherwise trimmed
Result<QVariant> toTimestamp(const Element &element);     // "yyyy-mm-dd[ hh:nn[:ss]]", midnight without a time
Result<QVariant> toDate(const Element &element);          // "yyyy-mm-dd"
Result<QVariant> toDateOrNull(const Element &element);    // NULL when blank, otherwise a date
Result<QVariant> toTime(const Element &element);          // "hh:nn" or "hh:nn:ss"
Result<QVariant> toDecimal(const Element &element);       // "." or the regional separator, no thousands

// Text-level forms the above are made of (also used for the texts of permission links).
Result<int> parseInt(const QString &text);
Result<QDateTime> parseTimestamp(const QString &text);
Result<QDate> parseDate(const QString &text);
Result<QTime> parseTime(const QString &text);
Result<double> parseDecimal(const QString &text, QChar regionalSeparator);

// A permission link's text "link;permission": two decimal integers around one ";".
struct PermissionLink
{
    int linkId = 0;
    int permissionId = 0;
};
Result<PermissionLink> parsePermissionLink(const QString &text);

} // namespace ImportConversions
