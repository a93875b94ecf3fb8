#pragma once

#include "updater/flow/Download.h"
#include "updater/flow/PackageInstaller.h"

#include <QString>

class UpdaterTdm;

// The updater's work without a window: which version the web service offers, the
// download of its package and its installation over the updater's own folder.
class UpdateFlow
{
public:
    enum class Verdict {
        WebUnreachable, // empty reply
        WebError,       // ID_ERRO not 0: message is DS_ERRO with line breaks
        UpToDate,       // message: "A versão mais recente (1.2.3) já está instalada"
        Download,       // VWEB differs: download it
    };
    struct Check
    {
        Verdict verdict = Verdict::WebUnreachable;
        QString message;
        QString vweb;        // VERSAO_ATUAL
        QString installed;   // GetBuildInfo of the client ("1.0.0" without one)
        std::string request; // the body that was sent
    };

    // `folder`: the installation folder (the updater's own); `dm` its database module.
    UpdateFlow(QString folder, UpdaterTdm &dm);

    // Steps 2 to 10: unit identity, installed version, the request and its reply.
    // Raises std::exception for everything that ends in "Erro ao acessar: ".
    Check check();

    // Step 11: the package of `vweb` into the folder (and its signature when a public
    // key is configured). Raises Download::Error.
    void download(const QString &vweb, const Download::Progress &progress);

    // The install: verifies the signature when a public key is configured, then installs
    // all or nothing. Raises PackageSignature::Error or PackageInstaller::Error.
    void install(const QString &vweb, const PackageInstaller::Progress &progress);

    QString packagePath(const QString &vweb) const;
    QString signaturePath(const QString &vweb) const { return packagePath(vweb) + QStringLiteral(".sig"); }
    QString downloadAddress(const QString &vweb) const;
    QString clientPath() const;
    QString iniPath() const;

private:
    QString m_folder;
    UpdaterTdm &m_dm;
};
