#include "engine/sync/ImportStatements.h"

#include <QStringList>

using namespace ImportEntities;

namespace ImportStatements {

QString upsert(const Upsert &rows)
{
    return upsert(rows, [&rows](int index) { return QLatin1String(rows.bindings[size_t(index)].param); });
}

QString upsert(const Upsert &rows, const std::function<QString(int)> &parameter)
{
    QStringList columns;
    QStringList values;
    for (int index = 0; index < int(rows.bindings.size()); ++index) {
        columns << QLatin1String(rows.bindings[size_t(index)].column);
        values << QLatin1Char(':') + parameter(index);
    }
    return QStringLiteral("UPDATE OR INSERT INTO %1 (%2) VALUES (%3) MATCHING (%4);")
        .arg(QLatin1String(rows.table), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
             QLatin1String(rows.bindings.front().column));
}

QString deleteByKey(const Upsert &rows)
{
    const Binding &key = rows.bindings.front();
    return QStringLiteral("DELETE FROM %1 WHERE %2 = :%3;")
        .arg(QLatin1String(rows.table), QLatin1String(key.column), QLatin1String(key.param));
}

QString ofOneParent(const Child &child)
{
    return QStringLiteral("= :") + QLatin1String(parentOf(child).param);
}

QString deleteChildren(const Child &child, const QString &parents, const QString &ids)
{
    QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 %3")
                      .arg(QLatin1String(child.rows.table), QLatin1String(parentOf(child).column), parents);
    if (!ids.isEmpty())
        sql += QStringLiteral(" AND %1 %2").arg(QLatin1String(child.rows.bindings.front().column), ids);
    return sql + QLatin1Char(';');
}

QString childIds(const Child &child, const QString &parents)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4;")
        .arg(QLatin1String(child.rows.bindings.front().column), QLatin1String(child.rows.table),
             QLatin1String(parentOf(child).column), parents);
}

} // namespace ImportStatements
