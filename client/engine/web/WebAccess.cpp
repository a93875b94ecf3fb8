#include "engine/web/WebAccess.h"

#include "engine/db/Tdm.h"
#include "config/ConfigFile.h"
#include "web/ConnectivityCheck.h"

WebAddresses enderecos_web(const Tdm &dm)
{
    return WebAddresses::fromSettings(InstallSettings::load(ConfigFile(dm.iniPath())));
}

bool checa_conexao_web(const Tdm &dm)
{
    const WebAddresses addresses = enderecos_web(dm);
    return checa_conexao_web(std::chrono::milliseconds(dm.tmr_chkweb.interval()), addresses.probeAddress,
                             addresses.caFile);
}

QString linha_sem_resposta(const QString &line, const WebExchange &exchange)
{
    if (!exchange.failure.reason.isEmpty())
        return line + QStringLiteral(" - ") + exchange.failure.reason;
    if (exchange.failure.kind == WebFailure::Kind::None && exchange.httpStatus != 0 && exchange.httpStatus != 200)
        return line + QStringLiteral(" - resposta vazia (HTTP %1)").arg(exchange.httpStatus);
    return line;
}
