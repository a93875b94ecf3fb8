#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class Tdm;

// Several PARAMETRO values read in one block of database work: the connection is opened
// once for all of them rather than once per key. Each value is read as
// Tdm::parameterValue reads one (a missing key, NULL, a value longer than the
// 300-character cast or no database gives that key's default), in the order asked, and
// the connection is always left closed, even if it was open on entry.
QStringList parameterValues(Tdm &dm, const QList<std::pair<QString, QString>> &keysAndDefaults);
