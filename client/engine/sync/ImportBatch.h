#pragma once

#include "engine/sync/ImportEntities.h"

#include <QString>

#include <vector>

// The statements that apply many reply rows at once. A statement through the driver costs
// far more than a row written by the engine, so rows go to the database a batch at a time:
// one EXECUTE BLOCK runs a table's upsert once per row, and one DELETE prunes the children
// of a batch of parents.
namespace ImportBatch {

// Firebird reads a statement's text of at most 64 KB; a batch keeps well below it.
inline constexpr qsizetype MaxStatementText = 60000;

// The table's UPDATE OR INSERT statement for `rows` rows in one EXECUTE BLOCK. Its input
// parameters are bound by position: row after row, each row's values in the order of its
// bindings. A text parameter is as long as `textLengths` says for its binding (UTF-8
// characters, the longest text of the batch rounded up): typed as its column, a long text
// column would make every execution move a message of its full length. The others are
// typed as the columns they fill.
QString upsertBlock(const ImportEntities::Upsert &table, int rows, const std::vector<int> &textLengths);

// Whether a binding's value is bound as a text.
bool isText(const ImportEntities::Binding &binding);
// The declared length for texts of at most `longest` characters.
int textLength(qsizetype longest);

// How many rows' statements fit in one block's text.
int rowsPerBlock(const ImportEntities::Upsert &table);

// Deletes the children of kind `child` of `parents` parents whose id is none of `kept` ids
// (no exclusion when `kept` is 0): "DELETE FROM T WHERE P IN (?, …) AND ID NOT IN (?, …);",
// parents' ids bound first.
QString pruneOfParents(const ImportEntities::Child &child, qsizetype parents, qsizetype kept);

// A list's length rounded up, so that batches of nearly equal size share one statement text
// (the list is padded by repeating a value, which changes nothing in an IN list).
qsizetype listSize(qsizetype count);

} // namespace ImportBatch
