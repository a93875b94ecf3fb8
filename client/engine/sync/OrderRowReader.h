#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

class QSqlQuery;

// A required value that the row does not hold (a NULL where the export reads without a
// default, a value of the wrong kind). The message names the row and the column.
class OrderDataError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the current row of an order selection as the web request needs it. Columns are
// found by their place in the SELECT list (`columns`, in statement order): the driver's
// record lookup asks the catalogue on every call, which a row-by-row reader cannot pay.
// `row` names the row in messages ("pedido 17", "item 3 do pedido 17").
class OrderRowReader
{
public:
    OrderRowReader(const QSqlQuery &query, const QStringList &columns, QString row);

    qint64 integer(const char *column) const;
    // The text as stored, or trimmed at both ends (Pascal-style: everything up to the space).
    QString text(const char *column) const;
    QString trimmedText(const char *column) const;
    // A decimal text with a fixed number of decimals and "." (see decimalText).
    QString decimal(const char *column, int decimals) const;

    // The value as it stands, NULL included.
    QVariant value(const char *column) const;

private:
    QVariant required(const char *column) const;
    [[noreturn]] void fail(const char *column, const QString &why) const;

    const QSqlQuery &m_query;
    const QStringList &m_columns;
    QString m_row;
};
