/*
 * Loads the station's id, key and name from the INI file and writes the identity into requests;
 * the other members must be filled in elsewhere before appendIdentityMembers is called.
 */
#include "web/StationIdentity.h"

#include "config/ConfigFile.h"
#include "log/ProgramLog.h"

void StationIdentity::readStation(const QString &iniPath)
{
    const ConfigSnapshot ini = ConfigFile(iniPath).read();
    ID_UNIDADE_ESTACAO = ini.read(Settings::StationId);
    CD_KEY_UNIDADE_ESTACAO = ini.read(Settings::StationKey);
    // Registered as soon as it is read, before anything can log it.
    ProgramLog::addSecret(CD_KEY_UNIDADE_ESTACAO);
    NM_ESTACAO = ini.read(Settings::StationName);
}

void StationIdentity::appendIdentityMembers(ordered_json &request) const
{
    request["ID_UNIDADE"] = ID_UNIDADE;
    request["CD_KEY_UNIDADE"] = CD_KEY_UNIDADE.toStdString();
    request["ID_UNIDADE_ESTACAO"] = ID_UNIDADE_ESTACAO;
    request["CD_KEY_UNIDADE_ESTACAO"] = CD_KEY_UNIDADE_ESTACAO.toStdString();
    request["ID_ESTACAO"] = ID_ESTACAO.toStdString();
}
