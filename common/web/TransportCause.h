#pragma once

#include <QString>

#include <curl/curl.h>

// What went wrong in a transfer, in the station's language, for the parentheses after a
// failure's reason ("certificado vencido", "nome do servidor não encontrado"): libcurl's own
// texts are English. `verifyResult` is the certificate check's result (CURLINFO_SSL_VERIFYRESULT).
QString transportCause(CURLcode result, long verifyResult);
