#pragma once

#include <QString>

// One key of the installation's INI file: its section, its name and what an absent key
// (or, for a number, one that is not a decimal integer) reads as. Read and written through
// ConfigFile and ConfigSnapshot, which take these declarations.
template <typename Value>
struct Setting
{
    const char *section;
    const char *key;
    Value fallback;

    // The same key read with another fallback, where one use shows its absence its own way.
    constexpr Setting orElse(Value other) const { return {section, key, other}; }

    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(key); }
};

using TextSetting = Setting<const char *>;
using IntegerSetting = Setting<int>;
using FlagSetting = Setting<bool>; // an integer where non-zero means true; written "1" or "0"

// Every key the programs read or write, declared once.
namespace Settings {

// [InfoDispositivo]: the station, written when it is set up.
inline constexpr IntegerSetting StationId{"InfoDispositivo", "ID_UNIDADE_ESTACAO", 0};
inline constexpr TextSetting StationKey{"InfoDispositivo", "CD_KEY_UNIDADE_ESTACAO", ""};
inline constexpr TextSetting StationName{"InfoDispositivo", "NM_ESTACAO", ""};

// [Database]: where the station's database is.
inline constexpr TextSetting DatabaseHost{"Database", "HostDB", ""};
inline constexpr TextSetting DatabasePath{"Database", "PathDB", ""};

// [Preferences]: the user's choices and the main window's place.
inline constexpr FlagSetting SyncOnStart{"Preferences", "syncOnStart", false};
inline constexpr FlagSetting SyncOnQuit{"Preferences", "syncOnQuit", false};
inline constexpr FlagSetting CheckVersionAtStart{"Preferences", "verNVini", false};
// 1 until the web service has answered a planning request once: sent as OP_FA.
inline constexpr IntegerSetting FirstAccess{"Preferences", "FirstAccess", 1};
inline constexpr IntegerSetting MainFormTop{"Preferences", "MainForm_Top", 0};
inline constexpr IntegerSetting MainFormLeft{"Preferences", "MainForm_Left", 0};
inline constexpr IntegerSetting MainFormWidth{"Preferences", "MainForm_Width", 0};
inline constexpr IntegerSetting MainFormHeight{"Preferences", "MainForm_Height", 0};

// [Controls]: the synchronisation's own marks.
// 1 until a start-up version reply or a planning reply succeeded: sent as OP_FIRST_SYNC.
inline constexpr IntegerSetting FirstSync{"Controls", "FirstSync", 1};
// The end of the last period brought up to date ("yyyy-MM-dd HH:mm:ss").
inline constexpr TextSetting LastUpdate{"Controls", "pDT_LAST_UPDT", ""};

// [Sobre]: the installed client's version code, written at every start for tools outside.
inline constexpr TextSetting InstalledVersion{"Sobre", "vAtual", ""};
// A version code that the updater installed and had to undo because its client did not
// start on this station: not offered again by itself until the web service names another.
inline constexpr TextSetting FailedVersion{"Sobre", "vNaoIniciou", ""};

// [Installation]: where the peers are; read through InstallSettings.
inline constexpr TextSetting WebBaseAddress{"Installation", "WebBaseAddress", ""};
inline constexpr TextSetting WebHostRoot{"Installation", "WebHostRoot", ""};
inline constexpr TextSetting ProbeAddress{"Installation", "ProbeAddress", ""};
inline constexpr TextSetting UpdateAddress{"Installation", "UpdateAddress", ""};
inline constexpr TextSetting ReleaseHistoryAddress{"Installation", "ReleaseHistoryAddress", ""};
inline constexpr TextSetting FileServerHost{"Installation", "FileServerHost", ""};
inline constexpr TextSetting FileServerUser{"Installation", "FileServerUser", ""};
inline constexpr TextSetting PublisherPath{"Installation", "PublisherPath", ""};
inline constexpr TextSetting DatabaseUser{"Installation", "DatabaseUser", "SYSDBA"};
inline constexpr TextSetting CaFile{"Installation", "CaFile", ""};
inline constexpr TextSetting UpdatePublicKey{"Installation", "UpdatePublicKey", ""};
inline constexpr TextSetting LockTimeoutSeconds{"Installation", "LockTimeoutSeconds", ""};
inline constexpr TextSetting MaxReplyBytes{"Installation", "MaxReplyBytes", ""};
inline constexpr TextSetting WebStallSeconds{"Installation", "WebStallSeconds", ""};
inline constexpr TextSetting DatabaseReplySeconds{"Installation", "DatabaseReplySeconds", ""};
inline constexpr TextSetting DatabaseWaitSeconds{"Installation", "DatabaseWaitSeconds", ""};
// How long the updater waits for a newly installed client to prove that it started.
inline constexpr IntegerSetting StartProofSeconds{"Installation", "StartProofSeconds", 60};
// The file server: the largest unit-parameter file taken, in bytes, and the longest one
// transfer may take in all, in seconds.
inline constexpr TextSetting FileServerMaxBytes{"Installation", "FileServerMaxBytes", "67108864"};
inline constexpr TextSetting FileServerSeconds{"Installation", "FileServerSeconds", "300"};

} // namespace Settings
