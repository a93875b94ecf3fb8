#pragma once

#include <QString>

// A program version as the users and the web service see it. The build part of the
// file version is carried along but never shown or compared.
struct ProgramVersion
{
    int major = 1;
    int minor = 0;
    int release = 0;
    int build = 0;

    // "1.2.3"
    QString text() const;
    // Eight digits: major on two, minor and release on three each ("01002003").
    QString code() const;

    // Reads characters 1-2, 3-5 and 6-8 of a version code; anything that is not
    // eight digits gives false.
    static bool fromCode(const QString &code, ProgramVersion &version);
    // The version text of a code ("01002003" -> "1.2.3"); an unreadable code is
    // returned as it stands.
    static QString textOfCode(const QString &code);
};
