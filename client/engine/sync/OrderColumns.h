#pragma once

#include <vector>

// What the export sends of each order and of its items, receipts and cancellations: one
// table per kind of row, one line per column, in the order of the members of its JSON
// object. The selections of the orders, the reading of their rows and their JSON objects are
// all made from these tables: a column sent to the web is named here and nowhere else.
namespace OrderColumns {

// How a column is selected, read and sent.
enum class Kind {
    Integer,      // a JSON number; NULL fails the step
    WebId,        // a JSON number, 0 when NULL (the web has given none yet)
    Text,         // a JSON string, the text as stored; NULL fails the step
    TrimmedText,  // a JSON string, trimmed at both ends; empty when NULL
    Stamp,        // a JSON string, the TIMESTAMP as "yyyy-mm-dd hh:nn:ss"; NULL fails the step
    StampOrEmpty, // the same, empty when NULL
    Decimal,      // a JSON string with `scale` decimals and "."; NULL fails the step
};

struct Column
{
    const char *name; // the table's column and the JSON member it becomes
    Kind kind;
    int scale = 0; // decimals of a Decimal
};

// One kind of row the export sends.
struct RowKind
{
    const char *table;
    const char *alias;
    const char *member;  // the order object's member that lists these rows; null for the order itself
    const char *rowName; // how a message names one row ("item 13 do pedido 2")
    bool namedById;      // the row's name carries its first column, its local id
    std::vector<Column> columns;
};

// The order ("PEDVEN"), whose first column is its local id.
const RowKind &order();
// Its items, receipts and cancellations, in the order their members end the order object.
const std::vector<RowKind> &children();

} // namespace OrderColumns
