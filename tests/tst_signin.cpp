#include "fixtures/WindowFixture.h"

#include "websvc/Gzip.h"
#include "websvc/LocalWebService.h"
#include "engine/users/SignIn.h"
#include "security/PasswordVerifier.h"
#include "web/WebApi.h"

#include <QLabel>

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace parts = MainWindowParts;

// Lets a ScriptedReply travel through QVariant, which addColumn and QFETCH use for the rows of
// hostileReplies. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Serves both to queue replies and to count requests, so the two cannot drift apart.
const std::string kPasswordPath = "/ws/getPassUsr.php";

// Presses the keys of `text` as a quick typist does: each key goes down before the one
// before it comes up, and Shift is held around the characters that need it.
void typeQuickly(QWidget *widget, const QString &text)
{
    // A null QChar means that no key is down yet, so the first character has nothing to release.
    QChar previous;
    for (const QChar c : text) {
        // Shift is pressed for '@' and capitals and for nothing else; a text with another shifted
        // character such as '#' would be sent without it. toLatin1 gives 0 for a character outside
        // Latin-1, so the texts must stay within it.
        const bool shifted = c == QLatin1Char('@') || c.isUpper();
        if (shifted)
            QTest::keyPress(widget, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyPress(widget, c.toLatin1(), shifted ? Qt::ShiftModifier : Qt::NoModifier);
        // The earlier key comes up after the new one went down. For "a@" the events are: a down,
        // Shift down, @ down, a up, Shift up, @ up. The release of a thus arrives when the edit
        // already holds the @.
        if (!previous.isNull())
            QTest::keyRelease(widget, previous.toLatin1(), shifted ? Qt::ShiftModifier : Qt::NoModifier);
        if (shifted)
            QTest::keyRelease(widget, Qt::Key_Shift, Qt::NoModifier);
        previous = c;
    }
    // The last key is still down after the loop; an empty text sent no event and has none to
    // release.
    if (!previous.isNull())
        QTest::keyRelease(widget, previous.toLatin1(), Qt::NoModifier);
}

// Builds the successful reply of the service, an array with one object. passwordReply("Senha#1")
// gives [{"ID_ERRO":0,"DS_ERRO":"","DS_PASSWORD":"Senha#1"}], and the sign-in itself has to
// compare that password with the typed one.
std::string passwordReply(const QString &password)
{
    ordered_json object;
    object["ID_ERRO"] = 0;
    object["DS_ERRO"] = "";
    object["DS_PASSWORD"] = password.toStdString();
    return ordered_json::array({object}).dump();
}

} // namespace

// The sign-in against a station with three users and the local web service.
class TestSignIn : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // One station with its window, session and database. Each test makes its own, so a verifier
    // rewritten by one test does not reach the next.
    struct Station : WindowFixture
    {
        bool open(LocalWebService &service)
        {
            return WindowFixture::open(
                true, [&](const ConfigFile &ini) { service.configure(ini.path()); },
                [](TestStation &st) {
                    // The users are chosen as pairs and odd cases: 1 and 2 share the prefix "ana"
                    // for the completion, 3 has status 0, 4 holds a plain password instead of a
                    // verifier, and 5 and 6 differ where an SQL LIKE would read % and _ as
                    // wildcards. Adding a user whose e-mail starts with one of the typed prefixes
                    // can change what the completion tests expect. The && chain stops at the first
                    // insert that fails.
                    return addUser(st, 1, "ana@korv.com.br", *PasswordVerifier::make("Senha#1"), 1)
                           && addUser(st, 2, "ana.maria@korv.com.br", *PasswordVerifier::make("Outra#2"), 1)
                           && addUser(st, 3, "inativo@korv.com.br", *PasswordVerifier::make("Senha#3"), 0)
                           && addUser(st, 4, "antigo@korv.com.br", "senha-antiga", 1)
                           && addUser(st, 5, "100%_real@korv.com.br", *PasswordVerifier::make("x"), 1)
                           && addUser(st, 6, "100abc@korv.com.br", *PasswordVerifier::make("x"), 1);
                });
        }
        // Writes `stored` as it is given, so the caller decides between a verifier and a plain
        // value. The tests also call it after open to add users of their own, with ids from 7 up.
        static bool addUser(TestStation &st, int id, const char *email, const QString &stored, int status)
        {
            return st.exec("INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, DS_SENHA, NM_USUARIO, OP_STATUS) "
                           "VALUES (?, ?, ?, ?, ?)",
                           {id, QString::fromUtf8(email), stored, QStringLiteral("Usuário %1").arg(id), status});
        }
        // Reads the column straight from the database and not through the window, so it shows what
        // the sign-in really wrote.
        QString stored(int id) const
        {
            return station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = ?", {id}).toString();
        }
        // setText replaces the whole text and sends no key events, so what the edits do on key
        // presses and releases is not exercised here.
        void type(const QString &email, const QString &password)
        {
            parts::emailEdit(*window)->setText(email);
            parts::passwordEdit(*window)->setText(password);
        }
        // The window on screen with the keyboard in the e-mail edit.
        QLineEdit *focusedEmail()
        {
            // Key events need a visible window with the focus in the edit. QVERIFY cannot be used
            // in a function that returns a value, so a window that does not appear is reported as
            // null and the caller verifies the pointer.
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get()))
                return nullptr;
            parts::emailEdit(*window)->setFocus();
            return parts::emailEdit(*window);
        }
        // Types both edits and presses "Acessar".
        void attempt(const QString &email, const QString &password)
        {
            // Calls the slot directly, so the window need not be shown; other tests go through the
            // button, Return or Alt+A to cover those ways in.
            type(email, password);
            window->signInClicked();
        }
    };

private slots:
    // Runs once before the tests. A failed check here makes Qt Test skip the test functions, since
    // none can work without the engine and the service.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
    }
    // Qt Test calls this before each test function and again before each data row, so the request
    // counts below start at zero.
    void init() { m_service.clearRequests(); }

    // Supplies the rows of failures(). The first five end in the local checks and never ask the
    // web; the others give user 1 a wrong password, which sends the attempt on to the service.
    void failures_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reply"); // queued for the web; "-" none (the service is not reached)
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("webAsked");
        QTest::newRow("e-mail empty") << "  "
                                      << "Senha#1"
                                      << "-"
                                      << "INFORME EMAIL E SENHA" << false;
        QTest::newRow("password blank") << "ana@korv.com.br"
                                        << "   "
                                        << "-"
                                        << "INFORME EMAIL E SENHA" << false;
        QTest::newRow("unknown e-mail") << "ninguem@korv.com.br"
                                        << "Senha#1"
                                        << "-"
                                        << "EMAIL NÃO CADASTRADO" << false;
        QTest::newRow("inactive") << "inativo@korv.com.br"
                                  << "Senha#3"
                                  << "-"
                                  << "USUÁRIO INATIVO" << false;
        // 204 letters and the 12 characters of the domain make 216, more than the 200 of the
        // column. The text has to end as an unknown e-mail, not as a database error.
        QTest::newRow("e-mail longer than any stored") << QString(204, QLatin1Char('a')) + "@korv.com.br"
                                                       << "Senha#1"
                                                       << "-"
                                                       << "EMAIL NÃO CADASTRADO" << false;
        // The empty reply sets the last member of the queued ScriptedReply below, the form that
        // trailingBlankInThePassword uses for being offline.
        QTest::newRow("web unreachable") << "ana@korv.com.br"
                                         << "errada"
                                         << ""
                                         << "ERRO (API WEB)" << true;
        QTest::newRow("web refuses") << "ana@korv.com.br"
                                     << "errada"
                                     << R"([{"ID_ERRO":1,"DS_ERRO":"x"}])"
                                     << "SENHA INCORRETA" << true;
        // The service reports success but returns another password: ID_ERRO 0 alone must not sign
        // anyone in.
        QTest::newRow("web password differs")
            << "ana@korv.com.br"
            << "errada" << QString::fromStdString(passwordReply("Senha#1")) << "SENHA INCORRETA" << true;
        QTest::newRow("reply not JSON") << "ana@korv.com.br"
                                        << "errada"
                                        << "<html>503</html>"
                                        << "ERRO (API WEB): RESPOSTA INVÁLIDA DO SERVIDOR" << true;
        // The password matches the typed one, so this row would sign in if a missing ID_ERRO were
        // read as 0.
        QTest::newRow("reply without ID_ERRO") << "ana@korv.com.br"
                                               << "errada"
                                               << R"([{"DS_PASSWORD":"errada"}])"
                                               << "ERRO (API WEB): RESPOSTA INVÁLIDA DO SERVIDOR" << true;
    }
    void failures()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(bool, webAsked);
        Station s;
        QVERIFY(s.open(m_service));
        // With "-" nothing is queued, and the request count further down then has to be 0.
        if (reply != "-")
            m_service.enqueue(kPasswordPath, {reply.toStdString(), reply.isEmpty() ? 200 : 200, 0, reply.isEmpty()});
        // Taken before the attempt, so the later comparison proves that a failed sign-in leaves
        // the verifier of user 1 alone, whichever e-mail the row types.
        const QString before = s.stored(1);
        s.type(email, password);
        parts::signInButton(*s.window)->click();
        QCOMPARE(parts::messageBar(*s.window)->text(), message);
        // The exact count says two things: a local refusal sends nothing, and a failed web check
        // is not repeated.
        QCOMPARE(m_service.requests(kPasswordPath).size(), size_t(webAsked ? 1 : 0));
        QCOMPARE(s.session.screenState, ScreenState::SignedOut);
        QCOMPARE(s.session.currentUserId, 0);
        QCOMPARE(parts::emailEdit(*s.window)->text(), email); // the panel stays as it is
        QCOMPARE(s.stored(1), before);
        // An attempt that fails must still close the database connection it opened.
        QVERIFY(!s.dm->connected());
    }

    // Replies no real service sends: each fails the attempt with the unreadable-reply text,
    // leaves nobody signed in and the verifier as it was.
    void hostileReplies_data()
    {
        // The column holds a whole ScriptedReply and not just its text, because the gzip row also
        // needs a content encoding.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("ERRO (API WEB): RESPOSTA INVÁLIDA DO SERVIDOR");
        const QString noReply = QStringLiteral("ERRO (API WEB)");
        // The password the attempt types: every reply below that carries one carries it.
        const auto withPassword = [](const std::string &idErro) {
            // idErro is pasted in as raw JSON text, so a row can give a number that would not fit
            // an int.
            return ScriptedReply{R"([{"ID_ERRO":)" + idErro + R"(,"DS_ERRO":"","DS_PASSWORD":"errada"}])"};
        };
        // 1e999 is valid JSON text but lies beyond a double, whose largest value is about 1.8e308.
        // Here it stands in ID_ERRO and in the next row in DS_PASSWORD.
        QTest::newRow("ID_ERRO 1e999") << ScriptedReply{R"([{"ID_ERRO":1e999}])"} << unreadable;
        QTest::newRow("DS_PASSWORD 1e999") << ScriptedReply{R"([{"ID_ERRO":0,"DS_PASSWORD":1e999}])"} << unreadable;
        // 4294967296 is 2^32, whose low 32 bits are all zero. Cut down to a 32-bit int it would
        // read as 0, which is success, and the matching password would then sign the user in. The
        // negative row does the same from the other side.
        QTest::newRow("ID_ERRO 2^32 is no success") << withPassword("4294967296") << unreadable;
        QTest::newRow("ID_ERRO -2^32 is no success") << withPassword("-4294967296") << unreadable;
        // The brackets balance, so the text is well formed and its depth is the only difficulty; a
        // reader that recurses per level could exhaust the stack.
        QTest::newRow("nested 100000 deep")
            << ScriptedReply{R"([{"ID_ERRO":0,"DS_PASSWORD":"errada","X":)" + std::string(100000, '[')
                             + std::string(100000, ']') + "}]"}
            << unreadable;
        // 1 MiB is the station's bound below.
        ScriptedReply bomb{
            *gzipped("[{\"ID_ERRO\":0,\"DS_PASSWORD\":\"errada\",\"X\":\"" + std::string(64u << 20, ' ') + "\"}]")};
        // The 64 MiB of blanks compress to far less than the 1 MiB bound, so this row passes the
        // bound on the wire and fails only if the expanded size is counted. It needs the encoding
        // header, without which the body would be plain unreadable bytes.
        bomb.contentEncoding = "gzip";
        QTest::newRow("gzip bomb") << bomb << noReply;
        // 2 MiB of filler sent uncompressed, twice the bound. Both size rows expect the short
        // message of a failed call, not the one for an unreadable reply.
        QTest::newRow("oversized body") << ScriptedReply{"[{\"ID_ERRO\":0,\"DS_PASSWORD\":\"errada\",\"X\":\""
                                                         + std::string(2u << 20, 'x') + "\"}]"}
                                        << noReply;
    }
    void hostileReplies()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        Station s;
        QVERIFY(s.open(m_service));
        // 1048576 is 1 MiB. The INI file exists only once open has run, and the value has to be
        // there before the attempt.
        QVERIFY(s.ini().writeString("Installation", "MaxReplyBytes", "1048576"));
        m_service.enqueue(kPasswordPath, reply);
        const QString before = s.stored(1);
        // "errada" fails against the verifier of user 1, so the service is asked, and it equals
        // the password in the replies, so a reply wrongly accepted would show as a sign-in.
        s.attempt("ana@korv.com.br", "errada");
        QCOMPARE(parts::messageBar(*s.window)->text(), message);
        QCOMPARE(m_service.requests(kPasswordPath).size(), size_t(1));
        QCOMPARE(s.session.screenState, ScreenState::SignedOut);
        QCOMPARE(s.session.currentUserId, 0);
        QCOMPARE(s.stored(1), before);
        QVERIFY(!s.dm->connected());
        // The client goes on: the next, ordinary attempt signs in.
        s.attempt("ana@korv.com.br", "Senha#1");
        QCOMPARE(s.session.currentUserId, 1);
    }

    // Points the station at the running service by its own port but with http. The refusal has its
    // own message, and the request log is checked without a path, so a call to any address of the
    // service would show.
    void httpAddressIsRefused()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QVERIFY(s.ini().writeString("Installation", "WebHostRoot",
                                    QStringLiteral("http://127.0.0.1:%1/").arg(m_service.port())));
        s.attempt("ana@korv.com.br", "errada");
        QCOMPARE(parts::messageBar(*s.window)->text(),
                 QStringLiteral("ERRO (API WEB): endereço de Installation/WebHostRoot recusado: use https://"));
        QVERIFY(m_service.requests().empty());
        QCOMPARE(s.session.currentUserId, 0);
    }

    // Tests both sides of the column length: 188 letters and the 12 of the domain make exactly 200
    // and sign in, and 201 characters find no user.
    void emailAtTheColumnLength()
    {
        Station s;
        QVERIFY(s.open(m_service));
        const QString longest =
            QString(188, QLatin1Char('b')) + "@korv.com.br"; // 200 characters, as long as the column
        QVERIFY(Station::addUser(s.station, 7, longest.toUtf8().constData(), *PasswordVerifier::make("Longa#7"), 1));
        s.attempt(longest, "Longa#7");
        QCOMPARE(s.session.currentUserId, 7);
        // Signing out brings the sign-in panel back, which the edit needs before it can take the
        // focus and keys.
        s.window->signOutClicked();
        // One more character: no user, and neither the lookup nor the completion fails.
        QLineEdit *edit = s.focusedEmail();
        QVERIFY(edit);
        edit->setText(longest + "x");
        // The End key types nothing but sends a press and a release, so the edit's key handling
        // runs with 201 characters in it. The text must come through unchanged.
        QTest::keyClick(edit, Qt::Key_End);
        QCOMPARE(edit->text(), longest + "x");
        QVERIFY(!s.dm->connected());
        s.attempt(longest + "x", "Longa#7");
        QCOMPARE(parts::messageBar(*s.window)->text(), QStringLiteral("EMAIL NÃO CADASTRADO"));
    }

    // The e-mail finds its user whatever the letter case on either side; where two users'
    // e-mails differ only in case, the one spelt as typed is the user, then the lowest id.
    void emailLetterCase_data()
    {
        QTest::addColumn<QString>("stored"); // user 1's e-mail as the table holds it
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("userId");
        QTest::newRow("typed with capitals") << "ana.souza@demo.korv.com.br"
                                             << "Ana.Souza@demo.korv.com.br"
                                             << "Senha#1" << 1;
        QTest::newRow("typed all capitals") << "ana.souza@demo.korv.com.br"
                                            << "ANA.SOUZA@DEMO.KORV.COM.BR"
                                            << "Senha#1" << 1;
        QTest::newRow("stored with capitals") << "Ana.Souza@Demo.Korv.com.br"
                                              << "ana.souza@demo.korv.com.br"
                                              << "Senha#1" << 1;
        // Ã and ã differ outside ASCII, so a comparison that folds only A to Z would miss this
        // user.
        QTest::newRow("accented capitals") << "joão@korv.com.br"
                                           << "JOÃO@korv.com.br"
                                           << "Senha#1" << 1;
        QTest::newRow("two spellings: the exact one") << "ana@korv.com.br"
                                                      << "Ana@Korv.Com.Br"
                                                      << "Dez#10" << 10;
        QTest::newRow("two spellings: the exact lower id") << "ana@korv.com.br"
                                                           << "ana@korv.com.br"
                                                           << "Senha#1" << 1;
        QTest::newRow("two spellings: neither exact, the lower id") << "ana@korv.com.br"
                                                                    << "ANA@KORV.COM.BR"
                                                                    << "Senha#1" << 1;
    }
    void emailLetterCase()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(int, userId);
        Station s;
        QVERIFY(s.open(m_service));
        // Has to run before the typing, since the completion and the sign-in both look the e-mail
        // up in the table.
        QVERIFY(s.station.exec("UPDATE USUARIO SET DS_EMAIL = ? WHERE ID_USUARIO_UNIDADE = 1", {stored}));
        QVERIFY(Station::addUser(s.station, 10, "Ana@Korv.Com.Br", *PasswordVerifier::make("Dez#10"), 1));
        QLineEdit *edit = s.focusedEmail();
        QVERIFY(edit);
        // Real key clicks, so completions come and go while typing; the comparison after it shows
        // that none of them changed the letters or their case.
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        QTest::keyClicks(parts::passwordEdit(*s.window), password);
        QTest::keyClick(parts::passwordEdit(*s.window), Qt::Key_Return);
        QCOMPARE(parts::messageBar(*s.window)->text(), QString());
        QCOMPARE(s.session.screenState, ScreenState::SignedIn);
        QCOMPARE(s.session.currentUserId, userId);
        QVERIFY(m_service.requests(kPasswordPath).empty()); // the local check signed in
        QVERIFY(!s.dm->connected());
    }

    // Two users with the very same e-mail: the choice must be the lowest id and must be the same
    // each time, hence the three rounds.
    void sharedEmailPicksTheLowestId()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // The later id is written first, so that the table's own order would give it.
        QVERIFY(Station::addUser(s.station, 9, "dupla@korv.com.br", *PasswordVerifier::make("Nove#9"), 1));
        QVERIFY(Station::addUser(s.station, 8, "dupla@korv.com.br", *PasswordVerifier::make("Oito#8"), 1));
        for (int attempt = 0; attempt < 3; ++attempt) {
            s.attempt("dupla@korv.com.br", "Oito#8");
            QCOMPARE(s.session.currentUserId, 8);
            s.window->signOutClicked();
        }
        // The password of user 9 fails against the verifier of 8 and the attempt goes on to the
        // web, so a refusal has to be waiting there.
        m_service.enqueue(kPasswordPath, {R"([{"ID_ERRO":1,"DS_ERRO":"x"}])"});
        s.attempt("dupla@korv.com.br", "Nove#9");
        QCOMPARE(s.session.currentUserId, 0); // user 8 is the one, and 9's password is not 8's
    }

    // The path without the web: the blanks around the e-mail are trimmed for the lookup, and the
    // status bar shows the trimmed form. Success hides the panel and empties the password, whereas
    // a failed attempt leaves the edits as typed.
    void localSignInAndSignOut()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.type("  ana@korv.com.br ", "Senha#1");
        parts::signInButton(*s.window)->click();
        QCOMPARE(s.session.screenState, ScreenState::SignedIn);
        QCOMPARE(s.session.currentUserId, 1);
        QVERIFY(m_service.requests(kPasswordPath).empty());
        QCOMPARE(s.bar()->panelText(3), QStringLiteral("ana@korv.com.br"));
        QCOMPARE(s.bar()->panelWidth(3), s.bar()->textWidth("ana@korv.com.br") + 18);
        QVERIFY(parts::signInPanel(*s.window)->isHidden());
        QVERIFY(parts::passwordEdit(*s.window)->text().isEmpty());
        QVERIFY(!s.dm->connected());

        // Signing out must undo the session, the status bar text and the hidden panel together.
        s.window->signOutClicked();
        QCOMPARE(s.session.screenState, ScreenState::SignedOut);
        QCOMPARE(s.session.currentUserId, 0);
        QCOMPARE(s.bar()->panelText(3), QString());
        QVERIFY(!parts::signInPanel(*s.window)->isHidden());
    }

    // Follows one password change through three sign-ins: old password by the local check, new one
    // by the web, then the old one again, which must no longer work.
    void passwordChangedOnTheWeb()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // Offline, the old password still signs in.
        s.attempt("ana@korv.com.br", "Senha#1");
        QCOMPARE(s.session.currentUserId, 1);
        s.window->signOutClicked();

        // Online, the new one signs in and replaces the verifier.
        m_service.enqueue(kPasswordPath, {passwordReply("Nova#9")});
        s.type(" Ana@Korv.com.br ", "Nova#9");
        // The table gets the capitals too, so the lower-case e-mail in the request cannot have
        // come from either the typed or the stored spelling; the client has to make it.
        s.station.exec("UPDATE USUARIO SET DS_EMAIL = 'Ana@Korv.com.br' WHERE ID_USUARIO_UNIDADE = 1");
        s.window->signInClicked();
        QCOMPARE(s.session.currentUserId, 1);
        const auto requests = m_service.requests(kPasswordPath);
        QCOMPARE(requests.size(), size_t(1));
        const ordered_json body = ordered_json::parse(requests[0].body);
        QStringList members;
        for (const auto &item : body.items())
            members << QString::fromStdString(item.key());
        // Compared as a list, so the order counts as well as the names. ordered_json keeps the
        // order of the text, where the plain json type would sort the keys.
        QCOMPARE(members, (QStringList{"ID_UNIDADE", "CD_KEY_UNIDADE", "ID_UNIDADE_ESTACAO", "CD_KEY_UNIDADE_ESTACAO",
                                       "ID_ESTACAO", "DS_EMAIL"}));
        QCOMPARE(body["DS_EMAIL"].get<std::string>(), std::string("ana@korv.com.br")); // lower-cased and trimmed
        QCOMPARE(body["ID_UNIDADE"].get<int>(), 12);
        QCOMPARE(body["ID_UNIDADE_ESTACAO"].get<int>(), 7);
        // The verifier must now fit the new password, which is what makes the next attempt with
        // the old one fail locally.
        QVERIFY(PasswordVerifier::verify("Nova#9", s.stored(1)));
        s.window->signOutClicked();

        // The old one now fails locally and the web refuses it.
        m_service.enqueue(kPasswordPath, {passwordReply("Nova#9")});
        // "Senha#1" no longer fits the stored verifier, and the service returns "Nova#9", which
        // differs from it too.
        s.attempt("Ana@Korv.com.br", "Senha#1");
        QCOMPARE(parts::messageBar(*s.window)->text(), QStringLiteral("SENHA INCORRETA"));
        QCOMPARE(s.session.currentUserId, 0);
    }

    // The local check counts the trailing blank and fails, but the web comparison trims it and
    // accepts. What is stored then is a verifier for "Senha#1", the password without the blank, so
    // the same typed text needs the web again next time.
    void trailingBlankInThePassword()
    {
        Station s;
        QVERIFY(s.open(m_service));
        m_service.enqueue(kPasswordPath, {passwordReply("Senha#1")});
        s.attempt("ana@korv.com.br", "Senha#1 ");
        QCOMPARE(s.session.currentUserId, 1); // the web's trimmed comparison accepted it
        QCOMPARE(m_service.requests(kPasswordPath).size(), size_t(1));
        QVERIFY(PasswordVerifier::verify("Senha#1", s.stored(1)));
        QVERIFY(!PasswordVerifier::verify("Senha#1 ", s.stored(1)));
        s.window->signOutClicked();
        // Offline, the same typed text fails locally again.
        m_service.enqueue(kPasswordPath, {"", 200, 0, true});
        s.attempt("ana@korv.com.br", "Senha#1 ");
        QCOMPARE(parts::messageBar(*s.window)->text(), QStringLiteral("ERRO (API WEB)"));
    }

    // User 4 holds the plain text "senha-antiga". It is compared locally without the web, and the
    // successful sign-in replaces it with a verifier for the same password.
    void olderPlainValueIsUpgraded()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.attempt("antigo@korv.com.br", "senha-antiga");
        QCOMPARE(s.session.currentUserId, 4);
        QVERIFY(m_service.requests(kPasswordPath).empty());
        QVERIFY(PasswordVerifier::isVerifier(s.stored(4)));
        QVERIFY(PasswordVerifier::verify("senha-antiga", s.stored(4)));
        // A plain value never matches anything but itself.
        QVERIFY(!PasswordVerifier::verify("", ""));
        // The plain comparison is exact: one trailing blank is enough to fail, unlike with the web
        // reply.
        QVERIFY(!PasswordVerifier::verify("senha-antiga ", "senha-antiga"));
    }

    // Alt+A presses "Acessar" at the first press, from either edit, although the menu
    // "&Arquivo" shares the letter; signed in, Alt+A is the menu's again.
    void altAPressesAcessar()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Shortcuts are matched for the active window, and being shown does not by itself make it
        // active.
        QApplication::setActiveWindow(s.window.get());
        parts::emailEdit(*s.window)->setText("ninguem@korv.com.br");
        parts::passwordEdit(*s.window)->setText("Senha#1");
        parts::passwordEdit(*s.window)->setFocus();
        // An unknown e-mail is used for the first press so that the attempt fails visibly and
        // leaves the panel open for the second press, from the other edit.
        QTest::keyClick(parts::passwordEdit(*s.window), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(parts::messageBar(*s.window)->text(), QStringLiteral("EMAIL NÃO CADASTRADO")); // the sign-in ran
        // The key must act as a shortcut and must not also put an "a" into the password.
        QCOMPARE(parts::passwordEdit(*s.window)->text(), QStringLiteral("Senha#1"));
        QCOMPARE(s.session.screenState, ScreenState::SignedOut);

        parts::emailEdit(*s.window)->setText("ana@korv.com.br");
        parts::emailEdit(*s.window)->setFocus();
        QTest::keyClick(parts::emailEdit(*s.window), Qt::Key_A, Qt::AltModifier);
        QCOMPARE(s.session.currentUserId, 1);
        QCOMPARE(s.session.screenState, ScreenState::SignedIn);
    }

    // Escape clears the message but neither the text nor the session. Return and the keypad's
    // Enter are different keys in Qt, so each is pressed once, and each from a different edit.
    void enterAndEscapeInTheEdits()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        parts::passwordEdit(*s.window)->setText("abc");
        s.window->showBarMessage("mensagem anterior");
        QTest::keyClick(parts::passwordEdit(*s.window), Qt::Key_Escape);
        QCOMPARE(parts::messageBar(*s.window)->text(), QString()); // any key typed clears the message
        QCOMPARE(parts::passwordEdit(*s.window)->text(), QStringLiteral("abc"));
        QCOMPARE(s.session.screenState, ScreenState::SignedOut);
        s.window->showBarMessage("mensagem anterior");
        QTest::keyClicks(parts::passwordEdit(*s.window), "x");
        QCOMPARE(parts::messageBar(*s.window)->text(), QString());
        parts::passwordEdit(*s.window)->clear();
        // Both edits are empty at this point, so the message proves that Return started an
        // attempt.
        QTest::keyClick(parts::passwordEdit(*s.window), Qt::Key_Return);
        QCOMPARE(parts::messageBar(*s.window)->text(), QStringLiteral("INFORME EMAIL E SENHA"));

        parts::emailEdit(*s.window)->setText("ana@korv.com.br");
        parts::passwordEdit(*s.window)->setText("Senha#1");
        QTest::keyClick(parts::emailEdit(*s.window), Qt::Key_Enter);
        QCOMPARE(s.session.currentUserId, 1);
    }

    void completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        QTest::newRow("two candidates: the first in order") << "an"
                                                            << "ana.maria@korv.com.br";
        QTest::newRow("exact prefix") << "ana@"
                                      << "ana@korv.com.br";
        QTest::newRow("percent is literal") << "100%"
                                            << "100%_real@korv.com.br";
        QTest::newRow("underscore is literal") << "100%_"
                                               << "100%_real@korv.com.br";
        QTest::newRow("underscore matches only itself") << "100_"
                                                        << "100_";
        QTest::newRow("percent matches only itself") << "%"
                                                     << "%";
        QTest::newRow("no match") << "zz"
                                  << "zz";
        // The completion respects case although the sign-in lookup does not, as emailLetterCase
        // shows.
        QTest::newRow("case matters") << "ANA"
                                      << "ANA";
    }
    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        Station s;
        QVERIFY(s.open(m_service));
        QLineEdit *edit = s.focusedEmail();
        QVERIFY(edit);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), completed);
        QCOMPARE(edit->selectionStart(), completed == typed ? -1 : int(typed.size()));
        QCOMPARE(edit->selectedText(), completed.mid(typed.size()));
        QVERIFY(!s.dm->connected());
    }

    // Key releases that type nothing (Shift, the second of two overlapping keys) leave the
    // completion and its selection alone, so quick typing gives what was typed.
    void quickTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("the shorter of two") << "ana@korv.com.br";
        QTest::newRow("the first in order") << "ana.maria@korv.com.br";
        QTest::newRow("no stored e-mail") << "zeca@korv.com.br";
        QTest::newRow("a capital letter") << "Ana@korv.com.br";
    }
    void quickTyping()
    {
        QFETCH(QString, typed);
        Station s;
        QVERIFY(s.open(m_service));
        QLineEdit *edit = s.focusedEmail();
        QVERIFY(edit);
        typeQuickly(edit, typed);
        QCOMPARE(edit->text(), typed);
        QVERIFY(!s.dm->connected());
    }

    // Steps through the events by hand, as the selection has to be checked between the release of
    // @ and that of Shift. If the Shift release dropped the selection, the next letters would be
    // added behind the completed text instead of replacing it.
    void shiftAfterTheAt()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QLineEdit *edit = s.focusedEmail();
        QVERIFY(edit);
        QTest::keyClicks(edit, "ana");
        QTest::keyPress(edit, Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyPress(edit, '@', Qt::ShiftModifier);
        QTest::keyRelease(edit, '@', Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), QStringLiteral("korv.com.br"));
        QTest::keyRelease(edit, Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(edit->text(), QStringLiteral("ana@korv.com.br"));
        QCOMPARE(edit->selectedText(), QStringLiteral("korv.com.br")); // still selected after Shift
        // Each letter replaces the selection and the rest is offered again, so after "ana@korv"
        // the remaining ".com.br" is selected.
        QTest::keyClicks(edit, "korv");
        QCOMPARE(edit->text(), QStringLiteral("ana@korv.com.br"));
        QCOMPARE(edit->selectedText(), QStringLiteral(".com.br"));
    }

    // With a completion selected, Backspace removes the selected part and not the @, so the text
    // is back at the typed "ana@". The completion belongs to the key release, which is why press
    // and release are checked apart.
    void backspaceThenRelease()
    {
        Station s;
        QVERIFY(s.open(m_service));
        QLineEdit *edit = s.focusedEmail();
        QVERIFY(edit);
        QTest::keyClicks(edit, "ana@");
        QCOMPARE(edit->selectedText(), QStringLiteral("korv.com.br"));
        QTest::keyPress(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("ana@")); // the selection went
        QTest::keyRelease(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("ana@korv.com.br")); // and comes back at release
        QCOMPARE(edit->selectedText(), QStringLiteral("korv.com.br"));
    }

    void noPasswordTextIsStored()
    {
        // The first password is checked locally and the second arrives through the web and is
        // written as a new verifier, so both ways are covered. User 4's plain "senha-antiga" is in
        // the table by design and must stay out of this list.
        const QString passwords[] = {QStringLiteral("Senha#1"), QStringLiteral("Nova#9-única")};
        Station s;
        QVERIFY(s.open(m_service));
        s.attempt("ana@korv.com.br", passwords[0]);
        s.window->signOutClicked();
        m_service.enqueue(kPasswordPath, {passwordReply(passwords[1])});
        s.attempt("ana@korv.com.br", passwords[1]);
        QCOMPARE(s.session.currentUserId, 1);
        // The window and then s.dm are destroyed before the scan, so whatever they write when
        // closing is in the files by then.
        s.window.reset();
        s.dm.reset();
        QDirIterator files(s.station.folder(), QDir::Files, QDirIterator::Subdirectories);
        int scanned = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ++scanned;
            for (const QString &password : passwords) {
                QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(file.fileName()));
                // Text may also be stored as UTF-16, two bytes per unit, so "Senha#1" is searched
                // as 14 bytes as well. The bytes are in the order of this machine.
                const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
                QVERIFY2(!bytes.contains(utf16), qPrintable(file.fileName()));
            }
        }
        // Without this an empty or wrong folder would pass, as the loop would have checked
        // nothing.
        QVERIFY(scanned >= 2); // the database and the INI file
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The class with
// Q_OBJECT is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
