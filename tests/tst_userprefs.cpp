#include "fixtures/DemoServices.h"
#include "fixtures/ReadyStation.h"

#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"
#include "engine/users/ConfigurationChanges.h"
#include "engine/users/PasswordRecovery.h"
#include "engine/sync/WebToLocalImport.h"
#include "config/ConfigFile.h"
#include "security/PasswordVerifier.h"
#include "web/WebApi.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

using nlohmann::json;

// Makes the type storable in a QVariant, which the data column and QFETCH in recoveryReplies
// depend on.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The two paths serve both to queue a reply and to look up what was received, so the two sides
// cannot drift apart.
const std::string kParameters = "/ws/cadParam.php";
const std::string kPasswordMail = "/sendMailRedPassFromDesk.php";

// Wraps the parameters in a successful answer. An empty array gives
// [{"ID_ERRO":0,"DS_ERRO":"","PARAMETROS":[]}], which is a valid reply that lists no change.
std::string reply(const ordered_json &parameters)
{
    ordered_json object;
    object["ID_ERRO"] = 0;
    object["DS_ERRO"] = "";
    object["PARAMETROS"] = parameters;
    return ordered_json::array({object}).dump();
}

// Makes one item of a reply. The owner selects where it lands: 0 goes to PARAMETRO_UNI, 1 to
// PARAMETRO_USR, and 2 to the user's own row, as with DS_SENHA. Unlike the items sent, it carries
// an id, which becomes the key of the local row.
ordered_json replyParameter(int owner, int id, int userId, const std::string &name, const std::string &value,
                            int hasFile = 0)
{
    ordered_json item;
    item["OP_OWNER"] = owner;
    item["ID_PARAMETRO"] = id;
    item["ID_USUARIO_UNIDADE"] = userId;
    item["OP_PARAMETRO"] = name;
    item["DS_PARAMETRO"] = value;
    item["OP_HAS_FILE"] = hasFile;
    return item;
}

// Lists the members in the order they had in the text. ordered_json keeps that order while plain
// json would sort by name, so the comparisons built on this also fix the order of the request's
// members.
QStringList memberNames(const ordered_json &object)
{
    QStringList names;
    for (const auto &item : object.items())
        names << QString::fromStdString(item.key());
    return names;
}

} // namespace

// The configuration's apply and the password recovery against a real station database and
// the local HTTPS web service.
class TestUserPreferences : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    struct Station : ReadyStation
    {
        bool open(LocalWebService &service)
        {
            if (!ReadyStation::open(true) || !service.configure(station.iniPath()))
                return false;
            return station.exec("INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, DS_SENHA, NM_USUARIO, OP_STATUS) "
                                "VALUES (3, 'Ana@korv.com.br', ?, ' Ana Souza ', 1)",
                                {*PasswordVerifier::make(QStringLiteral("Atual#1"))});
        }
        void unreachable() const
        {
            // Nothing listens on port 1: the probe and every post fail.
            const ConfigFile ini(station.iniPath());
            for (const char *key : {"WebBaseAddress", "WebHostRoot", "ProbeAddress"})
                (void)ini.writeString(QString::fromLatin1(InstallSettings::Section), QLatin1String(key),
                                      QStringLiteral("https://127.0.0.1:1/"));
        }
        QString stored(int userId = 3) const
        {
            return station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = ?", {userId}).toString();
        }
    };

    // Parses the bodies received since the last clearRequests(). Tests take back() as the latest
    // upload, so the list must stay in the order of arrival.
    std::vector<ordered_json> sentParameters()
    {
        std::vector<ordered_json> bodies;
        for (const ReceivedRequest &request : m_service.requests(kParameters))
            bodies.push_back(ordered_json::parse(request.body));
        return bodies;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
    }
    // Qt Test runs this before each test function and each data row, so counts of requests start
    // from zero.
    void init() { m_service.clearRequests(); }

    void loadsPreferencesAndUser()
    {
        Station s;
        QVERIFY(s.open(m_service));
        const ConfigFile ini(s.station.iniPath());
        (void)ini.writeString("Preferences", "syncOnStart", "2"); // any non-zero integer is on
        (void)ini.writeString("Preferences", "syncOnQuit", "x");  // unreadable: the default, off
        (void)ini.writeString("Preferences", "verNVini", "0");
        ConfigurationChanges changes(*s.dm, 3);
        ConfigurationData data;
        QVERIFY(changes.loadConfiguration(data));
        QVERIFY(data.preferences.syncOnStart);
        QVERIFY(!data.preferences.syncOnQuit);
        QVERIFY(!data.preferences.verNVini);
        QCOMPARE(data.email, QStringLiteral("Ana@korv.com.br"));
        QCOMPARE(data.name, QStringLiteral("Ana Souza"));
        QVERIFY(!data.directDecimals); // no row counts as "2"
        QCOMPARE(changes.currentPassword(), s.stored());
        QVERIFY(!changes.hasPending());
        QVERIFY(!s.dm->connected());

        QVERIFY(s.station.exec("INSERT INTO PARAMETRO_USR VALUES (40, 3, 'op_ValAuto', '7')"));
        QVERIFY(changes.loadConfiguration(data));
        QVERIFY(data.directDecimals); // anything but "2" is on
    }

    void preferencesOnlyNeedNoWeb()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.unreachable();
        ConfigurationChanges changes(*s.dm, 3);
        QVERIFY(changes.applyChanges({true, false, true}, false));
        QVERIFY(!changes.webAsked());
        const ConfigFile ini(s.station.iniPath());
        QCOMPARE(ini.readString("Preferences", "syncOnStart"), QStringLiteral("1"));
        QCOMPARE(ini.readString("Preferences", "syncOnQuit"), QStringLiteral("0"));
        QCOMPARE(ini.readString("Preferences", "verNVini"), QStringLiteral("1"));
    }

    void decimalsRequestAndStatement()
    {
        Station s;
        QVERIFY(s.open(m_service));
        ConfigurationChanges changes(*s.dm, 3);
        changes.marca(ConfigurationChanges::DecimalsEntry);
        m_service.enqueue(kParameters, {reply(ordered_json::array({replyParameter(1, 40, 3, "op_ValAuto", "1")}))});
        const Result<void> applied = changes.applyChanges({}, true);
        QVERIFY2(applied.ok(), qPrintable(applied.failure().reason));
        const auto bodies = sentParameters();
        QCOMPARE(bodies.size(), size_t(1));
        const ordered_json &body = bodies[0];
        QCOMPARE(memberNames(body),
                 (QStringList{"ID_UNIDADE", "CD_KEY_UNIDADE", "ID_UNIDADE_ESTACAO", "CD_KEY_UNIDADE_ESTACAO",
                              "ID_ESTACAO", "ID_USUARIO_UNIDADE", "PARAMETROS"}));
        QCOMPARE(body["ID_UNIDADE"].get<int>(), 12);
        QCOMPARE(body["CD_KEY_UNIDADE"].get<std::string>(), std::string("UNIKEY"));
        QCOMPARE(body["ID_UNIDADE_ESTACAO"].get<int>(), 7);
        QCOMPARE(body["CD_KEY_UNIDADE_ESTACAO"].get<std::string>(), std::string("EST-KEY"));
        QCOMPARE(body["ID_USUARIO_UNIDADE"].get<int>(), 3);
        QCOMPARE(body["PARAMETROS"].dump(),
                 std::string(R"([{"OP_OWNER":1,"OP_PARAMETRO":"op_ValAuto","DS_PARAMETRO":"1","OP_HAS_FILE":0}])"));
        QCOMPARE(s.station
                     .scalar("SELECT ID_USUARIO_UNIDADE || '|' || OP_PARAMETRO_USR || '|' || DS_PARAMETRO_USR "
                             "FROM PARAMETRO_USR WHERE ID_PARAMETRO_USR = 40")
                     .toString(),
                 QStringLiteral("3|op_ValAuto|1"));

        // Switched off again: the same row takes "2".
        changes.marca(ConfigurationChanges::DecimalsEntry);
        m_service.enqueue(kParameters, {reply(ordered_json::array({replyParameter(1, 40, 3, "op_ValAuto", "2")}))});
        QVERIFY(changes.applyChanges({}, false));
        QCOMPARE(sentParameters().back()["PARAMETROS"][0]["DS_PARAMETRO"].get<std::string>(), std::string("2"));
        QCOMPARE(s.station.scalar("SELECT COUNT(*) || DS_PARAMETRO_USR FROM PARAMETRO_USR GROUP BY DS_PARAMETRO_USR")
                     .toString(),
                 QStringLiteral("12"));
    }

    // The new password travels to the web; locally only a verifier of what the reply lists.
    void passwordFollowsTheReply()
    {
        Station s;
        QVERIFY(s.open(m_service));
        const QString before = s.stored();
        ConfigurationChanges changes(*s.dm, 3);
        changes.setNewPassword(QStringLiteral("  Nova#Senha9 "));

        // The reply does not list the password: nothing changes locally.
        m_service.enqueue(kParameters, {reply(ordered_json::array())});
        QVERIFY(changes.applyChanges({}, false));
        QCOMPARE(
            sentParameters().back()["PARAMETROS"].dump(),
            std::string(R"([{"OP_OWNER":2,"OP_PARAMETRO":"DS_SENHA","DS_PARAMETRO":"Nova#Senha9","OP_HAS_FILE":0}])"));
        QCOMPARE(s.stored(), before);

        // Both items, in table order; the reply lists the password.
        changes.setNewPassword(QStringLiteral("Nova#Senha9"));
        changes.marca(ConfigurationChanges::DecimalsEntry);
        m_service.enqueue(kParameters,
                          {reply(ordered_json::array({replyParameter(1, 41, 3, "op_ValAuto", "1"),
                                                      replyParameter(2, 0, 3, "DS_SENHA", "Nova#Senha9")}))});
        QVERIFY(changes.applyChanges({}, true));
        const ordered_json sent = sentParameters().back()["PARAMETROS"];
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0]["OP_OWNER"].get<int>(), 1);
        QCOMPARE(sent[1]["OP_OWNER"].get<int>(), 2);
        const QString after = s.stored();
        QVERIFY(PasswordVerifier::isVerifier(after));
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Nova#Senha9"), after));
        QVERIFY(!PasswordVerifier::verify(QStringLiteral("Atual#1"), after));
    }

    void failuresKeepChangesPending_data()
    {
        QTest::addColumn<QString>("reply"); // "-": web unreachable; "" dropped connection
        QTest::addColumn<QString>("message");
        QTest::addColumn<Failure::Kind>("kind");
        QTest::newRow("web unreachable") << "-" << ConfigurationChanges::NoConnectionMessage
                                         << Failure::Kind::Unreachable;
        QTest::newRow("empty reply") << "" << ConfigurationChanges::NoReplyMessage << Failure::Kind::NoReply;
        QTest::newRow("refusal") << R"([{"ID_ERRO":7,"DS_ERRO":"Usuário bloqueado"}])"
                                 << "Usuário bloqueado" << Failure::Kind::Other;
        QTest::newRow("not JSON") << "<html>502</html>"
                                  << "ERRO API WEB: RESPOSTA INVÁLIDA DO SERVIDOR" << Failure::Kind::NotJson;
        QTest::newRow("no PARAMETROS") << R"([{"ID_ERRO":0,"DS_ERRO":""}])"
                                       << "ERRO API WEB: RESPOSTA INVÁLIDA DO SERVIDOR" << Failure::Kind::MissingMember;
        // The first object would be fine, the second lacks its user: nothing is written.
        QTest::newRow("second object unreadable")
            << R"([{"ID_ERRO":0,"PARAMETROS":[{"OP_OWNER":1,"ID_PARAMETRO":40,"ID_USUARIO_UNIDADE":3,"OP_PARAMETRO":"op_ValAuto","DS_PARAMETRO":"1"},{"OP_OWNER":2,"DS_PARAMETRO":"x"}]}])"
            << "ERRO API WEB: RESPOSTA INVÁLIDA DO SERVIDOR" << Failure::Kind::MissingMember;
    }
    void failuresKeepChangesPending()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(Failure::Kind, kind);
        Station s;
        QVERIFY(s.open(m_service));
        if (reply == "-")
            s.unreachable();
        else
            m_service.enqueue(kParameters, {reply.toStdString(), 200, 0, reply.isEmpty()});
        const QString before = s.stored();
        ConfigurationChanges changes(*s.dm, 3);
        changes.setNewPassword(QStringLiteral("Nova#1"));
        changes.marca(ConfigurationChanges::DecimalsEntry);
        const Result<void> applied = changes.applyChanges({false, true, false}, true);
        QVERIFY(!applied);
        QCOMPARE(applied.failure().reason, message);
        QCOMPARE(applied.failure().kind, kind);
        QVERIFY(changes.hasPending());
        QCOMPARE(s.stored(), before);
        QCOMPARE(s.station.scalar("SELECT COUNT(*) FROM PARAMETRO_USR").toInt(), 0);
        // The station's own preferences are written whatever the web says.
        QCOMPARE(ConfigFile(s.station.iniPath()).readString("Preferences", "syncOnQuit"), QStringLiteral("1"));
        QVERIFY(!s.dm->connected());
    }

    void unitParametersAndUnknownOwners()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QVERIFY(s.station.exec("INSERT INTO PARAMETRO_UNI VALUES (5, 'logoLic_S', 'antigo', 1, ?)",
                               {QByteArray("\x89PNG-stored", 11)}));
        QVERIFY(s.station.exec("INSERT INTO PARAMETRO_UNI VALUES (6, 'op_Texto', 'antigo', 1, ?)",
                               {QByteArray("old-file")}));
        QTemporaryFile logo;
        QVERIFY(logo.open());
        logo.write("\x89PNG-new", 8);
        logo.flush();

        ConfigurationChanges changes(*s.dm, 3);
        ChangeEntry large;
        large.owner = ChangeEntry::UnitParameter;
        large.hasFile = true;
        large.name = QStringLiteral("logoLic_L");
        large.value = QStringLiteral("logo.png");
        large.filePath = logo.fileName();
        large.changed = true;
        changes.table() << large;
        m_service.enqueue(
            kParameters,
            {reply(ordered_json::array({replyParameter(0, 5, 0, "logoLic_S", "novo", 1), // no entry names it
                                        replyParameter(9, 1, 3, "estranho", "x"),        // unknown owner
                                        replyParameter(0, 7, 0, "logoLic_L", "logo.png", 1),
                                        replyParameter(0, 6, 0, "op_Texto", "sem arquivo", 0)}))});
        const Result<void> applied = changes.applyChanges({}, false);
        QVERIFY2(applied.ok(), qPrintable(applied.failure().reason));
        QCOMPARE(sentParameters().back()["PARAMETROS"][0]["OP_HAS_FILE"].get<int>(), 1);

        const auto row = [&s](int id) {
            return s.station.scalar("SELECT DS_PARAMETRO_UNI FROM PARAMETRO_UNI WHERE ID_PARAMETRO_UNI = ?", {id})
                .toString();
        };
        const auto file = [&s](int id) {
            return s.station.scalar("SELECT FL_PARAMETRO_FILE FROM PARAMETRO_UNI WHERE ID_PARAMETRO_UNI = ?", {id});
        };
        QCOMPARE(row(5), QStringLiteral("novo"));
        QCOMPARE(file(5).toByteArray(), QByteArray("\x89PNG-stored", 11)); // kept, not NULL
        QCOMPARE(row(7), QStringLiteral("logo.png"));
        QCOMPARE(file(7).toByteArray(), QByteArray("\x89PNG-new", 8));
        QCOMPARE(row(6), QStringLiteral("sem arquivo"));
        QVERIFY(file(6).isNull());
        QCOMPARE(s.station.scalar("SELECT COUNT(*) FROM PARAMETRO_USR").toInt(), 0);
        QCOMPARE(s.station.scalar("SELECT COUNT(*) FROM PARAMETRO_UNI").toInt(), 3);
    }

    // After a password change no station file holds the old or the new password's text.
    void noPasswordTextInTheStation()
    {
        Station s;
        QVERIFY(s.open(m_service));
        const QByteArray newPassword = "Zebra#Secreta-4821";
        ConfigurationChanges changes(*s.dm, 3);
        ConfigurationData data;
        QVERIFY(changes.loadConfiguration(data));
        changes.setNewPassword(QString::fromLatin1(newPassword));
        m_service.enqueue(
            kParameters,
            {reply(ordered_json::array({replyParameter(2, 0, 3, "DS_SENHA", newPassword.toStdString())}))});
        QVERIFY(changes.applyChanges({true, true, true}, false));
        s.dm->disconnect();
        s.dm.reset();
        int files = 0;
        QDirIterator it(s.station.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            ++files;
            for (const QByteArray &secret : {newPassword, QByteArray("Atual#1")}) {
                QVERIFY2(!content.contains(secret), qPrintable(file.fileName()));
                QVERIFY2(!content.contains(QByteArray(
                             reinterpret_cast<const char *>(QString::fromLatin1(secret).utf16()), secret.size() * 2)),
                         qPrintable(file.fileName()));
            }
        }
        QVERIFY(files >= 2); // the INI file and the database at least
    }

    // The demo unit keeps what it receives, answers with its ids and gives out a changed
    // password from then on; its reset mail goes to active users only.
    void demoUnitRoundTrip()
    {
        DemoUnit unit;
        const Result<void> loaded = unit.load(TestEnvironment::binaryDir() + "/demo-unit.json");
        QVERIFY2(loaded, qPrintable(loaded.failure().reason));
        LocalWebService demo;
        demo.setFallback([&unit](const ReceivedRequest &r) { return unit.answer(r); });
        QVERIFY(demo.start());
        Station s;
        QVERIFY(s.open(demo));
        QVERIFY(s.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'"));
        QVERIFY(s.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = 'DEMO101' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'"));
        QVERIFY(s.station.exec("INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, DS_SENHA, OP_STATUS) "
                               "VALUES (2, 'joao.pereira@demo.korv.com.br', 'x', 1)"));

        ConfigurationChanges joao(*s.dm, 2);
        joao.marca(ConfigurationChanges::DecimalsEntry);
        joao.setNewPassword(QStringLiteral("Nova#Demo1"));
        const Result<void> applied = joao.applyChanges({}, true);
        QVERIFY2(applied.ok(), qPrintable(applied.failure().reason));
        const auto userParameter = [&s](int userId) {
            return s.station
                .scalar("SELECT ID_PARAMETRO_USR || '|' || DS_PARAMETRO_USR FROM PARAMETRO_USR "
                        "WHERE ID_USUARIO_UNIDADE = ?",
                        {userId})
                .toString();
        };
        QCOMPARE(userParameter(2), QStringLiteral("2|1")); // a new id after the unit's own
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Nova#Demo1"), s.stored(2)));
        joao.marca(ConfigurationChanges::DecimalsEntry);
        QVERIFY(joao.applyChanges({}, false));
        QCOMPARE(userParameter(2), QStringLiteral("2|2")); // the same id again

        ConfigurationChanges ana(*s.dm, 1); // the unit's own row for her
        ana.marca(ConfigurationChanges::DecimalsEntry);
        QVERIFY(ana.applyChanges({}, false));
        QCOMPARE(userParameter(1), QStringLiteral("1|2"));

        ConfigurationChanges inactive(*s.dm, 3);
        inactive.marca(ConfigurationChanges::DecimalsEntry);
        const Result<void> refused = inactive.applyChanges({}, false);
        QVERIFY(!refused);
        QCOMPARE(refused.failure().reason, QStringLiteral("Usuário não encontrado"));

        // The sign-in's web refresh now hears the new password.
        ordered_json ask;
        ask["ID_UNIDADE"] = 101;
        ask["CD_KEY_UNIDADE"] = "DEMO101";
        ask["DS_EMAIL"] = "joao.pereira@demo.korv.com.br";
        QVERIFY(postRequest(demo.hostRoot() + Endpoint::Password, ask, demo.caFile()).reply.find("Nova#Demo1")
                != std::string::npos);

        QCOMPARE(PasswordRecovery(*s.dm).recupera(QStringLiteral("joao.pereira@demo.korv.com.br")).outcome,
                 PasswordRecovery::Outcome::Sent);
        ask["DS_EMAIL"] = "marcia.lima@demo.korv.com.br";
        QVERIFY(postRequest(demo.hostRoot() + Endpoint::PasswordMail, ask, demo.caFile()).reply.find("\"ID_ERRO\":1")
                != std::string::npos);
    }

    // A password changed through the parameter upload is the one the demo unit's users
    // rows carry from then on: importing the day again (or everything again) keeps it.
    void demoUnitImportKeepsAChangedPassword()
    {
        DemoServices demo;
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        ReadyStation s;
        QVERIFY(s.open(true) && demo.configure(s.station.iniPath()));
        QVERIFY(s.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = '101' WHERE ID_PARAMETRO = 'pID_UNIDADE'"));
        QVERIFY(s.station.exec("UPDATE PARAMETRO SET DS_PARAMETRO = 'DEMO101' WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'"));
        const auto importTheDay = [&s] {
            SyncRunState state;
            const bool ok = importDay(*s.dm, state, 101, QStringLiteral("DEMO101"), QStringLiteral("2026-12-01"),
                                      QStringLiteral("2026-12-01 08:15:00"), QStringLiteral("2026-12-01 17:40:00"), 1)
                                .ok();
            if (!ok)
                qWarning() << state.syncLogText;
            return ok;
        };
        const auto stored = [&s](int userId) {
            return s.station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = ?", {userId}).toString();
        };
        QVERIFY(importTheDay());
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Recepção#1"), stored(2)));

        ConfigurationChanges joao(*s.dm, 2);
        joao.setNewPassword(QStringLiteral("Nova#Demo1"));
        const Result<void> applied = joao.applyChanges({}, false);
        QVERIFY2(applied.ok(), qPrintable(applied.failure().reason));
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Nova#Demo1"), stored(2)));

        QVERIFY(importTheDay());
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Nova#Demo1"), stored(2)));
        QVERIFY(!PasswordVerifier::verify(QStringLiteral("Recepção#1"), stored(2)));
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Demo@2026"), stored(1))); // the others keep theirs
    }

    void recoveryChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: sent
        QTest::addColumn<bool>("webAsked");
        QTest::newRow("empty") << "   " << PasswordRecovery::EmptyMessage << false;
        QTest::newRow("starts with @") << "@korv.com.br" << PasswordRecovery::InvalidMessage << false;
        QTest::newRow("nothing after @") << "ana@" << PasswordRecovery::InvalidMessage << false;
        QTest::newRow("no dot after @") << "ana@korv" << PasswordRecovery::InvalidMessage << false;
        QTest::newRow("one character before the dot") << "ana@k.com" << PasswordRecovery::InvalidMessage << false;
        QTest::newRow("dot before @ only") << "a.na@korv" << PasswordRecovery::InvalidMessage << false;
        QTest::newRow("shortest valid, unknown") << "a@ko.b" << PasswordRecovery::UnknownMessage << false;
        // The stored address begins with a capital A, so this spelling does not match: the local
        // lookup respects case.
        QTest::newRow("case as typed") << "ana@korv.com.br" << PasswordRecovery::UnknownMessage << false;
        QTest::newRow("known, with blanks") << "  Ana@korv.com.br " << QString() << true;
    }
    // Refusals are decided on the station, without a request. A reply is queued only for the row
    // that should reach the web, as an unused one would stay in the shared service for a later
    // test.
    void recoveryChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, webAsked);
        Station s;
        QVERIFY(s.open(m_service));
        if (webAsked)
            m_service.enqueue(kPasswordMail, {R"([{"ID_ERRO":0,"DS_ERRO":""}])"});
        const PasswordRecovery::Result result = PasswordRecovery(*s.dm).recupera(typed);
        QCOMPARE(result.outcome,
                 message.isEmpty() ? PasswordRecovery::Outcome::Sent : PasswordRecovery::Outcome::Refused);
        QCOMPARE(result.message, message);
        // The count proves both sides: no request for a refused address and exactly one for an
        // accepted one.
        QCOMPARE(m_service.requests(kPasswordMail).size(), size_t(webAsked ? 1 : 0));
        QVERIFY(!s.dm->connected());
        if (!webAsked)
            return;
        const ordered_json body = ordered_json::parse(m_service.requests(kPasswordMail)[0].body);
        QCOMPARE(memberNames(body), (QStringList{"ID_UNIDADE", "CD_KEY_UNIDADE", "ID_UNIDADE_ESTACAO",
                                                 "CD_KEY_UNIDADE_ESTACAO", "ID_ESTACAO", "DS_EMAIL"}));
        QCOMPARE(body["DS_EMAIL"].get<std::string>(), std::string("ana@korv.com.br"));
        QCOMPARE(body["ID_UNIDADE"].get<int>(), 12);
        QCOMPARE(body["ID_UNIDADE_ESTACAO"].get<int>(), 7);
    }

    // Separates a refusal, whose message is shown as it is, from an unexpected failure, whose
    // message gets a fixed beginning. An answer without ID_ERRO counts as unexpected, even though
    // its error text is empty.
    void recoveryReplies_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("sent") << ScriptedReply{R"([{"ID_ERRO":0,"DS_ERRO":""}])"}
                              << int(PasswordRecovery::Outcome::Sent) << QString();
        QTest::newRow("no reply") << ScriptedReply{"", 200, 0, true} << int(PasswordRecovery::Outcome::Refused)
                                  << PasswordRecovery::NoReplyMessage;
        QTest::newRow("refused") << ScriptedReply{R"([{"ID_ERRO":1,"DS_ERRO":"Conta bloqueada"}])"}
                                 << int(PasswordRecovery::Outcome::Refused) << "Conta bloqueada";
        // The second value is the HTTP status, so this row combines a server error with a body
        // that is not JSON.
        QTest::newRow("not JSON") << ScriptedReply{"<html>500</html>", 500}
                                  << int(PasswordRecovery::Outcome::Unexpected) << "Erro ao redefinir senha\r";
        QTest::newRow("no ID_ERRO") << ScriptedReply{R"([{"DS_ERRO":""}])"}
                                    << int(PasswordRecovery::Outcome::Unexpected) << "Erro ao redefinir senha\r";
    }
    void recoveryReplies()
    {
        // A row's reply is a whole ScriptedReply, so status and dropped connection can vary along
        // with the text.
        QFETCH(ScriptedReply, reply);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        Station s;
        QVERIFY(s.open(m_service));
        m_service.enqueue(kPasswordMail, reply);
        const PasswordRecovery::Result result = PasswordRecovery(*s.dm).recupera(QStringLiteral("Ana@korv.com.br"));
        QCOMPARE(int(result.outcome), outcome);
        // For an unexpected outcome the column holds only the beginning of the message. The rest
        // comes from the error itself, so it is checked for being present and not for its wording.
        if (result.outcome == PasswordRecovery::Outcome::Unexpected) {
            QVERIFY(result.message.startsWith(message));
            QVERIFY(result.message.size() > message.size()); // the error's own text follows
        } else {
            QCOMPARE(result.message, message);
        }
        QVERIFY(!s.dm->connected());
    }

    // The database file is deleted after the station has opened, so the failure happens inside
    // recupera() when it looks up the address.
    void recoveryDatabaseError()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QFile::remove(s.station.databasePath());
        const PasswordRecovery::Result result = PasswordRecovery(*s.dm).recupera(QStringLiteral("Ana@korv.com.br"));
        QCOMPARE(result.outcome, PasswordRecovery::Outcome::Unexpected);
        QVERIFY(result.message.startsWith(PasswordRecovery::UnexpectedPrefix + QLatin1Char('\r')));
        // The lookup comes before the request, so a database error must leave the web untouched
        // and no mail is asked for.
        QVERIFY(m_service.requests(kPasswordMail).empty());
    }
};

// Nothing here shows a window, so the tests run on a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestUserPreferences)
#include "tst_userprefs.moc"
