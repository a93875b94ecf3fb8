#pragma once

#include "updater/flow/ClientStartProof.h"
#include "updater/flow/Download.h"
#include "updater/flow/PackageInstaller.h"

#include "failure/Result.h"

#include <QString>

class UpdaterTdm;

// The updater's work without a window: which version the web service offers, the
// download of its package and its installation over the updater's own folder.
class UpdateFlow
{
public:
    enum class Verdict {
        WebUnreachable, // empty reply: message is the fixed text, then why when known
        WebError,       // ID_ERRO not 0: message is DS_ERRO with line breaks
        UpToDate,       // message: "A versão mais recente (1.2.3) já está instalada"
        Download,       // VWEB differs: download it
    };
    struct Check
    {
        Verdict verdict = Verdict::WebUnreachable;
        QString message;
        Failure unreachable; // WebUnreachable: why no reply came (kind None when not known)
        QString vweb;        // VERSAO_ATUAL
        QString installed;   // embeddedVersionCode of the client ("1.0.0" without one)
        std::string request; // the body that was sent
    };

    // `folder`: the installation folder (the updater's own); `dm` its database module.
    UpdateFlow(QString folder, UpdaterTdm &dm);

    // Steps 2 to 10: unit identity, installed version, the request and its reply. Fails
    // for everything that ends in "Erro ao acessar: " (the database, a reply that cannot
    // be read).
    Result<Check> check();

    // Step 11: the package of `vweb` into the folder. When a public key is configured its
    // signed release statement comes first and must name `vweb`, so that a package
    // offered under a code it was not released as is not even fetched, and the package's
    // SHA-256 is checked against it as soon as the download ends: only a verified package
    // is ready to install. Fails with the download's or the signature's failure; whatever
    // was fetched is removed then.
    Result<void> download(const QString &vweb, const Download::Progress &progress);

    // Removes what a download of `vweb` left: package, partial file, statement, signature.
    void discardDownload(const QString &vweb) const;

    // The install: when a public key is configured, the statement must verify, name `vweb`
    // and the package's SHA-256; then installs all or nothing, keeping the replaced files,
    // and reads the installed client's version: another code than `vweb` puts the kept
    // files back and remembers `vweb` as failed. The package goes either way. Fails with the
    // signature's or the installer's failure (BadPackage for a client of another version).
    Result<void> install(const QString &vweb, const PackageInstaller::Progress &progress);

    // After an install: starts the new client and waits (through `wait`) for its proof of
    // start, bounded by Installation/StartProofSeconds. Proved: the kept files go. Not
    // proved: the kept files are put back, `vweb` is remembered as failed and the previous
    // client is started; `message` says so.
    struct Start
    {
        bool proved = false;
        QString message; // "A versão X não iniciou nesta estação; a versão Y foi restaurada"
        QString reason;  // why, for the station's administrator
    };
    Start startNewClient(const QString &vweb, const ClientStartProof::Wait &wait);

    // Starts the installed client without waiting; false when it could not be started.
    bool startClient() const;

    // The installed version code found by check() ("1.0.0" without a client).
    const QString &installedCode() const { return m_installed; }

    QString packagePath(const QString &vweb) const;
    // The signed release statement beside the package ("KORVCON_<code>.zip.release").
    QString statementPath(const QString &vweb) const;
    QString downloadAddress(const QString &vweb) const;
    QString clientPath() const;
    QString iniPath() const;

private:
    // Puts the kept files back and remembers `vweb` as failed; false when they could not all go back.
    bool restorePrevious(const QString &vweb);
    // Puts the previous version back after an install of `vweb` that cannot stay; the
    // failure says why and whether the previous version is back.
    Failure undoInstall(const QString &vweb, const QString &why);

    QString m_folder;
    QString m_installed;
    UpdaterTdm &m_dm;
};
