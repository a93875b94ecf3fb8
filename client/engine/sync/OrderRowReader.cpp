/*
 * Turns the current row of a query into an ordered JSON object, following the column table. Every
 * typed read passes through required(), so the first NULL or unconvertible value ends the row with
 * a failure. Defaults for NULL come from the selection's COALESCE, not from here. The query and
 * the columns are held by reference and must outlive the reader; moving to the next row is left to
 * the caller.
 */
#include "engine/sync/OrderRowReader.h"

#include "text/DecimalText.h"

#include <QSqlQuery>

#include <stdexcept>

using nlohmann::ordered_json;
using OrderColumns::Kind;

OrderRowReader::OrderRowReader(const QSqlQuery &query, const std::vector<OrderColumns::Column> &columns, QString row)
    : m_query(query)
    , m_columns(columns)
    , m_row(std::move(row))
{
}

Result<ordered_json> OrderRowReader::object() const
{
    ordered_json object;
    for (int index = 0; index < int(m_columns.size()); ++index) {
        const OrderColumns::Column &column = m_columns[size_t(index)];
        ordered_json &member = object[column.name];
        switch (column.kind) {
        case Kind::Integer:
        case Kind::WebId: {
            const Result<qint64> value = integer(index);
            if (!value)
                return value.failure();
            member = *value;
            break;
        }
        case Kind::Text:
        case Kind::Stamp:
        // Both stamp kinds arrive as text already cut to 19 characters by the selection, so they
        // are passed on as they are.
        case Kind::StampOrEmpty:
        case Kind::TrimmedText:
        case Kind::Decimal: {
            const Result<QString> value = column.kind == Kind::TrimmedText ? trimmedText(index)
                                          : column.kind == Kind::Decimal   ? decimal(index, column.scale)
                                                                           : text(index);
            if (!value)
                return value.failure();
            member = value->toStdString();
            break;
        }
        }
    }
    return object;
}

Failure OrderRowReader::fail(int index, const QString &why) const
{
    // Gives, for example, "pedido 17: TP_FRETE sem valor (NULL)".
    return Failure::of(Failure::Kind::BadValue,
                       QStringLiteral("%1: %2 %3").arg(m_row, QLatin1String(m_columns[size_t(index)].name), why));
}

Result<QVariant> OrderRowReader::required(int index) const
{
    const QVariant value = m_query.value(index);
    // Checked before any conversion, since a NULL would otherwise turn into 0 or an empty text and
    // be sent as a real value.
    if (value.isNull())
        return fail(index, QStringLiteral("sem valor (NULL)"));
    return value;
}

Result<qint64> OrderRowReader::integer(int index) const
{
    const Result<QVariant> read = required(index);
    if (!read)
        return read.failure();
    bool ok = false;
    const qint64 value = read->toLongLong(&ok);
    if (!ok)
        return fail(index, QStringLiteral("não é um número inteiro"));
    return value;
}

Result<QString> OrderRowReader::text(int index) const
{
    const Result<QVariant> read = required(index);
    if (!read)
        return read.failure();
    return read->toString();
}

Result<QString> OrderRowReader::trimmedText(int index) const
{
    // Pascal-style: everything up to the space goes at both ends.
    const Result<QString> read = text(index);
    if (!read)
        return read;
    const QString &value = *read;
    // For "  ab " (5 characters) first stops at 2 and last at 4, leaving "ab". A text of blanks
    // alone moves first up to last and gives an empty one. Tabs and line breaks are below 0x20 and
    // go too.
    qsizetype first = 0;
    qsizetype last = value.size();
    while (first < last && value.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && value.at(last - 1).unicode() <= 0x20)
        --last;
    return value.mid(first, last - first);
}

Result<QString> OrderRowReader::decimal(int index, int decimals) const
{
    const Result<QVariant> read = required(index);
    if (!read)
        return read.failure();
    bool ok = false;
    const double value = read->toDouble(&ok);
    if (!ok)
        return fail(index, QStringLiteral("não é um número"));
    Result<QString> text = decimalText(value, decimals);
    // The reason from decimalText knows neither row nor column, so it is wrapped again to name
    // both.
    if (!text)
        return fail(index, text.failure().reason);
    return text;
}
