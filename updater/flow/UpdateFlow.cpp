#include "updater/flow/UpdateFlow.h"

#include "updater/flow/PackageSignature.h"
#include "updater/flow/UpdaterTdm.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "platform/VersionInfo.h"
#include "text/Version.h"
#include "web/StationIdentity.h"
#include "web/VersionQuery.h"
#include "web/WebApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString publicKey(const QString &iniPath)
{
    return ConfigFile(iniPath).read(Settings::UpdatePublicKey).trimmed();
}

} // namespace

UpdateFlow::UpdateFlow(QString folder, UpdaterTdm &dm)
    : m_folder(std::move(folder))
    , m_dm(dm)
{
}

QString UpdateFlow::iniPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("KORVCon.ini"));
}

QString UpdateFlow::clientPath() const
{
#ifdef Q_OS_WIN
    return QDir(m_folder).filePath(QStringLiteral("KORVCon.exe"));
#else
    return QDir(m_folder).filePath(QStringLiteral("KORVCon"));
#endif
}

QString UpdateFlow::packagePath(const QString &vweb) const
{
    return QDir(m_folder).filePath(QStringLiteral("KORVCON_%1.zip").arg(vweb));
}

QString UpdateFlow::downloadAddress(const QString &vweb) const
{
    QString root = InstallSettings::load(ConfigFile(iniPath())).updateAddress;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/download/korvcon/KORVCON_%1.zip").arg(vweb);
}

UpdateFlow::Check UpdateFlow::check()
{
    Check result;
    // The unit identity: from the database when the station has one.
    const QString pathDb = ConfigFile(iniPath()).read(Settings::DatabasePath).trimmed();
    int unitId = 9999;
    QString unitKey = QString::fromLatin1(datainfo::PlaceholderUnitKey);
    if (!pathDb.isEmpty())
        m_dm.unitIdentity(unitId, unitKey);

    // The installed client's version code.
    result.installed = GetBuildInfo(clientPath());

    // Ask the web service for the current version.
    const ordered_json request = VersionQuery::request({unitId, unitKey, 0, 0});
    result.request = requestBody(request, JsonLayout::Indented);
    const InstallSettings settings = InstallSettings::load(ConfigFile(iniPath()));
    const WebAddresses addresses = WebAddresses::fromSettings(settings);
    const std::string reply =
        posta_api(addresses.underRoot(Endpoint::Version), request, addresses.transport(), JsonLayout::Indented);

    // No reply: the web is out of reach.
    if (QString::fromStdString(reply).trimmed().isEmpty()) {
        result.verdict = Verdict::WebUnreachable;
        result.message = QStringLiteral("Erro ao acessar web. Tente novamente mais tarde");
        return result;
    }
    // A refusal carries its own message.
    const VersionQuery::Reply read = VersionQuery::read(reply); // BadReply is a std::runtime_error
    if (read.idErro != 0) {
        result.verdict = Verdict::WebError;
        result.message = read.dsErro;
        return result;
    }
    // The same code is up to date; any other is downloaded.
    result.vweb = read.currentCode;
    if (result.vweb == result.installed) {
        result.verdict = Verdict::UpToDate;
        result.message =
            QStringLiteral("A versão mais recente (%1) já está instalada").arg(ProgramVersion::textOfCode(result.vweb));
        return result;
    }
    result.verdict = Verdict::Download;
    result.message = QStringLiteral("Baixando atualização");
    return result;
}

QString UpdateFlow::statementPath(const QString &vweb) const
{
    return PackageSignature::statementPathFor(packagePath(vweb));
}

void UpdateFlow::download(const QString &vweb, const Download::Progress &progress)
{
    const QString caFile = InstallSettings::load(ConfigFile(iniPath())).caFile;
    const QString key = publicKey(iniPath());
    // A statement or signature of an earlier try never vouches for this one.
    QFile::remove(statementPath(vweb));
    QFile::remove(packagePath(vweb) + QStringLiteral(".sig"));
    if (!key.isEmpty()) {
        const QString statementAddress = PackageSignature::statementPathFor(downloadAddress(vweb));
        try {
            Download::DONWLOAFILE(statementAddress, statementPath(vweb), caFile, {});
        } catch (const Download::Error &error) {
            throw PackageSignature::Error(
                QStringLiteral("o pacote da versão %1 não tem declaração de versão assinada (%2: %3); pacotes só com "
                               "assinatura .sig não são mais aceitos; nada foi baixado")
                    .arg(vweb, QFileInfo(statementPath(vweb)).fileName(), QString::fromUtf8(error.what()))
                    .toStdString());
        }
        PackageSignature::requireCode(PackageSignature::readStatement(statementPath(vweb), key), vweb);
    }
    Download::DONWLOAFILE(downloadAddress(vweb), packagePath(vweb), caFile, progress);
}

void UpdateFlow::install(const QString &vweb, const PackageInstaller::Progress &progress)
{
    const QString key = publicKey(iniPath());
    if (!key.isEmpty())
        PackageSignature::verify(packagePath(vweb), statementPath(vweb), vweb, key);
    PackageInstaller installer(packagePath(vweb), m_folder);
    installer.setProgress(progress);
    installer.install();
    QFile::remove(statementPath(vweb)); // it vouched for this install and for nothing later
}
