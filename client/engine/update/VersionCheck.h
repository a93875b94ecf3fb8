#pragma once

#include "failure/Result.h"
#include "text/Version.h"
#include "web/VersionQuery.h"
#include "web/WebApi.h"

#include <QString>

#include <string>

class Tdm;

// The outcomes the version check window tells apart.
enum class VersionCheckOutcome {
    NoConnection,   // the connectivity check failed: nothing was asked
    EmptyReply,     // the exchange gave no reply text: `message` is the window's line, then why when known
    WebError,       // ID_ERRO not 0: `message` is DS_ERRO with its line breaks made real
    BadReply,       // a reply or a local value that cannot be read: `message` says what
    UpToDate,       // VERSAO_ATUAL equals the installed code
    InstalledNewer, // VERSAO_ATUAL is older than the installed code: nothing to install
    NewerAvailable, // a newer VERSAO_ATUAL
    FailedBefore,   // a newer VERSAO_ATUAL that did not start on this station and was undone
};

struct VersionCheckResult
{
    VersionCheckOutcome outcome = VersionCheckOutcome::EmptyReply;
    QString installedText; // "1.2.3"
    QString installedCode; // "01002003"
    QString currentText;   // filled for UpToDate and NewerAvailable
    QString currentCode;
    QString message;
};

// The question to the web service whether this client is the current version, without
// any window: gathers the station's values, posts the request and reads the reply.
class VersionCheck
{
public:
    explicit VersionCheck(Tdm &dm, const ProgramVersion &installed);

    // The whole check: connectivity, request, reply.
    VersionCheckResult run();

    // The request the check sends; a BadValue failure when a stored unit or unit-database
    // id is not an integer.
    Result<ordered_json> request();

    // Judges a reply text against the installed version.
    static VersionCheckResult judge(const std::string &reply, const ProgramVersion &installed);

private:
    VersionCheckResult base() const;

    Tdm &m_dm;
    ProgramVersion m_installed;
};

// How stored unit and unit-database ids that are not numbers are taken: as 9999 (the
// start-up check), or as a reason not to ask (the version window).
enum class StoredIds {
    Lenient,
    Strict
};

// The station's values a version request carries, read from the unit's parameters; Strict
// gives a BadValue failure for an id that is not a number (Lenient never fails).
Result<VersionQuery::Asking> versionAsking(Tdm &dm, int stationId, StoredIds ids);

// The address of the release-history page: the setting ReleaseHistoryAddress, or the
// web service host root followed by "vhistory.php". Empty when neither is set.
QString releaseHistoryAddress(const Tdm &dm);

// The program that publishes a new version: the setting PublisherPath, or
// "KORVCon_DISPUPDT" in `folder` (the client's own).
QString publisherProgramPath(const Tdm &dm, const QString &folder);

// How an offered version code compares with the installed one. Codes have fixed places,
// so as texts they order as the versions do.
enum class OfferedVersion {
    Same,
    Older, // the client is newer than the web service's current version: not outdated
    Newer,
};
OfferedVersion compareOffered(const QString &offeredCode, const QString &installedCode);

// Whether the updater undid `offeredCode` on this station because its client did not start
// (Sobre/vNaoIniciou). When the web service offers another code, the remembered one is
// forgotten: a later release is offered as usual.
bool failedBefore(const QString &iniPath, const QString &offeredCode);

// The updater beside the client: `folder` + "KORVCON_UPDATE" (".exe" on Windows).
QString updaterProgramPath(const QString &folder);
