#pragma once

#include "failure/Result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One sales order still marked as changed (OP_CHANGED_L = 1): it has not reached the web
// service, or changed again since it did.
struct PendingOrder
{
    int localId = 0;    // ID_PEDVEN_L
    QString day;        // the day of its last change, "yyyy-mm-dd": the day it is sent on
    int attendance = 0; // OP_STATUS_ATEND
    QString webId;      // ID_PEDVEN_WPK, empty when the web has not given one yet
};

// Whether the export sends an order of this attendance status: only orders attended beyond
// status 1 go out; the others wait here whatever their mark.
inline bool goesToExport(int attendance)
{
    return attendance > 1;
}

// The orders marked as changed, in ascending local id, read on `db` (open). Reads only.
// Fails when the database cannot be read.
Result<QList<PendingOrder>> ordersAwaitingUpload(QSqlDatabase &db);

// The list as a table for a terminal or a text file, with what happens to each order.
QString describePendingOrders(const QList<PendingOrder> &orders);
