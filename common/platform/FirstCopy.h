#pragma once

#include "platform/SingleInstance.h"

// The first lines of a program that runs once per station: takes the single-instance lock
// of the executable named by argv[0]. A second copy calls the running one (which comes
// forward) and gets AlreadyRunning: the caller then ends with 1, saying so when the running
// copy did not answer (`answered` false), so that a refused start is never silent.
SingleInstance::Result takeFirstCopy(SingleInstance &instance, int &argc, char **argv, bool *answered = nullptr);

// What a start refused that way says: the program of this installation (its folder) is
// running and did not come forward.
QString notAnsweredText(const QString &program, const QString &folder);
