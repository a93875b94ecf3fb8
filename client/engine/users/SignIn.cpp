#include "engine/users/SignIn.h"

#include "engine/web/StationIdentityLoader.h"
#include "engine/db/Tdm.h"
#include "engine/web/WebCall.h"
#include "security/PasswordVerifier.h"
#include "web/PasswordReply.h"
#include "web/WebReply.h"

namespace {

const QString kEmailAndPassword = QStringLiteral("INFORME EMAIL E SENHA");
const QString kUnknownEmail = QStringLiteral("EMAIL NÃO CADASTRADO");
const QString kInactive = QStringLiteral("USUÁRIO INATIVO");
const QString kNoReply = QStringLiteral("ERRO (API WEB)");
const QString kWrongPassword = QStringLiteral("SENHA INCORRETA");
const QString kUnreadableReply = QStringLiteral("ERRO (API WEB): RESPOSTA INVÁLIDA DO SERVIDOR");

// USUARIO.DS_EMAIL holds this many characters: a longer text is no user's e-mail, and the
// database would refuse it as a parameter rather than find nothing.
constexpr qsizetype kEmailColumnLength = 200;

bool longerThanTheColumn(const QString &email)
{
    return email.size() > kEmailColumnLength && email.toUcs4().size() > kEmailColumnLength;
}

} // namespace

SignIn::SignIn(Tdm &dm)
    : m_dm(dm)
{
}

SignIn::Result SignIn::acessar(const QString &email, const QString &password)
{
    Result result;
    const QString mail = email.trimmed();
    if (mail.isEmpty() || password.trimmed().isEmpty()) {
        result.message = kEmailAndPassword;
        return result;
    }
    if (longerThanTheColumn(mail)) {
        result.message = kUnknownEmail;
        return result;
    }
    try {
        m_dm.connect();
        // An e-mail is the same whatever its letter case: "Ana.Souza@…" is "ana.souza@…". Both
        // sides go through UPPER(), the form an index computed by UPPER(DS_EMAIL) serves.
        // Should two rows match, the one spelt exactly as typed wins, then the lowest id,
        // every time.
        m_dm.MySQL1.setSQL(
            QStringLiteral("SELECT U.ID_USUARIO_UNIDADE, U.DS_EMAIL, U.DS_SENHA, U.NM_USUARIO, U.OP_STATUS "
                           "FROM USUARIO U WHERE (UPPER(U.DS_EMAIL) = UPPER(:MAILINFO)) "
                           "ORDER BY CASE WHEN U.DS_EMAIL = :MAILINFO THEN 0 ELSE 1 END, "
                           "U.ID_USUARIO_UNIDADE;"));
        m_dm.MySQL1.setParam(QStringLiteral("MAILINFO"), mail);
        m_dm.MySQL1.open();
        if (m_dm.MySQL1.isEmpty()) {
            result.message = kUnknownEmail;
        } else if (m_dm.MySQL1.field(QStringLiteral("OP_STATUS")).toInt() == 0) {
            result.message = kInactive;
        } else {
            const int userId = m_dm.MySQL1.field(QStringLiteral("ID_USUARIO_UNIDADE")).toInt();
            const QString stored = m_dm.MySQL1.field(QStringLiteral("DS_SENHA")).toString();
            m_dm.MySQL1.close();
            if (PasswordVerifier::verify(password, stored)) {
                // An older plain value signs in once and is replaced by a verifier.
                if (!PasswordVerifier::isVerifier(stored))
                    writeVerifier(userId, password);
                result.signedIn = true;
                result.userId = userId;
            } else {
                result.webAsked = true;
                const WebAnswer answer = askWeb(mail, password);
                if (answer.matches) {
                    m_dm.connect(); // the identity lookup closed it
                    writeVerifier(userId, answer.password);
                    result.signedIn = true;
                    result.userId = userId;
                } else {
                    result.message = answer.message;
                }
            }
        }
    } catch (const DbError &error) {
        result = Result{false, 0, QStringLiteral("ERRO: %1").arg(QString::fromUtf8(error.what())), result.webAsked};
    }
    m_dm.MySQL1.close();
    m_dm.disconnect();
    return result;
}

SignIn::WebAnswer SignIn::askWeb(const QString &email, const QString &password)
{
    WebAnswer answer;
    const StationIdentity identity = loadStationIdentity(m_dm);
    ordered_json request;
    identity.appendIdentityMembers(request);
    request["DS_EMAIL"] = email.toLower().trimmed().toStdString();

    const WebCallResult call = callWeb(m_dm, WebEndpoints::Password, request);
    if (!call.replied()) {
        answer.message = call.refused.isEmpty() ? kNoReply : kNoReply + QStringLiteral(": ") + call.refused;
        return answer;
    }
    try {
        const PasswordReply read = readPasswordReply(call.text());
        if (read.idErro != 0) {
            answer.message = kWrongPassword;
            return answer;
        }
        answer.password = read.password;
    } catch (const WebReplyError &) {
        answer.message = kUnreadableReply;
        return answer;
    }
    // Compared as exact texts: the web's password against the typed one, trimmed.
    answer.matches = answer.password == password.trimmed();
    if (!answer.matches)
        answer.message = kWrongPassword;
    return answer;
}

void SignIn::writeVerifier(int userId, const QString &password)
{
    const QString verifier = PasswordVerifier::make(password);
    if (verifier.isEmpty())
        throw DbError("cannot make a password verifier");
    m_dm.MySQL3.setSQL(QStringLiteral("UPDATE USUARIO SET DS_SENHA = :DSPASSNEW WHERE ID_USUARIO_UNIDADE = :IDUU;"));
    m_dm.MySQL3.setParam(QStringLiteral("DSPASSNEW"), verifier);
    m_dm.MySQL3.setParam(QStringLiteral("IDUU"), userId);
    m_dm.MySQL3.execSQL();
    m_dm.MySQL3.commit();
    m_dm.MySQL3.close();
}

QString SignIn::firstEmail(const QString &typed)
{
    QString first;
    m_dm.MySQL1.close();
    if (typed.isEmpty() || longerThanTheColumn(typed))
        return first;
    try {
        m_dm.connect();
        // STARTING WITH compares literally: "%" and "_" are only characters here.
        m_dm.MySQL1.setSQL(QStringLiteral("SELECT U.DS_EMAIL FROM USUARIO U WHERE U.DS_EMAIL STARTING WITH :TYPED "
                                          "ORDER BY U.DS_EMAIL"));
        m_dm.MySQL1.setParam(QStringLiteral("TYPED"), typed);
        m_dm.MySQL1.open();
        if (!m_dm.MySQL1.isEmpty())
            first = m_dm.MySQL1.field(QStringLiteral("DS_EMAIL")).toString();
    } catch (const DbError &) {
        first.clear(); // completion is a convenience: a database problem just means none
    }
    m_dm.MySQL1.close();
    m_dm.disconnect();
    return first;
}

QString SignIn::emailOfUser(int userId)
{
    QString email;
    try {
        m_dm.connect();
        m_dm.MySQL2.setSQL(QStringLiteral("SELECT U.DS_EMAIL FROM USUARIO U WHERE U.ID_USUARIO_UNIDADE = :IDUSR;"));
        m_dm.MySQL2.setParam(QStringLiteral("IDUSR"), userId);
        m_dm.MySQL2.open();
        if (!m_dm.MySQL2.isEmpty())
            email = m_dm.MySQL2.field(QStringLiteral("DS_EMAIL")).toString();
    } catch (const DbError &) {
        email.clear();
    }
    m_dm.MySQL2.close();
    m_dm.disconnect();
    return email;
}
