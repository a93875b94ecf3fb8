#pragma once

#include <QString>

// The checks of a password change: the current password once, the new one twice. It only
// judges the entries; the configuration dialog applies the change later.
namespace PasswordChangeRules {

// Where the keyboard goes after a failed check.
enum class Focus {
    None,
    CurrentPassword,
    RepeatPassword
};

struct Verdict
{
    bool ok = true;
    QString message;           // the last failing check's message
    Focus focus = Focus::None; // the last failing check's edit
};

inline const QString AllFieldsMessage = QStringLiteral("INFORME TODOS OS CAMPOS");
inline const QString CurrentWrongMessage = QStringLiteral("SENHA ATUAL NÃO CONFERE");
inline const QString RepeatWrongMessage = QStringLiteral("REPITA CORRETAMENTE A NOVA SENHA");

// The three checks run in order, each whatever the others found; a later failure replaces
// the message and focus of an earlier one. The texts are taken as typed and trimmed here;
// `currentPassword` is the user's stored password form (a verifier, or an older plain value).
Verdict confere(const QString &current, const QString &newPassword, const QString &repeat,
                const QString &currentPassword);

} // namespace PasswordChangeRules
