#include "web/StationIdentity.h"

#include "config/ConfigFile.h"

void datainfo::readStation(const QString &iniPath)
{
    const ConfigSnapshot ini = ConfigFile(iniPath).read();
    const QString section = QStringLiteral("InfoDispositivo");
    ID_UNIDADE_ESTACAO = ini.readInteger(section, QStringLiteral("ID_UNIDADE_ESTACAO"), 0);
    CD_KEY_UNIDADE_ESTACAO = ini.readString(section, QStringLiteral("CD_KEY_UNIDADE_ESTACAO"));
    NM_ESTACAO = ini.readString(section, QStringLiteral("NM_ESTACAO"));
}

void datainfo::appendIdentityMembers(ordered_json &request) const
{
    request["ID_UNIDADE"] = ID_UNIDADE;
    request["CD_KEY_UNIDADE"] = CD_KEY_UNIDADE.toStdString();
    request["ID_UNIDADE_ESTACAO"] = ID_UNIDADE_ESTACAO;
    request["CD_KEY_UNIDADE_ESTACAO"] = CD_KEY_UNIDADE_ESTACAO.toStdString();
    request["ID_ESTACAO"] = ID_ESTACAO.toStdString();
}
