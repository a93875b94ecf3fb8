#pragma once

#include "engine/sync/SyncState.h"

#include <vector>

// The mapping of the web-to-local reply onto the local tables, kept as data: one table per
// entity (reply key, statement, each parameter with the element it comes from and its
// conversion, the child arrays, the prunes and the counter), read by ImportApplier. A row
// here reads like a row of the reply's layout: column, parameter, position, conversion.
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

struct Child
{
    const char *key; // member of the children object
    const char *sql;
    std::vector<Binding> bindings;
    Source idSource;    // where the id of the exclusion list is read
    const char *clause; // exclusion clause, around the list: clause + list + clauseEnd
    const char *clauseEnd;
    const char *separator; // between the ids of the list
};

// Deletes the local children of a parent that the received child array did not name.
struct Prune
{
    const char *prefix;
    const char *suffix;
    const char *param;
    int parentPosition;
    int child; // index into Entity::children whose exclusion list it takes
};

// The collaborator's link to a user: upsert when the position holds a user id, delete
// when it holds 0.
struct UserLink
{
    int position;
    const char *upsertSql;
    const char *deleteSql;
    const char *parentParam;
    int parentPosition;
    const char *userParam;
};

struct Entity
{
    const char *key;
    const char *sql;
    std::vector<Binding> bindings;
    int SyncCounters::*counter;
    int sizeWithChildren = 0; // a row of exactly this size ends with its children object
    std::vector<Child> children = {};
    std::vector<Prune> prunes = {};
    const UserLink *userLink = nullptr;
};

// The entities in the order they are applied.
const std::vector<Entity> &all();

// A user row's id.
inline constexpr int UserIdPosition = 9;

// Positions of a unit-parameter row that decide about its file.
inline constexpr int ParameterHasFilePosition = 3;
inline constexpr int ParameterFileNamePosition = 2;

} // namespace ImportEntities
