#pragma once

#include "text/Version.h"

#include <QString>

// The program's own file version, embedded in the executable at build time from the
// project version (a small marked block in the ELF section ".korv_version").
class TVersionInfo
{
public:
    TVersionInfo();
    const ProgramVersion &fileVersion() const { return m_version; }

private:
    ProgramVersion m_version;
};

// Reads the version block of another executable file and returns its version code
// ("01002003"). A file that cannot be read or carries no version block gives "1.0.0",
// which never equals a version code.
QString embeddedVersionCode(const QString &path);

// Same, as a structure; false when the file has no readable version block.
bool readEmbeddedVersion(const QString &path, ProgramVersion &version);
