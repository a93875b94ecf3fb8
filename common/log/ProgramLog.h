#pragma once

#include <QString>

// The installation's program log: what the client, korvsync and the updater notice beyond the
// processing log, for whoever supports the station. One line per event:
//
//   2026-12-15 04:07:35.123 KORVCon[4242] web: exchange with 127.0.0.1:8443 failed (Tls) ...
//
// in `logs/korvcon.log` beside the INI file, or in the user's state folder
// (~/.local/state/korvcon/<installation>/logs) when the installation folder cannot be written.
// Every program of the installation appends to the same file.
//
// Bounded: when a line would take the file past Limits::maxFileBytes it becomes
// korvcon.1.log, the older ones move up by one and the one past Limits::maxFiles goes.
// Each line reaches the file in one write call, so a killed process loses at most the line it
// was writing; a write that fails (a full disk) is counted and never stops the program, and
// the next line that gets through says how many were lost. Safe from any thread, and from
// several processes at once (rotation is serialised by a lock file beside the log).
//
// No secret reaches the file: the values handed to addSecret (passwords, keys) are replaced
// by "***" in every line, whatever code wrote it.
namespace ProgramLog {

struct Limits
{
    qint64 maxFileBytes = 2 * 1024 * 1024;
    int maxFiles = 7; // the current file included
};

// Opens the log of the installation whose INI file is `iniPath`, for `program`, and routes the
// program's Qt warnings into it as well (they still reach standard error). A later call moves
// the log to another installation. Writes nothing by itself: see Session.
void open(const QString &program, const QString &iniPath, const Limits &limits = {});
// Stops writing (and hands Qt's warnings back to standard error alone).
void close();
bool isOpen();

// One event of `topic` ("start", "web", "db", "sync", "update", "file" ...). Newlines in
// `text` become " | ". Does nothing when the log is not open.
void write(const char *topic, const QString &text);
// The same event once per process: later calls with the same topic and text are dropped
// (a refused file read again at every use).
void writeOnce(const char *topic, const QString &text);

// A value that must never appear in the log (ignored when shorter than 3 characters).
void addSecret(const QString &value);

// The folder and the current file of the open log, empty when it is not open.
QString folder();
QString filePath();
// Where the log of the installation with this INI file goes.
QString folderFor(const QString &iniPath);
inline constexpr const char *FileName = "korvcon.log";

// A program's stay in the log: "start" with its version, pid and the log folder on creation,
// "end" (with the exit code when given) on destruction.
class Session
{
public:
    Session(const QString &program, const QString &iniPath, const Limits &limits = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Records the exit code for the end line and hands it back: `return log.ended(code);`.
    int ended(int exitCode);

private:
    int m_exitCode = -1;
    bool m_exitKnown = false;
};

} // namespace ProgramLog
