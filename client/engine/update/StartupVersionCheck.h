#pragma once

#include "text/Version.h"

#include <QString>

class Tdm;

// The question at start whether this client is the current version, asked before anyone
// signs in. Without a connection nothing is asked and nothing is said.
struct StartupVersionResult
{
    enum class Outcome {
        Offline,      // the connectivity check failed
        Failed,       // `message` is for the message bar
        UpToDate,     // VERSAO_ATUAL equals the installed code, or is older than it
        Outdated,     // a newer VERSAO_ATUAL
        FailedBefore, // a newer VERSAO_ATUAL that did not start here: `message` says so
    };
    Outcome outcome = Outcome::Offline;
    QString message;
};

// Asks with the station's id and its first-synchronisation flag; a reply with ID_ERRO 0
// clears the flag (Controls/FirstSync = "0") in the client's INI file.
StartupVersionResult checkStartupVersion(Tdm &dm, int stationId, int firstSync, const ProgramVersion &installed);
