#include "engine/web/StationIdentityLoader.h"

#include "engine/db/Tdm.h"
#include "log/ProgramLog.h"
#include "platform/DeviceId.h"

Result<StationIdentity> loadStationIdentity(Tdm &dm)
{
    StationIdentity identity;
    identity.readStation(dm.iniPath());
    identity.DT_LAST_UPDT =
        dm.parameterValue(QStringLiteral("pDT_LAST_UPDT"), QString::fromLatin1(StationIdentity::DefaultLastUpdate));
    Tdm::ConnectedBlock block(dm);
    if (!block.connected())
        return block.failure();
    SqlPair unit(dm);
    if (Result<void> read =
            unit.read(QStringLiteral("SELECT "
                                     "COALESCE((SELECT CAST(P1.DS_PARAMETRO AS INTEGER) FROM PARAMETRO P1 WHERE "
                                     "P1.ID_PARAMETRO = 'pID_UNIDADE'),0) AS pIDUNIDADE, "
                                     "COALESCE((SELECT P2.DS_PARAMETRO FROM PARAMETRO P2 WHERE P2.ID_PARAMETRO = "
                                     "'pCD_KEY_UNIDADE'),'') AS pCDKEYUNIDADE, "
                                     "COALESCE((SELECT CAST(P3.DS_PARAMETRO AS INTEGER) FROM PARAMETRO P3 WHERE "
                                     "P3.ID_PARAMETRO = 'pID_UNIDADE_DATABASE'),0) AS pIDUNIDADEDATABASE "
                                     "FROM RDB$DATABASE;"));
        !read)
        return read.failure();
    // RDB$DATABASE has one row; should it have none, the first column read says so.
    if (unit.isEmpty())
        return Failure::of(Failure::Kind::Database, QStringLiteral("campo PIDUNIDADE não encontrado"));
    identity.ID_UNIDADE = unit.value(QStringLiteral("PIDUNIDADE")).toInt();
    identity.CD_KEY_UNIDADE = unit.value(QStringLiteral("PCDKEYUNIDADE")).toString();
    ProgramLog::addSecret(identity.CD_KEY_UNIDADE);
    identity.ID_UNIDADE_DATABASE = unit.value(QStringLiteral("PIDUNIDADEDATABASE")).toInt();
    identity.ID_ESTACAO = deviceIdentifier();
    unit.close();
    return identity;
}
