#pragma once

#include "engine/sync/OrderColumns.h"

#include "failure/Result.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

class QSqlQuery;

// Reads the current row of an order selection as the web request needs it. The selection
// lists `columns` first, in their order, so a column is read by its place: the driver's
// record lookup asks the catalogue on every call, which a row-by-row reader cannot pay.
// `row` names the row in messages ("pedido 17", "item 3 do pedido 17"). A required value
// that the row does not hold (a NULL where the export reads without a default, a value of
// the wrong kind) is a failure of kind BadValue that names the row and the column.
class OrderRowReader
{
public:
    OrderRowReader(const QSqlQuery &query, const std::vector<OrderColumns::Column> &columns, QString row);

    // The row's JSON object: one member per column, in column order, each read and written
    // as its kind says.
    Result<nlohmann::ordered_json> object() const;
    // The column at `index` as a required integer.
    Result<qint64> integer(int index) const;

private:
    Result<QVariant> required(int index) const;
    Result<QString> text(int index) const;
    Result<QString> trimmedText(int index) const;
    // A decimal text with a fixed number of decimals and "." (see decimalText).
    Result<QString> decimal(int index, int decimals) const;
    Failure fail(int index, const QString &why) const;

    const QSqlQuery &m_query;
    const std::vector<OrderColumns::Column> &m_columns;
    QString m_row;
};
