#pragma once

#include "text/Version.h"

#include <QString>

class Tdm;
struct DatabaseLocation;

// What the About window shows about this installation.
struct AboutInfo
{
    QString versionText; // "Versão: 1.2.3"
    QString companyId;   // "005", "1234", "-005"
    QString companyName;
    QString unitId;
    QString unitName;
    QString stationName;

    static AboutInfo load(Tdm &dm, const ProgramVersion &version);
    // The same, read on a connection of the calling thread's own to `location`: a worker
    // beside the window, whose module's connection belongs to the window's thread.
    static AboutInfo loadApart(const QString &iniPath, const DatabaseLocation &location, const ProgramVersion &version);

    // An id with at least three digits, the sign in front ("7" -> "007", "-5" -> "-005").
    // A stored value that is not an integer is shown as it stands.
    static QString formatId(const QString &stored);
};
