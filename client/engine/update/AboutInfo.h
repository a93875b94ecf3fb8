#pragma once

#include "text/Version.h"

#include <QString>

class Tdm;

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

    // An id with at least three digits, the sign in front ("7" -> "007", "-5" -> "-005").
    // A stored value that is not an integer is shown as it stands.
    static QString formatId(const QString &stored);
};
