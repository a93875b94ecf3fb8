#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class Prompter;

// Opens a web address in the desktop's default browser.
namespace WebBrowser {

// False when the address is empty, not a web address, or the desktop could not open it.
bool open(const QString &address);

// Replaces how addresses are opened (tests record them instead); an empty function
// restores the desktop's browser.
void setOpener(std::function<bool(const QUrl &)> opener);

// Opens the release-history page at `address` (with the hourglass while the browser is
// being started, when asked); when that fails, says so through `prompter` under `caption`.
void openReleaseHistory(const QString &address, Prompter &prompter, const QString &caption, bool hourglass = false);

} // namespace WebBrowser
