#pragma once

#include "platform/SingleInstance.h"

// The first lines of a program that runs once per station: takes the single-instance lock
// of the executable named by argv[0]. A second copy calls the running one (which comes
// forward) and gets AlreadyRunning: the caller then ends with 1.
SingleInstance::Result takeFirstCopy(SingleInstance &instance, int &argc, char **argv);
