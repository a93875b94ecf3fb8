#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

// The tools' own help, in Portuguese: Qt's parser reads the command line, but its help and
// its messages are English.
namespace OptionHelp {

// -h, --help, -?: "mostra esta ajuda".
QCommandLineOption helpOption();

// One line per option, names (and value) aligned: "  -h, --help, -?  mostra esta ajuda".
QString optionLines(const QList<QCommandLineOption> &options);

} // namespace OptionHelp
