#include "engine/sync/OrderRowReader.h"

#include "text/DecimalText.h"

#include <QSqlQuery>

using nlohmann::ordered_json;
using OrderColumns::Kind;

OrderRowReader::OrderRowReader(const QSqlQuery &query, const std::vector<OrderColumns::Column> &columns, QString row)
    : m_query(query)
    , m_columns(columns)
    , m_row(std::move(row))
{
}

ordered_json OrderRowReader::object() const
{
    ordered_json object;
    for (int index = 0; index < int(m_columns.size()); ++index) {
        const OrderColumns::Column &column = m_columns[size_t(index)];
        ordered_json &member = object[column.name];
        switch (column.kind) {
        case Kind::Integer:
        case Kind::WebId:
            member = integer(index);
            break;
        case Kind::Text:
        case Kind::Stamp:
        case Kind::StampOrEmpty:
            member = text(index).toStdString();
            break;
        case Kind::TrimmedText:
            member = trimmedText(index).toStdString();
            break;
        case Kind::Decimal:
            member = decimal(index, column.scale).toStdString();
            break;
        }
    }
    return object;
}

void OrderRowReader::fail(int index, const QString &why) const
{
    throw OrderDataError(
        QStringLiteral("%1: %2 %3").arg(m_row, QLatin1String(m_columns[size_t(index)].name), why).toStdString());
}

QVariant OrderRowReader::required(int index) const
{
    const QVariant value = m_query.value(index);
    if (value.isNull())
        fail(index, QStringLiteral("sem valor (NULL)"));
    return value;
}

qint64 OrderRowReader::integer(int index) const
{
    bool ok = false;
    const qint64 value = required(index).toLongLong(&ok);
    if (!ok)
        fail(index, QStringLiteral("não é um número inteiro"));
    return value;
}

QString OrderRowReader::text(int index) const
{
    return required(index).toString();
}

QString OrderRowReader::trimmedText(int index) const
{
    // Pascal-style: everything up to the space goes at both ends.
    const QString value = text(index);
    qsizetype first = 0;
    qsizetype last = value.size();
    while (first < last && value.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && value.at(last - 1).unicode() <= 0x20)
        --last;
    return value.mid(first, last - first);
}

QString OrderRowReader::decimal(int index, int decimals) const
{
    bool ok = false;
    const double value = required(index).toDouble(&ok);
    if (!ok)
        fail(index, QStringLiteral("não é um número"));
    const Result<QString> text = decimalText(value, decimals);
    if (!text)
        fail(index, text.failure().reason);
    return *text;
}
