#pragma once

#include <QString>

// The end of a program that cannot wait for its own threads any more (one of them waits in
// the database engine for something that never comes): the reason goes to standard error
// ("PROGRAM: reason") and to the program log, then the process ends at once (_exit), without
// the static destructors and exit handlers that would wait on the same engine.
namespace ProgramEnd {

// The program's name for standard error and the log, and the INI file of the installation
// whose log gets the line when the program has not opened its log itself (korvdb). Call once
// the INI file is known; safe to call again.
void identify(const QString &program, const QString &iniPath = {});

// Says `reason` under `topic` and ends the process with `exitCode`. Safe from any thread.
[[noreturn]] void now(const char *topic, const QString &reason, int exitCode);

} // namespace ProgramEnd
