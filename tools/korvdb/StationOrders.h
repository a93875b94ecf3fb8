#pragma once

#include "engine/overview/PendingOrders.h"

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
    static bool writeDemoOrders(const QString &iniPath, const QDate &day, QString *error);

    // The orders marked as changed, in ascending local id (the client's own query). Reads only.
    static bool pendingOrders(const QString &iniPath, QList<PendingOrder> *orders, QString *error);

    // The list as a table for the terminal, with what happens to each order.
    static QString describe(const QList<PendingOrder> &orders);
};
