#pragma once

// The main window's status panels, from the left.
namespace StatusPanel {
enum : int {
    Version = 0,  // "Versão 1.2.3"
    Unit = 1,     // the unit's name
    Station = 2,  // "00007-NOME DA ESTAÇÃO"
    User = 3,     // the signed-in user's e-mail
    Status = 4,   // "F5 - Atualizar dados", "Atualizando...", "Atualização concluída"
    Progress = 5, // the run's progress bar, drawn by the window
    Offline = 6,  // "MODO OFF-LINE", drawn by the window in the outdated-version mode
    Updated = 7,  // "Dados atualizados em …", "Sem atualizações", "FALHA AO ATUALIZAR"
    Filler = 8,
    Count = 9,
};
} // namespace StatusPanel
