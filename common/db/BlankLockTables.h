#pragma once

#include <QString>

// The embedded engine keeps the lock table of each database in a file of its lock folder
// (fb_lock_...). The first program to use a database on the machine sizes that file and then
// writes its header, holding the engine's start lock (fb_init) and an exclusive lock on the
// file. A program killed between the two leaves the table blank, and the system does not drop
// all of a killed program's locks at the same moment: for some milliseconds after its start
// lock is gone (its parent may have seen it end already), its lock on the table is still
// held. A program that starts its engine in that moment takes the table for one in use, waits
// for it, reads the blank header and cannot open the database ("inconsistent lock table
// type/version; found 0/0:0"); once the lock is gone, the next program finds the table unused
// and the engine sets it up again.
namespace BlankLockTables {

// Under the engine's start lock, so that no engine sets a table up meanwhile: every lock
// table of `lockFolder` whose header is blank is removed once nobody holds it, waiting up to
// `waitMs` for a killed program's lock on it to go. A blank table still held then, and every
// table with a header, is left as it is. Call before the process's first attach.
void clear(const QString &lockFolder, int waitMs = 5000);

} // namespace BlankLockTables
