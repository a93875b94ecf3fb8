#include "engine/update/StartupVersionCheck.h"

#include "engine/db/Tdm.h"
#include "engine/update/VersionCheck.h"
#include "engine/web/WebCall.h"

#include "config/ConfigFile.h"
#include "web/VersionQuery.h"

StartupVersionResult verifica_versao_inicial(Tdm &dm, int stationId, int firstSync, const ProgramVersion &installed)
{
    using Outcome = StartupVersionResult::Outcome;
    StartupVersionResult result;
    WebCallOptions options;
    options.checkConnection = true;
    const ordered_json request =
        VersionQuery::startupRequest(versionAsking(dm, stationId, StoredIds::Lenient), firstSync);
    const WebCallResult call = chama_web(dm, WebEndpoints::Version, request, options);
    if (call.outcome == WebCallResult::Outcome::Offline)
        return result;
    result.outcome = Outcome::Failed;
    if (!call.replied()) {
        result.message = QStringLiteral("Erro ao carregar informações");
        return result;
    }
    VersionQuery::Reply reply;
    try {
        reply = VersionQuery::read(call.text());
    } catch (const VersionQuery::BadReply &) {
        result.message = QStringLiteral("Erro ao carregar informações (json inválido)");
        return result;
    }
    if (reply.idErro != 0) {
        result.message = reply.dsErroSent;
        return result;
    }
    // Exact texts: any difference, an older code on the web too, means outdated.
    result.outcome = reply.currentCode == installed.code() ? Outcome::UpToDate : Outcome::Outdated;
    ConfigFile(dm.iniPath()).write(Settings::FirstSync, 0);
    return result;
}
