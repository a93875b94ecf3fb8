#pragma once

#include "engine/sync/SyncState.h"

#include <optional>
#include <string>
#include <vector>

// The mapping of the web-to-local reply onto the local tables, kept as data: one table per
// entity (reply key, the table its rows go to with each column's parameter, the element it
// comes from and its conversion, the child arrays and the counter), read by ImportApplier.
// A row here reads like a row of the reply's layout: column, parameter, position,
// conversion. Every statement of the import (each upsert, its batched EXECUTE BLOCK, each
// prune and the collaborator's user link) is made from these tables by ImportStatements
// and ImportBatch; none is written out by hand.
namespace ImportEntities {

enum class Conversion {
    Int,           // 32-bit signed integer
    Text,          // the text unchanged
    TextOrNull,    // NULL when blank, otherwise untrimmed
    TrimmedOrNull, // NULL when blank, otherwise trimmed
    Timestamp,     // "yyyy-mm-dd hh:nn:ss", a date alone is midnight
    Date,          // "yyyy-mm-dd"
    DateOrNull,    // NULL when blank
    Time,          // "hh:nn" or "hh:nn:ss"
    Decimal,       // "." or the regional decimal separator
    Verifier,      // a password verifier made from the received password
    ParameterFile, // the unit-parameter file's bytes (position: its name) or NULL
};

// Where a parameter's value is read.
enum class Source {
    Row,            // the row's own element at `position`
    Parent,         // the parent row's element at `position` (child statements)
    PermissionLink, // first piece of a permission text (element `position`)
    PermissionId,   // second piece of a permission text (element `position`)
};

struct Binding
{
    const char *column;
    const char *param;
    Source source;
    int position;
    Conversion conversion;
};

// The rows of one table written from the reply: an UPDATE OR INSERT of the bindings'
// columns, in their order, matching on the first one, the table's key.
struct Upsert
{
    const char *table;
    std::vector<Binding> bindings;
    std::string sql = {}; // the statement of one row, made from the two above
};

// A child array of a row. Its bindings name the parent's id (Source::Parent), the column by
// which the parent's children are found; the first binding is the child's own id. After a
// row's children are applied, its local children of each kind that the web did not send
// are deleted (the prune), in the order the kinds are listed.
struct Child
{
    const char *key; // member of the children object
    Upsert rows;
};

// The collaborator's link to a user: upserted when the row holds a user id at the position
// of the link's second binding, deleted (by the link's key, its first binding) when it
// holds 0.
struct UserLink
{
    Upsert rows;
    std::string deleteSql = {}; // made from `rows`
};

struct Entity
{
    const char *key;
    Upsert rows;
    int SyncCounters::*counter;
    int sizeWithChildren = 0; // a row of exactly this size ends with its children object
    std::vector<Child> children = {};
    std::optional<UserLink> userLink = {};
};

// The binding of a child's parent id (every child has one: the entities are checked when
// they are made).
const Binding &parentOf(const Child &child);

// The entities in the order they are applied.
const std::vector<Entity> &all();
// The upsert of a top-level table, for whoever else writes the rows the web sends (the
// configuration dialog writes a user's parameter as the import does). A table the import
// does not write is a fault of the code and ends the program.
const Upsert &upsertOf(const char *table);

// A user row's id.
inline constexpr int UserIdPosition = 9;

// Positions of a unit-parameter row that decide about its file.
inline constexpr int ParameterHasFilePosition = 3;
inline constexpr int ParameterFileNamePosition = 2;

} // namespace ImportEntities
