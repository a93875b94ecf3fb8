#pragma once

#include <QString>

// The mark a client leaves once it has really started on a station: its window is up and
// its database opened. It is a small file in the installation folder holding the version
// code of the client that wrote it; the updater removes it before starting a newly
// installed client and waits for that client's code to appear in it.
namespace StartProof {

// "KORVCon.started" in `folder`.
QString pathIn(const QString &folder);

// Writes `code` as the mark in `folder`; false when it cannot be written.
bool write(const QString &folder, const QString &code);

// The code of the last mark; empty when there is none.
QString read(const QString &folder);

// Removes the mark; true when none is left.
bool clear(const QString &folder);

} // namespace StartProof
