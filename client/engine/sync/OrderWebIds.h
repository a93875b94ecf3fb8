#pragma once

#include "engine/sync/OrderSelection.h"
#include "failure/Result.h"

#include <nlohmann/json.hpp>

class Tdm;

// Writes back what the web service acknowledged in a "refreshaDia_L2W.php" reply object:
// for each entry of "PEDVEN", in order, the order's web id (clearing its change mark) and,
// when the entry has exactly three elements, the web ids of its items ("PS") and receipts
// ("RC"); other kinds are ignored. Each order is written back in one transaction of its
// own: a malformed entry, or a failure, leaves the earlier orders written and its own order
// untouched. An order of `selected` (the row versions changedOrders saw) that another
// program changed since keeps its change mark, and still gets its web ids. Connects the
// database if needed and leaves it connected. A reply entry that cannot be read (not an
// array, a position missing, a text where an id stands) is a failure of kind WrongShape or
// WrongType that names the entry; a database failure is the database's.
// `written`, when given, grows by one for each order whose write-back was committed.
Result<void> writeWebIds(Tdm &dm, const nlohmann::json &replyObject, const OrderVersions &selected = {},
                         int *written = nullptr);
