#pragma once

#include "config/ConfigFile.h"

#include <QString>

// Which face the main window shows. `Unconfigured` is the state of a station whose INI
// file names no station id: the database module leaves the sign-in state unset.
enum class ScreenState {
    Unconfigured,
    SignedOut,
    SignedIn
};

// Program-wide sign-in state, owned by the main window and read by the other windows.
struct SessionState
{
    ScreenState screenState = ScreenState::Unconfigured;
    int currentUserId = 0; // ID_USUARIO_UNIDADE of the signed-in user, 0 when nobody is
    bool ctrlHeld = false; // Ctrl is held down over the main window
};

// Leaving the program (or the main window) while signed in runs a synchronisation first
// when the station's preference asks for it.
inline bool syncsOnExit(const SessionState &session, const QString &iniPath)
{
    return session.screenState == ScreenState::SignedIn && ConfigFile(iniPath).read(Settings::SyncOnQuit);
}
