/*
 * Turns columns of the query's current row into checked values, raising OrderDataError with the
 * row's label and the column. The typed getters go through required(), which refuses NULL before
 * converting. The query and column list are held by reference and must outlive the reader; the
 * label stays fixed when the query advances.
 */
#include "engine/sync/OrderRowReader.h"

#include "text/DecimalText.h"

#include <QSqlQuery>

OrderRowReader::OrderRowReader(const QSqlQuery &query, const QStringList &columns, QString row)
    : m_query(query)
    , m_columns(columns)
    , m_row(std::move(row))
{
}

QVariant OrderRowReader::value(const char *column) const
{
    // The match is case-sensitive, and the first of two equal names wins.
    const qsizetype index = m_columns.indexOf(QLatin1String(column));
    if (index < 0)
        throw OrderDataError(
            QStringLiteral("%1: coluna %2 desconhecida").arg(m_row, QLatin1String(column)).toStdString());
    return m_query.value(int(index));
}

void OrderRowReader::fail(const char *column, const QString &why) const
{
    throw OrderDataError(QStringLiteral("%1: %2 %3").arg(m_row, QLatin1String(column), why).toStdString());
}

QVariant OrderRowReader::required(const char *column) const
{
    const QVariant value = this->value(column);
    if (value.isNull())
        fail(column, QStringLiteral("sem valor (NULL)"));
    return value;
}

qint64 OrderRowReader::integer(const char *column) const
{
    bool ok = false;
    const qint64 value = required(column).toLongLong(&ok);
    if (!ok)
        fail(column, QStringLiteral("não é um número inteiro"));
    return value;
}

QString OrderRowReader::text(const char *column) const
{
    return required(column).toString();
}

QString OrderRowReader::trimmedText(const char *column) const
{
    const QString value = text(column);
    qsizetype first = 0;
    qsizetype last = value.size();
    // Tabs and line breaks go too: " A\r\n" ends with first 1 and last 2, giving "A". Blank text
    // gives an empty string, not an error.
    while (first < last && value.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && value.at(last - 1).unicode() <= 0x20)
        --last;
    return value.mid(first, last - first);
}

QString OrderRowReader::decimal(const char *column, int decimals) const
{
    bool ok = false;
    const double value = required(column).toDouble(&ok);
    if (!ok)
        fail(column, QStringLiteral("não é um número"));
    try {
        return decimalText(value, decimals);
    } catch (const std::invalid_argument &error) {
        // Rethrown so that a refused number also names its row and column.
        fail(column, QString::fromUtf8(error.what()));
    }
}
