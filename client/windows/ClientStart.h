#pragma once

#include <QString>

#include <functional>

class Prompter;
class QWidget;
class TfMMenu;

// The client's start once the single-instance check has passed and the application object
// exists: the INI files are checked, the database module is created, then the main window
// is shown and the window loop runs until the program ends.
namespace ClientStart {

// The application's title, shown by the task bar and on the start's message boxes.
extern const QString ApplicationTitle; // "KORV - Gestão de Contratos"

// Names the application with its title. No display name is set: the platform would
// append it to every window caption ("GESTÃO DE CONTRATOS — …").
void nameApplication();

// Shows a window in front of the others, active, and restores it when it was minimised:
// what a second start of the client does to the running one's main window.
void bringToFront(QWidget &window);

// Runs the client on the INI file `iniPath` and returns the program's exit code. A damaged
// INI (or secrets) file or an unreachable database is reported through `prompter` and ends
// the start with exit code 1, before any window. `shown` (optional) runs right after the
// main window is shown, before the loop starts.
int run(const QString &iniPath, Prompter &prompter, const std::function<void(TfMMenu &)> &shown = {});

} // namespace ClientStart
