#include "engine/overview/PendingOrders.h"

#include "engine/db/SqlPair.h"

#include <QSqlError>
#include <QSqlQuery>

QList<PendingOrder> pedidos_aguardando_envio(QSqlDatabase &db)
{
    QList<PendingOrder> orders;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral(
            "SELECT PV.ID_PEDVEN_L, CAST(CAST(PV.DT_UPDATE AS DATE) AS VARCHAR(10)) AS DIA, PV.OP_STATUS_ATEND, "
            "PV.ID_PEDVEN_WPK FROM PEDVEN PV WHERE PV.OP_CHANGED_L = 1 ORDER BY PV.ID_PEDVEN_L")))
        throw DbError::from(query.lastError());
    while (query.next()) {
        PendingOrder order;
        order.localId = query.value(0).toInt();
        order.day = query.value(1).toString();
        order.attendance = query.value(2).toInt();
        order.webId = query.value(3).isNull() ? QString() : query.value(3).toString();
        orders.append(order);
    }
    query.finish();
    return orders;
}
