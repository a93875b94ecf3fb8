/*
 * Holds the fixed texts of the outdated-version question; in the body a single "\r" ends a line
 * and a double one leaves a blank line.
 */
#include "engine/prompt/Prompter.h"

const QString Prompter::NewVersionCaption = QStringLiteral("ERRO AO ATUALIZAR");
const QString Prompter::NewVersionTitle = QStringLiteral("Versão desatualizada");
const QString Prompter::NewVersionText =
    QStringLiteral("Existe uma nova versão deste sistema disponível.\r"
                   "Não será possível sincronizar os dados até que a nova versão seja instalada.\r\r"
                   "Deseja processar a atualização de versão agora?");
