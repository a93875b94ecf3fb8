#pragma once

#include <QDate>
#include <QHash>

#include "failure/Result.h"

#include <nlohmann/json.hpp>

class Tdm;

// The orders of `day` to send to the web: marked as changed, attendance status above 1,
// last updated on that day, in ascending local id. Each is an order object of
// "refreshaDia_L2W.php" with its items ("PRODSERVS"), receipts ("RECEBTOS") and
// cancellation ("CANCEL"), each list present only when it has rows.
// Connects the database if needed and leaves it connected; a failure is the database's, or
// one of kind BadValue for a NULL in a column read without a default.
//
// `versions`, when given, receives each selected order's row version (the transaction
// that last wrote the row, by local id): the write-back compares it to tell an order that
// another program changed after it was selected.
using OrderVersions = QHash<qint64, qint64>;
Result<nlohmann::ordered_json> changedOrders(Tdm &dm, const QDate &day, OrderVersions *versions = nullptr);
