#pragma once

#include "failure/Result.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

class Tdm;

// One user-side item of the configuration that can be sent to the web service.
struct ChangeEntry
{
    enum Owner {
        UnitParameter = 0,
        UserParameter = 1,
        UserPassword = 2
    };

    int owner = UserParameter;
    bool changed = false;
    bool hasFile = false;
    QString name;
    QString value;
    QString filePath; // local file of an item with a file
};

// The station's general preferences, kept in the INI file.
struct GeneralPreferences
{
    bool syncOnStart = false;
    bool syncOnQuit = false;
    bool verNVini = false;
};

// What the configuration dialog shows when it opens.
struct ConfigurationData
{
    GeneralPreferences preferences;
    QString email;               // the signed-in user's, trimmed
    QString name;                // the signed-in user's, trimmed
    bool directDecimals = false; // op_ValAuto is not "2"
};

// The logic of the configuration dialog, widget-free: the change table, loading the
// preferences and the user's data, and applying the changes. The general preferences go
// to the INI file; the user's items go to the web service ("cadParam.php"), and the local
// tables are written from the web service's reply, never from the dialog's own values.
// A password is kept only as a verifier in the database; its text travels only in the
// HTTPS request.
class ConfigurationChanges
{
public:
    static constexpr int DecimalsEntry = 0; // "op_ValAuto"
    static constexpr int PasswordEntry = 1; // "DS_SENHA"

    static const QString NoConnectionMessage; // "ERRO: Sem conexão web. Tente novamente"
    static const QString NoReplyMessage;      // "ERRO API WEB"
    static const QString SuccessMessage;      // "ALTERAÇÕES EFETIVADAS COM SUCESSO"

    ConfigurationChanges(Tdm &dm, int userId);

    QList<ChangeEntry> &table() { return m_table; }
    const QList<ChangeEntry> &table() const { return m_table; }

    // Fills the data and entry 1 (the stored password form) from the INI file and the
    // database. When the database cannot be read, the preferences are filled all the same
    // and the failure's reason is the message for the dialog ("ERRO: …").
    Result<void> loadConfiguration(ConfigurationData &data);

    // Marks an entry changed (an index outside the table changes nothing).
    void marca(int index);
    bool hasPending() const;
    // A new password is among the pending changes.
    bool passwordPending() const { return m_table[PasswordEntry].changed; }
    // The question asked when the dialog closes with changes not applied.
    static QString closingQuestion(bool passwordPending);
    void clearChanged();
    // The new password chosen in the password change dialog: applied with the rest.
    void setNewPassword(const QString &password);
    // The user's stored password form (or the new password not yet applied).
    QString currentPassword() const { return m_table[PasswordEntry].value; }

    // Writes the general preferences, sends the changed items and stores the reply (nothing
    // pending counts as success). Otherwise the changes stay pending and the failure's reason
    // is the message for the dialog: NoConnectionMessage (kind Unreachable), NoReplyMessage
    // (NoReply), the web's own refusal (Other), an unreadable reply (the reader's kind), or
    // "ERRO: " and a database failure (its own kind).
    Result<void> applyChanges(const GeneralPreferences &preferences, bool directDecimals);
    // The web service was asked during the last apply.
    bool webAsked() const { return m_webAsked; }

private:
    struct ReplyParameter
    {
        int owner = 0;
        int id = 0;
        int userId = 0;
        QString name;
        QString value;
        int hasFile = 0;
    };
    Result<void> readUserData(ConfigurationData &data);
    Result<nlohmann::ordered_json> request() const;
    static Result<QList<ReplyParameter>> replyParameters(const nlohmann::json &object);
    Result<void> writeParameters(const QList<ReplyParameter> &parameters);
    Result<void> writeUnitParameter(const ReplyParameter &parameter);
    const ChangeEntry *entryNamed(const QString &name) const;

    Tdm &m_dm;
    int m_userId;
    QList<ChangeEntry> m_table;
    bool m_webAsked = false;
};
