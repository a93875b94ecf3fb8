#pragma once

#include <QHash>
#include <QString>

// Password verifiers for many users at once, made on every core of the machine: each is
// a memory-hard hash of tens of milliseconds. Keys are kept; a password whose verifier
// cannot be made maps to an empty text.
QHash<int, QString> makeVerifiers(const QHash<int, QString> &passwords);
