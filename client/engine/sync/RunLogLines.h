#pragma once

#include <QString>

// The run's failure lines in the processing log, all in one place. A line that the web
// exchange left without a reply also gets why (WebCallResult::lineWithReason).
namespace RunLogLines {

inline const QString NoConnection = QStringLiteral("Falha ao atualizar (sem conexão web)");
inline const QString WebError = QStringLiteral("ERRO API WEB");                  // no reply, or ID_ERRO not 0
inline const QString WebNoReply = QStringLiteral("ERRO API WEB (retorno nulo)"); // the import's empty reply
inline const QString WebNotJson = QStringLiteral("ERRO API WEB (parse json)");
inline const QString Outdated = QStringLiteral("Versao desatualizada");
// A run stopped at a safe point because the program is ending, or because its user asked.
inline const QString Stopped = QStringLiteral("Atualização interrompida: o programa foi encerrado");
inline const QString StoppedByUser = QStringLiteral("Atualização interrompida pelo usuário");

// "ERRO API WEB: " + the service's DS_ERRO, or the setting holding an address not https://.
inline QString webErrorWith(const QString &text)
{
    return WebError + QStringLiteral(": ") + text;
}

// "ERRO [2024-05-03]: " + what failed while a day was imported or exported.
inline QString dayError(const QString &day, const QString &text)
{
    return QStringLiteral("ERRO [%1]: %2").arg(day, text);
}

inline const QString UnknownError = QStringLiteral("erro desconhecido");

// A step that ended without saying why.
inline QString dayFailed(const QString &day)
{
    return QStringLiteral("Falha ao atualizar o dia %1").arg(day);
}

} // namespace RunLogLines
