#include "engine/users/ConfigurationChanges.h"

#include "engine/db/Tdm.h"
#include "engine/sync/ImportEntities.h"
#include "engine/users/UserVerifierWrite.h"
#include "engine/web/StationIdentityLoader.h"
#include "engine/web/WebCall.h"
#include "config/ConfigFile.h"
#include "web/WebReply.h"

#include <QFile>

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const QString kUnreadableReply = QStringLiteral("ERRO API WEB: RESPOSTA INVÁLIDA DO SERVIDOR");

} // namespace

const QString ConfigurationChanges::NoConnectionMessage = QStringLiteral("ERRO: Sem conexão web. Tente novamente");
const QString ConfigurationChanges::NoReplyMessage = QStringLiteral("ERRO API WEB");
const QString ConfigurationChanges::SuccessMessage = QStringLiteral("ALTERAÇÕES EFETIVADAS COM SUCESSO");

ConfigurationChanges::ConfigurationChanges(Tdm &dm, int userId)
    : m_dm(dm)
    , m_userId(userId)
{
    ChangeEntry decimals;
    decimals.owner = ChangeEntry::UserParameter;
    decimals.name = QStringLiteral("op_ValAuto");
    ChangeEntry password;
    password.owner = ChangeEntry::UserPassword;
    password.name = QStringLiteral("DS_SENHA");
    m_table = {decimals, password};
}

bool ConfigurationChanges::loadConfiguration(ConfigurationData &data)
{
    m_errorText.clear();
    const ConfigFile ini(m_dm.iniPath());
    data.preferences.syncOnStart = ini.read(Settings::SyncOnStart);
    data.preferences.syncOnQuit = ini.read(Settings::SyncOnQuit);
    data.preferences.verNVini = ini.read(Settings::CheckVersionAtStart);
    try {
        Tdm::ThrowingConnectedBlock connected(m_dm);
        SqlPair query(m_dm);
        query.open(
            QStringLiteral(
                "SELECT   COALESCE((SELECT U.DS_EMAIL FROM USUARIO U WHERE U.ID_USUARIO_UNIDADE = :IDUSR),'') AS "
                "DSEMAILUSR,   "
                "COALESCE((SELECT COALESCE(U.NM_USUARIO,'') FROM USUARIO U WHERE U.ID_USUARIO_UNIDADE = :IDUSR),'') "
                "AS NMUSR,   "
                "COALESCE((SELECT USR.DS_SENHA FROM USUARIO USR WHERE (USR.ID_USUARIO_UNIDADE = :IDUSR)),'') "
                "AS DS_SENHA,    "
                "COALESCE((SELECT P01.DS_PARAMETRO_USR FROM PARAMETRO_USR P01 WHERE "
                "((P01.OP_PARAMETRO_USR = 'op_ValAuto') AND (P01.ID_USUARIO_UNIDADE = :IDUSR))),'2') AS op_ValAuto "
                "FROM RDB$DATABASE;"),
            {{QStringLiteral("IDUSR"), m_userId}});
        data.email = query.field(QStringLiteral("DSEMAILUSR")).toString().trimmed();
        data.name = query.field(QStringLiteral("NMUSR")).toString().trimmed();
        data.directDecimals = query.field(QStringLiteral("OP_VALAUTO")).toString() != QStringLiteral("2");
        m_table[PasswordEntry].value = query.field(QStringLiteral("DS_SENHA")).toString();
        query.close();
    } catch (const DbError &error) {
        m_errorText = QStringLiteral("ERRO: %1").arg(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void ConfigurationChanges::marca(int index)
{
    if (index >= 0 && index < m_table.size())
        m_table[index].changed = true;
}

bool ConfigurationChanges::hasPending() const
{
    for (const ChangeEntry &entry : m_table)
        if (entry.changed)
            return true;
    return false;
}

QString ConfigurationChanges::closingQuestion(bool passwordPending)
{
    const QString what = passwordPending
                             ? QStringLiteral("A nova senha ainda não foi aplicada: a senha atual continua valendo.")
                             : QStringLiteral("As alterações ainda não foram aplicadas.");
    return what + QStringLiteral("\r\rAplicar agora, descartar as alterações ou voltar às configurações?");
}

void ConfigurationChanges::clearChanged()
{
    for (ChangeEntry &entry : m_table)
        entry.changed = false;
}

void ConfigurationChanges::setNewPassword(const QString &password)
{
    m_table[PasswordEntry].value = password.trimmed();
    m_table[PasswordEntry].changed = true;
}

bool ConfigurationChanges::applyChanges(const GeneralPreferences &preferences, bool directDecimals)
{
    m_errorText.clear();
    m_webAsked = false;
    const ConfigFile ini(m_dm.iniPath());
    (void)ini.write(Settings::SyncOnStart, preferences.syncOnStart);
    (void)ini.write(Settings::SyncOnQuit, preferences.syncOnQuit);
    (void)ini.write(Settings::CheckVersionAtStart, preferences.verNVini);
    if (!hasPending())
        return true;

    m_table[DecimalsEntry].value = directDecimals ? QStringLiteral("1") : QStringLiteral("2");
    try {
        WebCallOptions options;
        options.checkConnection = true;
        const WebCallResult call = callWeb(m_dm, WebEndpoints::Parameters, request(), options);
        if (call.outcome == WebCallResult::Outcome::Offline) {
            m_errorText = NoConnectionMessage;
            return false;
        }
        m_webAsked = true;
        if (!call.replied()) {
            m_errorText = NoReplyMessage;
            return false;
        }
        const json object = call.object();
        if (WebReply::idErro(object) != 0) {
            m_errorText = WebReply::dsErro(object);
            return false;
        }
        // Every object is read before anything is written: an unreadable one writes nothing.
        writeParameters(replyParameters(object));
    } catch (const DbError &error) {
        m_errorText = QStringLiteral("ERRO: %1").arg(QString::fromUtf8(error.what()));
        return false;
    } catch (const WebReplyError &) {
        m_errorText = kUnreadableReply;
        return false;
    }
    return true;
}

ordered_json ConfigurationChanges::request() const
{
    // The identity is read afresh: unit id and key from the database, station from the INI file.
    const StationIdentity identity = loadStationIdentity(m_dm);
    ordered_json body;
    identity.appendIdentityMembers(body);
    body["ID_USUARIO_UNIDADE"] = m_userId;
    ordered_json parameters = ordered_json::array();
    for (const ChangeEntry &entry : m_table) {
        if (!entry.changed)
            continue;
        ordered_json parameter;
        parameter["OP_OWNER"] = entry.owner;
        parameter["OP_PARAMETRO"] = entry.name.toStdString();
        parameter["DS_PARAMETRO"] = entry.value.toStdString();
        parameter["OP_HAS_FILE"] = entry.hasFile ? 1 : 0;
        parameters.push_back(std::move(parameter));
    }
    body["PARAMETROS"] = std::move(parameters);
    return body;
}

QList<ConfigurationChanges::ReplyParameter> ConfigurationChanges::replyParameters(const json &object)
{
    const auto list = object.find("PARAMETROS");
    if (list == object.end() || !list->is_array())
        throw WebReplyError(WebReplyError::Kind::MissingMember, "member PARAMETROS missing");
    QList<ReplyParameter> parameters;
    for (const json &item : *list) {
        if (!item.is_object())
            throw WebReplyError(WebReplyError::Kind::WrongShape, "a PARAMETROS element is not an object");
        ReplyParameter parameter;
        parameter.owner = WebReply::integer(item, "OP_OWNER");
        switch (parameter.owner) {
        case ChangeEntry::UnitParameter:
        case ChangeEntry::UserParameter:
            parameter.id = WebReply::integer(item, "ID_PARAMETRO");
            if (parameter.owner == ChangeEntry::UserParameter)
                parameter.userId = WebReply::integer(item, "ID_USUARIO_UNIDADE");
            parameter.name = WebReply::text(item, "OP_PARAMETRO");
            parameter.value = WebReply::text(item, "DS_PARAMETRO");
            if (parameter.owner == ChangeEntry::UnitParameter)
                parameter.hasFile = WebReply::integer(item, "OP_HAS_FILE");
            break;
        case ChangeEntry::UserPassword:
            parameter.userId = WebReply::integer(item, "ID_USUARIO_UNIDADE");
            parameter.value = WebReply::text(item, "DS_PARAMETRO");
            break;
        default:
            continue; // an owner this client does not know: nothing to write
        }
        parameters << parameter;
    }
    return parameters;
}

void ConfigurationChanges::writeParameters(const QList<ReplyParameter> &parameters)
{
    if (parameters.isEmpty())
        return;
    Tdm::ThrowingConnectedBlock connected(m_dm);
    for (const ReplyParameter &parameter : parameters) {
        switch (parameter.owner) {
        case ChangeEntry::UnitParameter:
            writeUnitParameter(parameter);
            break;
        case ChangeEntry::UserParameter:
            // The row the import writes for a user parameter ("PARAMS_USR"), with its parameters.
            m_dm.executeOrThrow(QString::fromStdString(ImportEntities::upsertOf("PARAMETRO_USR").sql),
                                {{QStringLiteral("IDPU"), parameter.id},
                                 {QStringLiteral("IDUU"), parameter.userId},
                                 {QStringLiteral("OPPAR"), parameter.name},
                                 {QStringLiteral("DSPAR"), parameter.value}});
            break;
        case ChangeEntry::UserPassword:
            writeUserVerifier(m_dm, parameter.userId, parameter.value);
            break;
        default:
            break;
        }
    }
}

void ConfigurationChanges::writeUnitParameter(const ReplyParameter &parameter)
{
    QByteArray bytes;
    bool withFile = false;
    if (parameter.hasFile != 0) {
        const ChangeEntry *entry = entryNamed(parameter.name);
        QFile file(entry ? entry->filePath : QString());
        withFile = entry && entry->hasFile && !entry->filePath.isEmpty() && file.open(QIODevice::ReadOnly);
        if (withFile)
            bytes = file.readAll();
    }
    SqlParameters values = {{QStringLiteral("IDPU"), parameter.id},
                            {QStringLiteral("OPPAR"), parameter.name},
                            {QStringLiteral("DSPAR"), parameter.value},
                            {QStringLiteral("OPHFL"), parameter.hasFile}};
    if (parameter.hasFile != 0 && !withFile) {
        // No local file for it: the stored file stays as it is.
        m_dm.executeOrThrow(QStringLiteral("UPDATE OR INSERT INTO PARAMETRO_UNI (ID_PARAMETRO_UNI, OP_PARAMETRO_UNI, "
                                           "DS_PARAMETRO_UNI, OP_HAS_FILE) VALUES (:IDPU, :OPPAR, :DSPAR, :OPHFL) "
                                           "MATCHING (ID_PARAMETRO_UNI);"),
                            values);
    } else {
        values.append(
            {QStringLiteral("PMFL"), withFile ? QVariant(bytes) : QVariant(QMetaType(QMetaType::QByteArray))});
        m_dm.executeOrThrow(
            QStringLiteral("UPDATE OR INSERT INTO PARAMETRO_UNI (ID_PARAMETRO_UNI, OP_PARAMETRO_UNI, "
                           "DS_PARAMETRO_UNI, OP_HAS_FILE, FL_PARAMETRO_FILE) VALUES (:IDPU, :OPPAR, :DSPAR, "
                           ":OPHFL, :PMFL) MATCHING (ID_PARAMETRO_UNI);"),
            values);
    }
}

const ChangeEntry *ConfigurationChanges::entryNamed(const QString &name) const
{
    for (const ChangeEntry &entry : m_table)
        if (entry.owner == ChangeEntry::UnitParameter && entry.name == name)
            return &entry;
    return nullptr;
}
