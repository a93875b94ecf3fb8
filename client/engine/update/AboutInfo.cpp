#include "engine/update/AboutInfo.h"

#include "engine/db/Tdm.h"

#include "config/ConfigFile.h"

QString AboutInfo::formatId(const QString &stored)
{
    int value = 0;
    if (!ConfigFile::parseInteger(stored, value))
        return stored.trimmed();
    const QString digits = QStringLiteral("%1").arg(qAbs(qint64(value)), 3, 10, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

AboutInfo AboutInfo::load(Tdm &dm, const ProgramVersion &version)
{
    const QString noName = QStringLiteral("(nome não informado)");
    AboutInfo info;
    info.versionText = QStringLiteral("Versão: ") + version.text();
    info.companyId = formatId(dm.parameterValue(QStringLiteral("pID_EMPRESA"), QStringLiteral("0")));
    info.companyName = dm.parameterValue(QStringLiteral("pNM_EMPRESA"), noName);
    info.unitId = formatId(dm.parameterValue(QStringLiteral("pID_UNIDADE"), QStringLiteral("0")));
    info.unitName = dm.parameterValue(QStringLiteral("pNM_UNIDADE"), noName);
    info.stationName = ConfigFile(dm.iniPath()).read(Settings::StationName.orElse("(não informado)"));
    return info;
}
