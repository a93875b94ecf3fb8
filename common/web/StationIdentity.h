#pragma once

#include "web/WebApi.h"

#include <QString>

// The identity of this installation as the web service knows it, read afresh by each user.
struct StationIdentity
{
    int ID_UNIDADE = 0;
    QString CD_KEY_UNIDADE;
    int ID_UNIDADE_ESTACAO = 0;
    QString CD_KEY_UNIDADE_ESTACAO;
    QString ID_ESTACAO; // the device identifier
    int ID_UNIDADE_DATABASE = 0;
    QString NM_ESTACAO;
    QString DT_LAST_UPDT; // "yyyy-mm-dd hh:nn:ss"

    static constexpr const char *DefaultLastUpdate = "2005-01-01 00:00:01";
    // Sent as the unit key to the version endpoint when no unit key is known (with unit
    // id 9999); the client and the updater send the same text.
    static constexpr const char *PlaceholderUnitKey = "PADRAO";

    // Reads the station's part from the INI file (id, key, name): a missing or unreadable
    // station id is 0.
    void readStation(const QString &iniPath);

    // Appends the identity members, in their fixed order: ID_UNIDADE, CD_KEY_UNIDADE,
    // ID_UNIDADE_ESTACAO, CD_KEY_UNIDADE_ESTACAO, ID_ESTACAO.
    void appendIdentityMembers(ordered_json &request) const;
};
