#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <optional>

// The dates and times of this system are wall-clock texts without a zone: "yyyy-mm-dd"
// and "yyyy-mm-dd hh:nn:ss", written by the web service and by the database. A local-time
// QDateTime does not exist for some of them (a day whose clock jumps forward at midnight
// has no 00:00:01), so they are never turned into one: they stay texts, QDate and QTime,
// or QDateTime values in Qt::UTC, which no zone rule touches.
namespace WallClock {

inline const QString DayFormat = QStringLiteral("yyyy-MM-dd");
inline const QString StampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// "yyyy-mm-dd" (surrounding blanks ignored); empty when the text is not such a day.
std::optional<QDate> parseDay(const QString &text);
// "yyyy-mm-dd hh:nn:ss" (surrounding blanks ignored) as a Qt::UTC value; empty when the
// text is not such a stamp.
std::optional<QDateTime> parseStamp(const QString &text);

// A wall-clock stamp from its day and time, in Qt::UTC.
QDateTime stamp(QDate day, QTime time);

QString dayText(QDate day);
// The stamp's own fields, whatever its time zone setting.
QString stampText(const QDateTime &stamp);

// What to bind to a TIMESTAMP parameter for a stamp text: the QIBASE driver writes the
// value's date() and time() as they are, so a Qt::UTC value reaches the column unchanged.
// An invalid text gives a null value.
QVariant stampParam(const QString &text);

// The driver reads a TIMESTAMP column back as a local-time QDateTime (invalid inside a
// clock jump). Select such a column through this expression instead and read the field
// with stampOfField: "LEFT(CAST(column AS VARCHAR(32)), 19)".
QString stampColumn(const QString &column);
// The stamp text of a field selected through stampColumn (or an empty text for NULL).
QString stampOfField(const QVariant &field);

} // namespace WallClock
