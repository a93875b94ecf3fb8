#pragma once

#include "web/WebApi.h"

#include <functional>

class Tdm;

// The web service as this installation reaches it: its addresses and CA file from the
// installation settings of the client's INI file.
WebAddresses enderecos_web(const Tdm &dm);

// The connectivity check with the database module's waiting time (tmr_chkweb).
bool checa_conexao_web(const Tdm &dm);

// A failure line of the run for an exchange that brought no reply: `line` as the log has
// always said it, then why when that is known ("ERRO API WEB - sem resposta do serviço web
// em 60 s", "ERRO API WEB - resposta vazia (HTTP 502)").
QString linha_sem_resposta(const QString &line, const WebExchange &exchange);
