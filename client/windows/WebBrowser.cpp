/*
 * Opens web addresses through a replaceable opener, or the desktop's browser when none is set, and
 * tells the user when the release history can't be opened.
 */
#include "windows/WebBrowser.h"

#include "windows/WindowGuards.h"
#include "engine/prompt/Prompter.h"

#include <QDesktopServices>

namespace {

std::function<bool(const QUrl &)> &opener()
{
    // Created on first use and returned by reference, so setOpener() assigns to the same object
    // that open() calls.
    static std::function<bool(const QUrl &)> current;
    return current;
}

} // namespace

bool WebBrowser::open(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void WebBrowser::setOpener(std::function<bool(const QUrl &)> replacement)
{
    opener() = std::move(replacement);
}

void WebBrowser::openReleaseHistory(const QString &address, Prompter &prompter, const QString &caption, bool hourglass)
{
    bool opened = false;
    if (hourglass) {
        // The hourglass ends with this block, so it is gone before the error message below
        // appears.
        WaitCursor wait;
        opened = open(address);
    } else {
        opened = open(address);
    }
    if (opened)
        return;
    prompter.inform(
        caption,
        address.isEmpty()
            ? QStringLiteral("O endereço da página do histórico de atualizações não está configurado.")
            : QStringLiteral("Não foi possível abrir a página do histórico de atualizações:\r%1").arg(address),
        Prompter::Severity::Error);
}
