/*
 * Creates station databases and checks that the schema and the client's access to them behave as
 * the rest of the program relies on. Some tests look at a fresh TestStation database directly;
 * others open a ReadyStation, write through its Tdm with a SqlPair and then read back through the
 * station. Two more run isql as a separate process, to prove that another program's text and
 * updates reach the client. Each test builds its own station, so rows written by one are not seen
 * by another.
 */
#include "fixtures/ReadyStation.h"

#include "engine/db/Tdm.h"
#include "db/DatabaseCreator.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests; if it fails, QtTest runs none of them.
    void initTestCase() { QVERIFY(TestEnvironment::prepareEngine()); }

    void scriptSplitsIntoStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // A full-line comment, blank lines and a comment after the semicolon all vanish, and the
        // semicolon itself is not part of the statement.
        QTest::newRow("comments and blank lines") << "-- cabeçalho\n\nCREATE TABLE A (X INTEGER); -- fim\n"
                                                  << QStringList{"CREATE TABLE A (X INTEGER)"};
        // Indentation is stripped but line breaks inside a statement stay: "  X INTEGER," becomes
        // "X INTEGER," on its own line.
        QTest::newRow("statement over lines")
            << "CREATE TABLE A (\n  X INTEGER,\n  Y INTEGER\n);\nCREATE INDEX I ON A (X);"
            << QStringList{"CREATE TABLE A (\nX INTEGER,\nY INTEGER\n)", "CREATE INDEX I ON A (X)"};
        QTest::newRow("last without semicolon")
            << "SELECT 1 FROM RDB$DATABASE" << QStringList{"SELECT 1 FROM RDB$DATABASE"};
    }
    void scriptSplitsIntoStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(DatabaseCreator::splitStatements(script), statements);
    }

    void everyTableExists()
    {
        TestStation station;
        QVERIFY(station.createDatabase());
        const QStringList tables = {
            "PARAMETRO",         "SYNC_PATH",       "LOGPROC",          "USUARIO",         "USUARIO_PERMISSAO",
            "COLAB_USUARIO",     "TABPRECO",        "ESPECIALIDADE",    "CLIFOR_CLASS_TP", "CLASSIFICACAO_GRP",
            "CLASSIFICACAO",     "ESTADO",          "CIDADE",           "CLIFOR",          "CLIFOR_FONE",
            "CLIFOR_MAIL",       "CLIFOR_ENDERECO", "PRODSERV_DIVISAO", "PRODSERV",        "PRODSERV_CLASSIFICACAO",
            "PRODSERV_TABPRECO", "COLAB",           "COLAB_ESPEC",      "COLAB_HORARIO",   "COLAB_HORBLK",
            "PARAMETRO_UNI",     "PARAMETRO_USR",   "PEDVEN",           "PEDVEN_PRODSERV", "PEDVEN_RECEBTO",
            "PEDVEN_CANCEL"};
        // Firebird's RDB$RELATIONS has one row per table, with unquoted names stored in capitals,
        // so the list is in capitals too. The table name is the failure message, which tells which
        // one is absent.
        for (const QString &table : tables)
            QVERIFY2(station.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {table}).toInt()
                         == 1,
                     qPrintable(table));
    }

    void childTablesAreIndexedOnTheirParent_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("phones") << "CLIFOR_FONE"
                                << "ID_CLIFOR";
        QTest::newRow("mails") << "CLIFOR_MAIL"
                               << "ID_CLIFOR";
        QTest::newRow("addresses") << "CLIFOR_ENDERECO"
                                   << "ID_CLIFOR";
        QTest::newRow("classifications") << "PRODSERV_CLASSIFICACAO"
                                         << "ID_PRODSERV";
        QTest::newRow("prices") << "PRODSERV_TABPRECO"
                                << "ID_PRODSERV";
        QTest::newRow("specialties") << "COLAB_ESPEC"
                                     << "ID_COLAB";
        QTest::newRow("hours") << "COLAB_HORARIO"
                               << "ID_COLAB";
        QTest::newRow("blocked") << "COLAB_HORBLK"
                                 << "ID_COLAB";
        QTest::newRow("permissions") << "USUARIO_PERMISSAO"
                                     << "ID_USUARIO_UNIDADE";
    }
    void childTablesAreIndexedOnTheirParent()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        TestStation station;
        QVERIFY(station.createDatabase());
        // Position 0 is an index's first column. An index on (ID_COLAB, X) counts, one on (X,
        // ID_COLAB) does not, because Firebird cannot use it to find rows by ID_COLAB alone.
        const int leading = station
                                .scalar("SELECT COUNT(*) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S "
                                        "ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                        "WHERE I.RDB$RELATION_NAME = ? AND S.RDB$FIELD_NAME = ? "
                                        "AND S.RDB$FIELD_POSITION = 0",
                                        {table, column})
                                .toInt();
        // More than one index may begin with the column, for example a key and a plain index, so
        // the count is a minimum.
        QVERIFY(leading >= 1);
    }

    void syncPathInsertReturnsIdWithDefaults()
    {
        ReadyStation ready;
        QVERIFY(ready.open());
        TestStation &station = ready.station;
        Tdm &dm = *ready.dm;
        QVERIFY(dm.connect());
        QList<int> ids;
        // One SqlPair serves both turns, which also shows that it can be prepared again after a
        // commit.
        SqlPair insert(dm);
        for (int day = 1; day <= 2; ++day) {
            QVERIFY(
                insert.prepare("INSERT INTO SYNC_PATH (ID_UNIDADE_ESTACAO, OP_SENTIDO, NR_PASSADA, DT_MOVIMENTO, "
                               "HR_FROM, HR_TO) VALUES (:IDUE, 1, 0, :DTMOV, :HRFROM, :HRTO) RETURNING ID_SYNC_PATH"));
            insert.bind("IDUE", 7);
            insert.bind("DTMOV", QDate(2026, 3, day));
            insert.bind("HRFROM", QDateTime(QDate(2026, 3, day), QTime(0, 0, 0)));
            insert.bind("HRTO", QDateTime(QDate(2026, 3, day), QTime(23, 59, 59)));
            QVERIFY(insert.exec());
            QVERIFY(!insert.isEmpty());
            // The id from RETURNING is read before commit ends the transaction that produced it.
            ids << insert.value("ID_SYNC_PATH").toInt();
            insert.commit();
        }
        dm.disconnect();
        QVERIFY(ids[0] > 0);
        // The second path gets a greater id than the first, so ids follow the order of insertion.
        QVERIFY(ids[1] > ids[0]);
        // The INSERT names neither OP_ATIVO nor OP_EFETIVADO: 1 and 0 come from the table itself,
        // and a new path starts active and not carried out.
        QCOMPARE(station.scalar("SELECT OP_ATIVO FROM SYNC_PATH WHERE ID_SYNC_PATH = ?", {ids[1]}).toInt(), 1);
        QCOMPARE(station.scalar("SELECT OP_EFETIVADO FROM SYNC_PATH WHERE ID_SYNC_PATH = ?", {ids[1]}).toInt(), 0);
    }

    void orderWithoutWebIdReadsAsZero()
    {
        TestStation station;
        QVERIFY(station.createDatabase());
        QVERIFY(station.exec(
            "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_PEDVEN_WPK, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, "
            "DTHR_PEDVEN, ID_CLIFOR, OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, "
            "DT_UPDATE, OP_CHANGED_L) VALUES (1, NULL, 3, 1, 0, '2026-03-01 10:00:00', 9, 0, 0, 1, 2, "
            "'2026-03-01 10:00:00', '2026-03-01 10:05:00', 1)"));
        // ID_PEDVEN_WPK was inserted as NULL, and COALESCE turns that into 0.
        QCOMPARE(station.scalar("SELECT COALESCE(ID_PEDVEN_WPK, 0) FROM PEDVEN WHERE ID_PEDVEN_L = 1").toInt(), 0);
        // Firebird's cast appends a fraction, as in "2026-03-01 10:05:00.0000"; the first 19
        // characters are the date and time down to the second.
        QCOMPARE(station.scalar("SELECT LEFT(CAST(DT_UPDATE AS VARCHAR(32)), 19) FROM PEDVEN").toString(),
                 QStringLiteral("2026-03-01 10:05:00"));
        // The columns the export reads without a default refuse NULL.
        QVERIFY(!station.exec("INSERT INTO PEDVEN (ID_PEDVEN_L) VALUES (2)"));
    }

    void portugueseTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accents") << QStringLiteral("José da Conceição, Ação Social");
        QTest::newRow("capitals") << QStringLiteral("ÁÉÍÓÚ ÂÊÔ ÃÕ Ç À");
        QTest::newRow("symbols") << QStringLiteral("Preço: R$ 10,50 — nº 3 ª");
    }
    void portugueseTextRoundTrips()
    {
        QFETCH(QString, text);
        ReadyStation ready;
        QVERIFY(ready.open());
        TestStation &station = ready.station;
        Tdm &dm = *ready.dm;
        QVERIFY(dm.connect());
        SqlPair upsert(dm);
        // MATCHING names the id, so a row with the same ID_CLIFOR is updated and otherwise a new
        // one is inserted.
        QVERIFY(upsert.prepare(
            "UPDATE OR INSERT INTO CLIFOR (ID_CLIFOR, NM_CLIFOR) VALUES (:ID, :NM) MATCHING (ID_CLIFOR)"));
        upsert.bind("ID", 1);
        upsert.bind("NM", text);
        QVERIFY(upsert.exec());
        upsert.commit();
        dm.disconnect();
        QCOMPARE(station.scalar("SELECT NM_CLIFOR FROM CLIFOR WHERE ID_CLIFOR = 1").toString(), text);
        // Reading the same text back is not enough, since a wrong encoding can be undone on the
        // way out. The server's own count must agree as well: "José" is 4 characters although it
        // takes 5 bytes in UTF-8.
        QCOMPARE(station.scalar("SELECT CHAR_LENGTH(NM_CLIFOR) FROM CLIFOR WHERE ID_CLIFOR = 1").toInt(),
                 int(text.size()));
    }

    void win1252ConnectionMeetsTheClientsText()
    {
        // The order-entry software connects with WIN1252; its texts must read back the same
        // through the client's connection.
        ReadyStation ready;
        QVERIFY(ready.open());
        const QString script = ready.station.folder() + "/win1252.sql";
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The escapes are the single WIN1252 bytes for ç, ã and ú, so the file is not UTF-8. A hex
        // escape runs on while hex digits follow, which is why the next character must not be one.
        file.write("INSERT INTO CLIFOR (ID_CLIFOR, NM_CLIFOR) VALUES (2, 'Concei\xe7\xe3o Ara\xfajo'); COMMIT;\n");
        // Closing flushes the script to disk before isql opens it.
        file.close();
        QProcess isql;
        isql.start(QStringLiteral("isql-fb"),
                   {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1252"), QStringLiteral("-u"),
                    QStringLiteral("SYSDBA"), QStringLiteral("-i"), script, ready.station.databasePath()});
        QVERIFY(isql.waitForFinished(60000));
        QCOMPARE(isql.exitCode(), 0);
        QCOMPARE(ready.station.scalar("SELECT NM_CLIFOR FROM CLIFOR WHERE ID_CLIFOR = 2").toString(),
                 QStringLiteral("Conceição Araújo"));
    }

    void anotherProcessReadsWhileTheClientIsAttached()
    {
        ReadyStation ready;
        QVERIFY(ready.open(true));
        TestStation &station = ready.station;
        Tdm &dm = *ready.dm;
        QVERIFY(dm.connect()); // held open while the other process works

        QProcess isql;
        isql.setProgram(QStringLiteral("isql-fb"));
        isql.setArguments(
            {QStringLiteral("-q"), QStringLiteral("-u"), QStringLiteral("SYSDBA"), station.databasePath()});
        isql.start();
        QVERIFY(isql.waitForStarted());
        // The SELECT comes before the UPDATE, so the output holds the old value, 12, and COMMIT
        // makes the new one, 13, visible to others.
        isql.write("SET LIST ON; SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pID_UNIDADE'; "
                   "UPDATE PARAMETRO SET DS_PARAMETRO = '13' WHERE ID_PARAMETRO = 'pID_UNIDADE'; COMMIT;\n");
        // End of input makes isql quit; with the channel left open it would wait for more
        // statements.
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(isql.readAllStandardOutput() + isql.readAllStandardError());
        QVERIFY2(output.contains(QStringLiteral("DS_PARAMETRO")) && output.contains(QStringLiteral("12")),
                 qPrintable(output));
        // isql carries on after a failed statement unless told to bail out, so a refused UPDATE
        // has to be looked for in its text.
        QVERIFY2(!output.contains(QStringLiteral("Statement failed")), qPrintable(output));

        dm.disconnect();
        // The fallback is "0", so 13 can only be what the other process committed.
        QCOMPARE(dm.parameterValue("pID_UNIDADE", "0"), QStringLiteral("13"));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
