#include "engine/update/VersionCheck.h"

#include "engine/db/Tdm.h"
#include "engine/web/WebAccess.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "web/StationIdentity.h"
#include "web/VersionQuery.h"

#include <QDir>

VersionCheck::VersionCheck(Tdm &dm, const ProgramVersion &installed)
    : m_dm(dm)
    , m_installed(installed)
{
}

VersionCheckResult VersionCheck::base() const
{
    VersionCheckResult result;
    result.installedText = m_installed.text();
    result.installedCode = m_installed.code();
    return result;
}

ordered_json VersionCheck::request()
{
    const auto integerParameter = [this](const char *key) {
        const QString stored = m_dm.veire_parametro(QLatin1String(key), QStringLiteral("9999"));
        int value = 0;
        if (!ConfigFile::parseInteger(stored, value))
            throw VersionQuery::BadReply(
                QStringLiteral("o parâmetro %1 não é um número (\"%2\")").arg(QLatin1String(key), stored.left(40)).toStdString());
        return value;
    };
    const int stationId = ConfigFile(m_dm.iniPath()).readInteger(QStringLiteral("InfoDispositivo"),
                                                                 QStringLiteral("ID_UNIDADE_ESTACAO"), 0);
    const int unitId = integerParameter("pID_UNIDADE");
    const QString unitKey = m_dm.veire_parametro(QStringLiteral("pCD_KEY_UNIDADE"),
                                                 QString::fromLatin1(datainfo::PlaceholderUnitKey));
    const int unitDatabaseId = integerParameter("pID_UNIDADE_DATABASE");
    return VersionQuery::request(unitId, unitKey, stationId, unitDatabaseId);
}

VersionCheckResult VersionCheck::run()
{
    if (!checa_conexao_web(m_dm)) {
        VersionCheckResult result = base();
        result.outcome = VersionCheckOutcome::NoConnection;
        return result;
    }
    ordered_json body;
    try {
        body = request();
    } catch (const VersionQuery::BadReply &error) {
        VersionCheckResult result = base();
        result.outcome = VersionCheckOutcome::BadReply;
        result.message = error.message();
        return result;
    }
    const WebAddresses addresses = enderecos_web(m_dm);
    const std::string reply =
        posta_api(addresses.underRoot(Endpoint::Version), body, addresses.transport(), JsonLayout::Indented);
    return judge(reply, m_installed);
}

VersionCheckResult VersionCheck::judge(const std::string &reply, const ProgramVersion &installed)
{
    VersionCheckResult result;
    result.installedText = installed.text();
    result.installedCode = installed.code();
    if (QString::fromStdString(reply).trimmed().isEmpty()) {
        result.outcome = VersionCheckOutcome::EmptyReply;
        return result;
    }
    VersionQuery::Reply read;
    try {
        read = VersionQuery::read(reply);
    } catch (const VersionQuery::BadReply &error) {
        result.outcome = VersionCheckOutcome::BadReply;
        result.message = error.message();
        return result;
    }
    if (read.idErro != 0) {
        result.outcome = VersionCheckOutcome::WebError;
        result.message = read.dsErro;
        return result;
    }
    result.currentCode = read.currentCode;
    result.currentText = ProgramVersion::textOfCode(read.currentCode);
    // Exact texts: an older code on the web counts as a newer version too.
    result.outcome = read.currentCode == result.installedCode ? VersionCheckOutcome::UpToDate
                                                              : VersionCheckOutcome::NewerAvailable;
    return result;
}

QString releaseHistoryAddress(const Tdm &dm)
{
    const InstallSettings settings = InstallSettings::load(ConfigFile(dm.iniPath()));
    if (!settings.releaseHistoryAddress.isEmpty())
        return settings.releaseHistoryAddress;
    const WebAddresses addresses = WebAddresses::fromSettings(settings);
    if (addresses.hostRoot.isEmpty())
        return {};
    return addresses.underRoot(QStringLiteral("vhistory.php"));
}

QString updaterProgramPath(const QString &folder)
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("KORVCON_UPDATE.exe");
#else
    const QString name = QStringLiteral("KORVCON_UPDATE");
#endif
    return QDir(folder).filePath(name);
}
