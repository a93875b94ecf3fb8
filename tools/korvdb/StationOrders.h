#pragma once

#include "engine/overview/PendingOrders.h"
#include "failure/Result.h"

#include <QDate>
#include <QList>
#include <QString>

// The station's sales orders seen from the tools: the demo's orders, written as the
// order-entry software writes them, and the list of orders still marked as changed.
// The station is found through its INI file (section Database).
class StationOrders
{
public:
    // Writes the demo orders of `day` (ids 1001 to 1004, replaced if present): two attended
    // orders with items and receipts, one with a cancellation, and one not attended yet
    // (status 1) that must never be sent. All are marked as changed.
    static Result<void> writeDemoOrders(const QString &iniPath, const QDate &day);

    // The orders marked as changed, in ascending local id (the client's own query). Reads only.
    static Result<QList<PendingOrder>> pendingOrders(const QString &iniPath);

    // The list as a table for the terminal, with what happens to each order.
    static QString describe(const QList<PendingOrder> &orders);
};
