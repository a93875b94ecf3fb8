/*
 * Reads the sales orders still marked as changed and prints them as a plain text table. The query
 * supplies the rows both for this table and for the overview, while the wording of each situation
 * is borrowed from WaitingOrder so that the two agree.
 */
#include "engine/overview/PendingOrders.h"

#include "db/DatabaseErrorText.h"
#include "engine/overview/OverviewReader.h"

#include <QSqlError>
#include <QSqlQuery>

Result<QList<PendingOrder>> ordersAwaitingUpload(QSqlDatabase &db)
{
    QList<PendingOrder> orders;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The inner cast drops the time of day and the outer one turns the date into text.
    if (!query.exec(QStringLiteral(
            "SELECT PV.ID_PEDVEN_L, CAST(CAST(PV.DT_UPDATE AS DATE) AS VARCHAR(10)) AS DIA, PV.OP_STATUS_ATEND, "
            "PV.ID_PEDVEN_WPK FROM PEDVEN PV WHERE PV.OP_CHANGED_L = 1 ORDER BY PV.ID_PEDVEN_L")))
        return databaseFailure(query.lastError());
    while (query.next()) {
        PendingOrder order;
        order.localId = query.value(0).toInt();
        order.day = query.value(1).toString();
        // A NULL status reads as 0, which goesToExport() refuses, so such an order is listed as
        // waiting for attendance.
        order.attendance = query.value(2).toInt();
        order.webId = query.value(3).isNull() ? QString() : query.value(3).toString();
        orders.append(order);
    }
    query.finish();
    return orders;
}

QString describePendingOrders(const QList<PendingOrder> &orders)
{
    if (orders.isEmpty())
        return QStringLiteral("Nenhum pedido aguardando envio ao serviço web.\n");
    // A positive width pads on the left and a negative one on the right. The rows below must use
    // the same widths; a longer value is not cut and pushes its row out of line.
    QString text = QStringLiteral("%1  %2  %3  %4  %5\n")
                       .arg(QStringLiteral("PEDIDO"), 10)
                       .arg(QStringLiteral("DIA"), -10)
                       .arg(QStringLiteral("STATUS"), 6)
                       .arg(QStringLiteral("ID WEB"), 10)
                       .arg(QStringLiteral("SITUAÇÃO"));
    for (const PendingOrder &order : orders) {
        // The signed-in window's own words, with what only an administrator needs after them.
        WaitingOrder waiting;
        waiting.order = order;
        // Only the status decides here, no logs are read: an order named in an export failure
        // still appears as due in the next update.
        waiting.reason = goesToExport(order.attendance) ? WaitReason::NextRun : WaitReason::Attendance;
        const QString situation =
            waiting.reasonText()
            + (waiting.reason == WaitReason::NextRun ? QStringLiteral(" (dia %1)").arg(order.day)
                                                     : QStringLiteral(" (status 1 ou menor): não é enviado"));
        text += QStringLiteral("%1  %2  %3  %4  %5\n")
                    .arg(order.localId, 10)
                    .arg(order.day, -10)
                    .arg(order.attendance, 6)
                    .arg(order.webId.isEmpty() ? QStringLiteral("-") : order.webId, 10)
                    .arg(situation);
    }
    return text;
}
