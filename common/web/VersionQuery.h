#pragma once

#include "failure/Result.h"
#include "web/WebApi.h"

#include <QString>

#include <string>

// The version endpoint ("ws/infoVersion.php") as the client and the updater speak it.
namespace VersionQuery {

// This module's number at the web service.
constexpr int ModuleId = 2;

// Who asks, with the station's values the request carries.
struct Asking
{
    int unitId = 0;
    QString unitKey;
    int stationId = 0;
    int unitDatabaseId = 0;
};

// The version window's and the updater's request, members in their fixed order: ID_LIC,
// KEY_LIC, ID_UNIDADE_ESTACAO, ID_UNIDADE_DATABASE, OP_FIRST_SYNC (always 0 here),
// ID_MODULO.
ordered_json request(const Asking &asking);
// The client's start-up request: the same members up to OP_FIRST_SYNC, which carries the
// station's first-synchronisation flag, and no ID_MODULO.
ordered_json startupRequest(const Asking &asking, int firstSync);

struct Reply
{
    int idErro = 0;
    QString dsErro;      // with every "\n" (backslash, letter n) made a carriage return
    QString dsErroSent;  // DS_ERRO as the service sent it
    QString currentCode; // VERSAO_ATUAL, eight digits; read only when idErro is 0
};

// Reads a non-empty reply text. A reply that cannot be read (not JSON, not the expected
// nesting, a required member missing or a version code that is not eight digits) is a
// failure of the reply kinds whose reason is a Portuguese sentence fragment for the user,
// e.g. "a resposta do serviço web não traz o campo VERSAO_ATUAL".
Result<Reply> read(const std::string &text);

// "linha 1\nlinha 2" (backslash, n) -> "linha 1\rlinha 2".
QString withLineBreaks(const QString &text);

} // namespace VersionQuery
