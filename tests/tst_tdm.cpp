/*
 * Checks Tdm, the module that decides whether a station can start and that opens and closes its
 * Firebird database, with real database files and INI files. A test prepares a station in a
 * fixture, starts the module, and then works through SqlPair statements, ConnectedBlock scopes or
 * parameterValue(), which need the module's connection. What is checked is the outcome a caller
 * sees: the start result and screen state, whether a connection stays open, the Portuguese reason
 * of a failure, and the text that reaches the database. Order matters in the fixtures: the INI
 * values come before the module is started, and committed rows before a second connection looks
 * for them.
 */
#include "fixtures/HeldTransaction.h"
#include "fixtures/ReadyStation.h"

#include "engine/db/ParameterBlock.h"
#include "engine/db/Tdm.h"
#include "config/ConfigFile.h"
#include "db/DatabaseErrorText.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

class TestTdm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a failure here keeps them from running at
    // all.
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    // Result and state travel as int, so creation() casts the enumerators before comparing and a
    // mismatch is printed as two numbers.
    void creation_data()
    {
        QTest::addColumn<QString>("stationId");
        QTest::addColumn<QString>("pathKind"); // "good", "empty", "missing", "notadatabase"
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("reason"); // found on the message's last line
        // The database path is good in this row, so the missing station id alone leads to
        // NoStation.
        QTest::newRow("no station") << ""
                                    << "good" << int(Tdm::StartResult::NoStation) << int(ScreenState::Unconfigured)
                                    << "";
        QTest::newRow("station, database ready")
            << "7"
            << "good" << int(Tdm::StartResult::Ready) << int(ScreenState::SignedOut) << "";
        // An empty path leaves no file name to report, so the reason names the INI section and key
        // that have to be filled in.
        QTest::newRow("station, empty path") << "7"
                                             << "empty" << int(Tdm::StartResult::DatabaseUnreachable)
                                             << int(ScreenState::Unconfigured) << "Database/PathDB";
        // The station's folder does not exist yet when the rows are built. {folder} holds its
        // place until creation() puts the real path in.
        QTest::newRow("station, no such file")
            << "7"
            << "missing" << int(Tdm::StartResult::DatabaseUnreachable) << int(ScreenState::Unconfigured)
            << "O arquivo {folder}/nada.fdb não existe.";
        QTest::newRow("station, not a database") << "7"
                                                 << "notadatabase" << int(Tdm::StartResult::DatabaseUnreachable)
                                                 << int(ScreenState::Unconfigured) << "texto.fdb";
    }
    // Runs start() on an INI file made from the row and compares the result, the session's screen
    // state, the bytes of the INI file and, for an unreachable database, the text shown to the
    // user.
    void creation()
    {
        QFETCH(QString, stationId);
        QFETCH(QString, pathKind);
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(QString, reason);

        TestStation station;
        QVERIFY(station.createDatabase());
        // FirstAccess begins at 0 so that the change to 1 made during creation can be seen in the
        // byte comparison further down.
        const ConfigFile ini(station.iniPath());
        (void)ini.writeString("Preferences", "FirstAccess", "0");
        // With an empty id the key is left out of the file altogether instead of being written
        // without a value.
        if (!stationId.isEmpty())
            (void)ini.writeString("InfoDispositivo", "ID_UNIDADE_ESTACAO", stationId);
        QString path = station.databasePath();
        if (pathKind == "empty")
            path.clear();
        else if (pathKind == "missing")
            path = station.folder() + "/nada.fdb";
        else if (pathKind == "notadatabase") {
            // This file exists and can be opened, so the refusal has to come from its content.
            // That separates the row from the one with no file.
            path = station.folder() + "/texto.fdb";
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("isto não é uma base de dados");
        }
        (void)ini.writeString("Database", "PathDB", path);
        // Read after the last write of the test and before Tdm exists, so a difference found later
        // was made by Tdm.
        QFile before(station.iniPath());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray textBefore = before.readAll();
        before.close();

        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(int(dm.start()), result);
        QCOMPARE(int(session.screenState), state);
        QCOMPARE(dm.m_connectivityWaitTimer.interval(), 900);
        QVERIFY(!dm.m_connectivityWaitTimer.isActive());
        // Holds for the Ready row too: start() may try the database, but it hands back a module
        // without an open connection.
        QVERIFY(!dm.connected());
        // FirstAccess is the one thing creation writes.
        QCOMPARE(ini.readString("Preferences", "FirstAccess"), QStringLiteral("1"));
        QFile after(station.iniPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Comparing the whole file also catches reordered keys, lost lines or changed line ends,
        // which reading single values back would miss.
        QCOMPARE(after.readAll(), QByteArray(textBefore).replace("FirstAccess=0", "FirstAccess=1"));
        // A file of this computer is no matter of the network: the first line, then what is
        // wrong with the file, then whom to ask.
        if (result == int(Tdm::StartResult::DatabaseUnreachable)) {
            // One row carries the placeholder. For the others the replacement finds nothing and
            // leaves the reason as it was.
            reason.replace(QStringLiteral("{folder}"), station.folder());
            const QString text = dm.databaseNotFoundText();
            QVERIFY2(text.startsWith(DatabaseNotFound::Local + QLatin1Char('\r')), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("rede")));
            // The message separates its lines with a carriage return, not a line feed. The count
            // is checked before lines[1] and lines[3] are read, since a shorter list would be
            // indexed past its end.
            const QStringList lines = text.split(QLatin1Char('\r'));
            QCOMPARE(lines.size(), 4);
            QVERIFY2(lines[1].contains(reason), qPrintable(lines[1]));
            QCOMPARE(lines[3], QStringLiteral("Se necessário, contate o administrador do sistema."));
        }
    }

    // Calling connect() or disconnect() again in the same state must change nothing, and a
    // statement that outlives the connection must fail with a reason.
    void connectAndDisconnectAreIdempotent()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        Tdm &dm = *ready.dm;
        // Puts the module into a known closed state, whatever ReadyStation left behind.
        dm.disconnect();
        QVERIFY(!dm.connected());
        QVERIFY(dm.connect());
        QVERIFY(dm.connected());
        SqlPair query(dm);
        QVERIFY(query.read("SELECT COUNT(*) AS N FROM PARAMETRO"));
        QVERIFY(dm.connect()); // already connected: the open statement is untouched
        QVERIFY(dm.connected());
        // The count was read before the second connect(). Getting 0 from it now shows that the
        // result set survived that call.
        QCOMPARE(query.value("N").toInt(), 0);
        dm.disconnect();
        dm.disconnect();
        QVERIFY(!dm.connected());
        // RDB$DATABASE is a Firebird system table that is present in every database, so the SQL
        // cannot be the cause of this failure; the closed connection is.
        const Result<void> afterwards = query.prepare("SELECT 1 FROM RDB$DATABASE");
        QVERIFY(!afterwards);
        QCOMPARE(afterwards.failure().kind, Failure::Kind::Database);
        QCOMPARE(afterwards.failure().reason, QStringLiteral("base de dados não conectada"));
    }

    // The module was made ready while the file was there, so connect() itself has to notice that
    // it has gone and cannot lean on what start() found.
    void connectFailsWhenTheDatabaseIsGone()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        TestStation &station = ready.station;
        Tdm &dm = *ready.dm;
        QVERIFY(QFile::remove(station.databasePath()));
        const Result<void> connected = dm.connect();
        QVERIFY(!connected);
        QCOMPARE(connected.failure().kind, Failure::Kind::Database);
        QVERIFY2(connected.failure().reason.contains(QStringLiteral("não existe")),
                 qPrintable(connected.failure().reason));
        QVERIFY(!dm.connected());
    }

    // The order-entry software reads the database through WIN1252: what the client writes
    // must read back there, characters WIN1252 lacks turned into "?".
    void textsReadBackThroughWin1252()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        Tdm &dm = *ready.dm;
        const QString written = QStringLiteral("東京 😀 ação € Ž \u0081 fim");
        {
            // The braces end the connected block before parameterValue() is called, so that the
            // lookup reads the text back over a connection of its own.
            Tdm::ConnectedBlock block(dm);
            QVERIFY(block.connected());
            SqlPair statement(dm);
            QVERIFY(statement.prepare("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES (:IDPAR, :DSPAR)"));
            statement.bind("IDPAR", QStringLiteral("pTEXTO"));
            statement.bind("DSPAR", written);
            QVERIFY(statement.exec());
            // Without the commit neither the later lookup nor isql, which connects separately,
            // could see the row.
            statement.commit();
            statement.close();
        }
        QCOMPARE(dm.parameterValue("pTEXTO", "padrão"), QStringLiteral("?? ? ação € Ž ? fim"));

        QProcess isql;
        isql.start(QStringLiteral("isql-fb"),
                   {"-q", "-ch", "WIN1252", "-user", "SYSDBA", ready.station.databasePath()});
        QVERIFY2(isql.waitForStarted(), "isql-fb (firebird3.0-utils) is needed");
        // The angle brackets mark where the value begins and ends, so blanks added or lost at
        // either end would show.
        isql.write(
            "SET HEADING OFF;\nSELECT '<' || DS_PARAMETRO || '>' FROM PARAMETRO WHERE ID_PARAMETRO = 'pTEXTO';\n");
        // isql reads its commands from standard input and leaves at the end of it. With the
        // channel open, the wait below would run into its limit.
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(60000));
        const QByteArray out = isql.readAllStandardOutput();
        const QByteArray err = isql.readAllStandardError();
        QVERIFY2(err.isEmpty(), err.constData());
        // The expected bytes are the WIN1252 codes: E7 and E3 for ç and ã, 80 for €, 8E for Ž. A
        // failure prints the output in hex because these bytes are not valid UTF-8.
        QVERIFY2(out.contains("<?? ? a\xe7\xe3o \x80 \x8e ? fim>"), out.toHex(' ').constData());
    }

    // A statement the engine refuses fails with its reason in Portuguese, with the names the
    // engine quotes; the engine's own English words stay out of it.
    void refusedStatementsSayWhyInPortuguese_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected"); // the whole text, or its opening when it ends in "…"
        // The key 1 is already taken when this runs, because the test function inserts and commits
        // that row first.
        QTest::newRow("repeated key") << "INSERT INTO ESTADO (ID_ESTADO) VALUES (1)"
                                      << "valor repetido em chave primária ou única (…";
        QTest::newRow("empty required column") << "INSERT INTO ESTADO (ID_ESTADO) VALUES (NULL)"
                                               << "valor vazio ou inválido em campo obrigatório (ESTADO, ID_ESTADO)";
        // For this row to hold, 61 characters must be more than ID_PARAMETRO can take.
        QTest::newRow("text too long") << "INSERT INTO PARAMETRO (ID_PARAMETRO) VALUES ('"
                                              + QString(61, QLatin1Char('x')) + "')"
                                       << "valor grande demais para o campo, ou erro aritmético";
        QTest::newRow("not a number") << "INSERT INTO ESTADO (ID_ESTADO) VALUES ('abc')"
                                      << "valor que não se converte ao tipo do campo (abc)";
        QTest::newRow("unknown column") << "UPDATE ESTADO SET NM_NADA = 1"
                                        << "tabela ou campo desconhecido (…";
    }
    void refusedStatementsSayWhyInPortuguese()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        ReadyStation ready;
        QVERIFY(ready.open());
        Tdm &dm = *ready.dm;
        Tdm::ConnectedBlock block(dm);
        QVERIFY(block.connected());
        SqlPair statement(dm);
        QVERIFY(statement.prepare("INSERT INTO ESTADO (ID_ESTADO) VALUES (1)"));
        QVERIFY(statement.exec());
        statement.commit();
        // A refusal can come at either step: an unknown column when the statement is prepared, a
        // repeated key when it is executed. The first failure is the one examined.
        Result<void> refused = statement.prepare(sql);
        if (refused)
            refused = statement.exec();
        statement.close();
        QVERIFY(!refused);
        QCOMPARE(refused.failure().kind, Failure::Kind::Database);
        const QString message = refused.failure().reason;
        // For an expected text that ends in "…", chopped(1) drops that one character and the rest
        // must open the message. This leaves out names chosen by the engine.
        if (expected.endsWith(QStringLiteral("…")))
            QVERIFY2(message.startsWith(expected.chopped(1)), qPrintable(message));
        else
            QCOMPARE(message, expected);
        // The search respects case and looks for whole pieces, so "erro aritmético" passes: it
        // does not contain "error".
        for (const char *english : {"violation", "error", "exception", "Unable", "truncation", "Column unknown"})
            QVERIFY2(!message.contains(QLatin1String(english)), qPrintable(message));
    }

    // Other software holding a row: the statement gives up after the lock timeout with
    // "registro em uso" instead of freezing the window, and works once the row is free.
    void rowHeldByAnotherConnection()
    {
        // The one-second limit is written before open(), so that the module starts with it and the
        // refusal comes quickly.
        ReadyStation ready;
        (void)ConfigFile(ready.station.iniPath()).writeString("Installation", "LockTimeoutSeconds", "1");
        QVERIFY(ready.open(true));
        Tdm &dm = *ready.dm;
        HeldTransaction held(ready.station.location(),
                             "UPDATE PARAMETRO SET DS_PARAMETRO = 'outro programa' WHERE ID_PARAMETRO = 'pNM_UNIDADE'");
        QVERIFY(held.isHolding());

        // The same work is run twice, first against the held row and then against the free one. An
        // early return skips the commit, and leaving the lambda ends the connected block in either
        // case.
        const auto rename = [&dm]() -> Result<void> {
            Tdm::ConnectedBlock block(dm);
            if (!block.connected())
                return block.failure();
            SqlPair statement(dm);
            if (Result<void> prepared =
                    statement.prepare("UPDATE PARAMETRO SET DS_PARAMETRO = :DSPAR WHERE ID_PARAMETRO = 'pNM_UNIDADE'");
                !prepared)
                return prepared;
            statement.bind("DSPAR", QStringLiteral("Unidade Nova"));
            if (Result<void> done = statement.exec(); !done)
                return done;
            statement.commit();
            return {};
        };
        const Result<void> refused = rename();
        QVERIFY(!refused);
        QCOMPARE(refused.failure().kind, Failure::Kind::RowInUse);
        const QString message = refused.failure().reason;
        QVERIFY2(message.startsWith(QStringLiteral("registro em uso - ")) && message.contains(QStringLiteral("1 s")),
                 qPrintable(message));
        QVERIFY(!dm.connected());

        held.release();
        // Success alone would not prove much, since an UPDATE that finds no row succeeds as well.
        // The lookup that follows shows that the new name was stored.
        QVERIFY(rename());
        QCOMPARE(dm.parameterValue("pNM_UNIDADE", "padrão"), QStringLiteral("Unidade Nova"));
    }

    // The rows separate three cases that are easily mixed up: no row and a NULL both give the
    // default, while an empty text is an answer of its own.
    void parameterLookup_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("openOnEntry");
        QTest::newRow("present") << "pNM_UNIDADE" << QStringLiteral("Unidade São João") << false;
        QTest::newRow("present, connection open on entry")
            << "pNM_UNIDADE" << QStringLiteral("Unidade São João") << true;
        QTest::newRow("missing key") << "pNAO_EXISTE" << QStringLiteral("padrão") << false;
        QTest::newRow("NULL value") << "pNULO" << QStringLiteral("padrão") << false;
        QTest::newRow("empty value is a value") << "pVAZIO" << QString("") << false;
        // ã takes two bytes in UTF-8, so this value has 300 characters but 600 bytes. It passes,
        // which shows that the limit counts characters.
        QTest::newRow("exactly 300 characters") << "p300" << QString(300, QChar(u'ã')) << false;
        QTest::newRow("301 characters fails the cast") << "p301" << QStringLiteral("padrão") << true;
        // If the key were pasted into the SQL, its OR would match other rows and return one of
        // their values. Getting the default shows that it is compared as plain text.
        QTest::newRow("quote in the key is only text") << "pNM_UNIDADE' OR '1'='1" << QStringLiteral("padrão") << false;
    }
    void parameterLookup()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(bool, openOnEntry);
        TestStation station;
        QVERIFY(station.createDatabase());
        station.writeStation();
        QVERIFY(station.writeUnitParameters());
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('pNULO', NULL)"));
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('pVAZIO', '')"));
        // The long values go in through a placeholder instead of being written into the SQL text.
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('p300', ?)",
                             {QString(300, QChar(u'ã'))}));
        QVERIFY(station.exec("INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES ('p301', ?)",
                             {QString(301, QChar(u'a'))}));

        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.start(), Tdm::StartResult::Ready);
        if (openOnEntry)
            QVERIFY(dm.connect());
        QCOMPARE(dm.parameterValue(key, QStringLiteral("padrão")), expected);
        QVERIFY(!dm.connected()); // always closed on return

        // Among other keys in one block of work: each key keeps its own answer, and a
        // statement that fails spoils none of the others.
        if (openOnEntry)
            QVERIFY(dm.connect());
        // The tested key stands in the middle, so a failure there would show in pID_UNIDADE after
        // it. The defaults x, padrão and y differ, which would reveal swapped answers, and in the
        // first rows the key repeats pNM_UNIDADE.
        QCOMPARE(parameterValues(dm, {{"pNM_UNIDADE", "x"}, {key, "padrão"}, {"pID_UNIDADE", "y"}}),
                 (QStringList{QStringLiteral("Unidade São João"), expected, QStringLiteral("12")}));
        QVERIFY(!dm.connected());
    }

    // A lookup does not report the unreachable database to its caller: it returns the default and
    // leaves the module closed.
    void parameterLookupWithoutDatabaseGivesDefault()
    {
        TestStation station;
        station.writeStation(); // names a database file that was never created
        SessionState session;
        Tdm dm(station.iniPath(), session);
        QCOMPARE(dm.start(), Tdm::StartResult::DatabaseUnreachable);
        QCOMPARE(dm.parameterValue("pID_UNIDADE", "9999"), QStringLiteral("9999"));
        QVERIFY(!dm.connected());
    }
};

// The tests need no window, so a core application object is enough. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTdm)
#include "tst_tdm.moc"
