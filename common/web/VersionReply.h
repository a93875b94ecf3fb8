#pragma once

#include <QString>

#include <string>

// The answer of "ws/infoVersion.php" (the reply object is the first element of the first
// element): ID_ERRO, DS_ERRO, and the current version code on success.
struct VersionReply
{
    int idErro = 0;
    QString dsErro;
    QString versaoAtual; // VERSAO_ATUAL, eight digits, read only on success
};

// Reads the reply text (not empty). Raises WebReplyError when it cannot be read.
VersionReply leia_resposta_versao(const std::string &reply);
