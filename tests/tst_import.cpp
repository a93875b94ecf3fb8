/*
 * Runs a day's import from a scripted local web service into a Firebird test database and checks
 * the tables, counters, log text and progress that come out. A typical test opens an Import,
 * queues a JSON reply with enqueue, calls run or attempt, and then reads the result back with SQL;
 * the order matters, because the import talks to whatever address the station's ini holds and
 * needs a reply waiting. The helpers at the top build JSON rows and turn tables into one
 * comparable text. The QtTest data functions supply replies and expected results, and several of
 * them share one test body. The later tests add a file server for parameter files and call the
 * value conversions and the download directly.
 */
#include "fixtures/FtpServer.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/SilentListener.h"
#include "fixtures/SmallDisk.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "engine/sync/ImportConversions.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/UnitParameterFiles.h"
#include "engine/sync/WebToLocalImport.h"
#include "security/PasswordVerifier.h"
#include "fixtures/DemoServices.h"
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <thread>

namespace {

// Replies are queued under this path and the recorded requests are looked up by it, so it has to
// be the path the import posts to. The "not JSON" messages repeat its last part in their expected
// text.
const std::string kImport = "/ws/refreshaDia_W2L.php";
// The default day also stands written out in the expected request body and in the log lines that
// begin "ERRO [2024-03-05]". Changing it here means changing those texts too.
const QString kDay = QStringLiteral("2024-03-05");
// The number shows up in two shapes: as 7 in the request body, and padded to five digits as the
// folder 00007 on the file server.
constexpr int kUnit = 7;

// Two JSON strings with a comma between them and no brackets, so one placeholder fills two
// neighbouring positions of a row: DT_ADD first, then DT_UPDATE.
const char *const kStamps = R"("2024-03-01 08:00:00","2024-03-05 09:30:00")";

// A day holding every entity and every kind of child; one city row comes as an object,
// read in member order, and one member the import does not know rides along.
QString fullDay()
{
    // A single arg call replaces every %1 in this text with the two stamps, so no other percent
    // sign followed by a digit may appear in it. The position of a value in its array decides its
    // column: an element added or dropped in the middle of a row shifts everything after it,
    // including the trailing object that holds the children.
    return QStringLiteral(R"([{"ID_ERRO":0,"DS_ERRO":"",
"TABSPRECOS":[[1,"Tabela padrão",1,1,%1]],
"ESPECS":[[2,10,"Drenagem","#4CAF50",1,%1]],
"CLIFORCLTPS":[[3,1,"Convênio",1,0,%1]],
"CLASSGRPS":[[4,"Área",1,1]],
"CLASSIS":[[5,4,"Estética",1]],
"USERS":[["",  "ana@korv.com","123.456.789-09","Ana Souza","Segredo#1","U-1",1,%1,21,{"PERMS":[["7;3"],["8;4"]]}],
         ["x","joao@korv.com","  ","","Outra$2","U-2",0,%1,22]],
"UFS":[[35,"São Paulo",1]],
"CIDADES":[{"ID":3550308,"UF":"35","NOME":"São Paulo"}],
"CLIFORS":[[1001,"Beatriz Alves"," Bia ",0,3,1,0,"?",1,"987.654.321-00","  ",2,"1988-04-12",1,"Manhã","2024-03-01 08:00:00","2018-11-04 00:30:00",
            {"FONES":[[5,"(11) 98888-1234","Celular"],[9,"(11) 3333-4455","  "]],
             "EMAILS":[[6,"bia@exemplo.com.br","Pessoal"]],
             "ENDERECOS":[[7,"Rua das Acácias","120","","Jardim","01415-000",3550308,"Casa"]]}]],
"PRODSERV_DIVISAO":[[1,"Serviços",2]],
"PRODSERVS":[[10,2,1," Drenagem 60 ","  ","REF-1","","","",1,"12.40","5,5","  Obs  ","180.00","","","","","","","","",1,"2024-03-01","2024-03-05 09:30:00",
              {"CLASS":[[81,5]],"TABSPRECO":[[91,1,"180.00"],[92,3,150.5]]}]],
"PARAMS_UNI":[[1,"op_Hora","08:00",0]],
"PARAMS_USR":[[1,21,"op_ValAuto","1"]],
"COLABS":[[501,"2021-03-01","","4200.00","10,5","#9C27B0",1001,2,21,1,"",%1,
           {"ESPECIALIDADES":[[601,"2"]],"HORARIOS":[[701,2,"08:00",240]],
            "HORARIOS_BLK":[[801,"2026-12-24","2026-12-26","00:00","23:59:30","Recesso"]]}]],
"NOVIDADE":[[1,2,3]]}])")
        .arg(QLatin1String(kStamps));
}

// Wraps members in the outer array and the success members that a reply needs before its rows are
// applied. The text follows a comma, so it must hold at least one member; an empty argument would
// give invalid JSON.
QString replyWith(const QString &members)
{
    return QStringLiteral(R"([{"ID_ERRO":0,"DS_ERRO":"",%1}])").arg(members);
}

// Builds a CLIFORS row of 17 elements, positions 0 to 16, with the stamps at 15 and 16; children,
// when given, become position 17. The name goes in as raw JSON text, so a caller who wants a quote
// or a backslash in it has to escape it first.
QString client(int id, const QString &name, const QString &children = {})
{
    // The id is filled in first, then name and stamps together in one call, so a percent sign
    // inside the name is not taken for the stamps' placeholder. The closing bracket is held back
    // until the optional children have been added.
    QString row =
        QStringLiteral(R"([%1,"%2","",0,1,1,0,"",1,"","",0,"",1,"",%3)").arg(id).arg(name, QLatin1String(kStamps));
    // No text means no 18th element at all. A JSON empty string, passed as two quote characters,
    // is not empty here and does add an element; one test uses that to put something other than an
    // object where the children belong.
    if (!children.isEmpty())
        row += QStringLiteral(",") + children;
    return row + QStringLiteral("]");
}

// A table's rows as text, "a;b;c" per row joined by " / ", NULL shown as "~".
QString rowsOf(const TestStation &station, const QString &table, const QStringList &columns, const QString &order)
{
    // Concatenating NULL in SQL gives NULL, so without COALESCE one empty column would wipe out
    // its whole row. The cast comes first because '~' has to be comparable with numbers and dates
    // as well as with text.
    QStringList parts;
    for (const QString &column : columns)
        parts << QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(400)), '~')").arg(column);
    // The inner query sorts and the outer LIST joins. With order "1" the sort key is the joined
    // text, not the number it starts with: a row "30;..." comes before "7;...". An empty table
    // makes LIST return NULL, which toString turns into an empty text.
    return station
        .scalar(QStringLiteral("SELECT LIST(R, ' / ') FROM (SELECT %1 AS R FROM %2 ORDER BY %3)")
                    .arg(parts.join(QStringLiteral(" || ';' || ")), table, order))
        .toString();
}

// Gives an SQL expression, to be used as a column in rowsOf. The first 19 characters are
// "2024-03-01 08:00:00"; the cut drops the fraction of a second that Firebird appends when it
// casts a timestamp to text.
QString stamp(const QString &column)
{
    return QStringLiteral("LEFT(CAST(%1 AS VARCHAR(32)), 19)").arg(column);
}

// The same cut for a TIME column: 8 characters keep "08:00:00" and leave out the fraction.
QString clock(const QString &column)
{
    return QStringLiteral("LEFT(CAST(%1 AS VARCHAR(32)), 8)").arg(column);
}

// Every table the import writes, in the order it writes them.
const QStringList kImportedTables = {"TABPRECO",
                                     "ESPECIALIDADE",
                                     "CLIFOR_CLASS_TP",
                                     "CLASSIFICACAO_GRP",
                                     "CLASSIFICACAO",
                                     "USUARIO",
                                     "USUARIO_PERMISSAO",
                                     "COLAB_USUARIO",
                                     "ESTADO",
                                     "CIDADE",
                                     "CLIFOR",
                                     "CLIFOR_FONE",
                                     "CLIFOR_MAIL",
                                     "CLIFOR_ENDERECO",
                                     "PRODSERV_DIVISAO",
                                     "PRODSERV",
                                     "PRODSERV_CLASSIFICACAO",
                                     "PRODSERV_TABPRECO",
                                     "PARAMETRO_UNI",
                                     "PARAMETRO_USR",
                                     "COLAB",
                                     "COLAB_ESPEC",
                                     "COLAB_HORARIO",
                                     "COLAB_HORBLK"};

// Those tables as text: two imports give the same tables when this does. Left out: the
// users, whose verifiers get a salt of their own at every import, and the unit parameters,
// whose file is a blob.
QString allTables(const TestStation &station)
{
    // Works on a copy, since kImportedTables itself must stay complete for the demo test, which
    // wants a row in each of those tables.
    QStringList tables = kImportedTables;
    tables.removeAll(QStringLiteral("USUARIO"));
    tables.removeAll(QStringLiteral("PARAMETRO_UNI"));
    QString text;
    for (const QString &table : tables) {
        // The column names come from Firebird's system table in field order, so a column added to
        // the schema joins the comparison by itself. The names there are padded with blanks, hence
        // the TRIM before they are listed.
        const QStringList columns =
            station
                .scalar("SELECT LIST(TRIM(F), ',') FROM (SELECT RDB$FIELD_NAME AS F FROM RDB$RELATION_FIELDS "
                        "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION)",
                        {table})
                .toString()
                .split(QLatin1Char(','));
        // Sorting by the row text makes the result independent of the order in which rows were
        // stored. The table name in front tells equal rows of different tables apart and shows
        // where two texts differ.
        text += table + QStringLiteral(": ") + rowsOf(station, table, columns, QStringLiteral("1")) + '\n';
    }
    return text;
}

} // namespace

// QtTest calls initTestCase once, and init before each test function and each of its data rows.
// The web service is shared by the whole class, while the station, run state and stop live in an
// Import that nearly every test makes for itself, so rows written by one test do not reach the
// next.
class TestImport : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // Everything one import needs, kept together so that it can run more than once on the same
    // database. The run state is carried from one run to the next: the counters add up, and an
    // error left in it stops the following run before any request is sent.
    struct Import
    {
        ReadyStation ready;
        SyncRunState state;
        RunStop stop;

        // The station comes first, because the service is configured through the ini path the
        // station provides. If the station does not open, the && skips the second step.
        bool open(LocalWebService &service) { return ready.open(true) && service.configure(ready.station.iniPath()); }
        TestStation &station() { return ready.station; }
        // Reduces the result to success or failure. A test that needs the kind of failure, such as
        // Stopped, calls attempt instead.
        bool run(const QString &day = kDay, int unit = kUnit) { return attempt(day, unit).ok(); }
        // Runs the import for any day and unit with fixed bounds and the fixed key; the failure is
        // returned untouched.
        Result<void> attempt(const QString &day = kDay, int unit = kUnit)
        {
            // For the default day the bounds become 2024-03-05 00:00:01 and 2024-03-05 23:59:59,
            // and the 2 is sent as NR_PASS; the request test compares all of them literally. The
            // stop is handed over by address so that another thread can ask for it while this call
            // waits.
            return importDay(*ready.dm, state, unit, QStringLiteral("UNIKEY"), day, day + QStringLiteral(" 00:00:01"),
                             day + QStringLiteral(" 23:59:59"), 2, &stop);
        }
        // Log entries are separated by a carriage return. Empty parts are skipped, so a separator
        // at the start or the end does not add to the number of lines that tests compare.
        QStringList logLines() const { return state.syncLogText.split(QLatin1Char('\r'), Qt::SkipEmptyParts); }
        // Counts through the station rather than through the data module, which the tests expect
        // to be disconnected once an import is over. The table name is pasted into the SQL, so it
        // must be a plain identifier.
        int count(const QString &table) const
        {
            return ready.station.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
        }
    };

    // Filled by whichever row of fullDayRowByRow runs first and read by the rows after it. It
    // lives as long as the test object, so a test that changes data should open an Import of its
    // own.
    std::unique_ptr<Import> m_fullDay;

    // The folder beside the test program where parameter files are downloaded before they go into
    // the database. Tests look here to see that no file stays behind.
    static QString tmpFolder() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TMP")); }

private slots:
    // Settings made here hold for the whole process and have to be in place before the first
    // station opens.
    void initTestCase()
    {
        // Wall-clock values must not meet a zone rule: this zone skips 2018-11-04 00:00-00:59.
        qputenv("TZ", "America/Sao_Paulo");
        // Makes the C library read TZ again. Setting the variable alone need not change a zone
        // that has already been loaded.
        tzset();
        // The default locale decides which decimal separator is accepted: the full day's "5,5" and
        // "10,5" convert only because Brazilian Portuguese uses a comma.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
    }
    // Forgets the requests of earlier tests and data rows. Checks such as "exactly one request"
    // and "no request at all" depend on it.
    void init() { m_service.clearRequests(); }

    // Each row names a table, the columns to read as SQL expressions, and the text rowsOf should
    // give for the rows of fullDay(). Expected values follow the order of the column list, so the
    // two must be edited together.
    void fullDayRowByRow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("expected");
        // Most parent tables end in the same two stamp columns, so both the columns and their
        // expected text are written once and appended.
        const QStringList stamps = {stamp("DT_ADD"), stamp("DT_UPDATE")};
        const QString s = QStringLiteral("2024-03-01 08:00:00;2024-03-05 09:30:00");
        QTest::newRow("TABPRECO") << "TABPRECO"
                                  << (QStringList{"ID_TABPRECO", "NM_TABPRECO", "OP_STATUS", "OP_DEFAULT"} + stamps)
                                  << "1;Tabela padrão;1;1;" + s;
        QTest::newRow("ESPECIALIDADE")
            << "ESPECIALIDADE"
            << (QStringList{"ID_ESPECIALIDADE", "ID_PRODSERV", "DS_ESPECIALIDADE", "CD_COR_HEX", "OP_STATUS"} + stamps)
            << "2;10;Drenagem;#4CAF50;1;" + s;
        QTest::newRow("CLIFOR_CLASS_TP") << "CLIFOR_CLASS_TP"
                                         << (QStringList{"ID_CLIFOR_CLASS_TP", "ID_TABPRECO", "NM_CLIFOR_CLASS_TP",
                                                         "OP_STATUS", "OP_DEFAULT"}
                                             + stamps)
                                         << "3;1;Convênio;1;0;" + s;
        QTest::newRow("CLASSIFICACAO_GRP")
            << "CLASSIFICACAO_GRP"
            << QStringList{"ID_CLASSIFICACAO_GRP", "DS_CLASSIFICACAO_GRP", "TP_CADASTRO", "OP_STATUS"} << "4;Área;1;1";
        QTest::newRow("CLASSIFICACAO") << "CLASSIFICACAO"
                                       << QStringList{"ID_CLASSIFICACAO", "ID_CLASSIFICACAO_GRP", "DS_CLASSIFICACAO",
                                                      "OP_STATUS"}
                                       << "5;4;Estética;1";
        // The user's id comes from position 9 of the array, not from the empty first element. The
        // second user has a CPF of two blanks and an empty name, and both read "~", that is NULL.
        // The password column is left out because its stored form differs at each import; another
        // test verifies it.
        QTest::newRow("USUARIO (blank CPF and empty name to NULL)")
            << "USUARIO"
            << (QStringList{"ID_USUARIO_UNIDADE", "DS_EMAIL", "NR_CPF", "NM_USUARIO", "CD_KEY", "OP_STATUS"} + stamps)
            << "21;ana@korv.com;123.456.789-09;Ana Souza;U-1;1;" + s + " / 22;joao@korv.com;~;~;U-2;0;" + s;
        // The single text "7;3" carries two numbers, link 7 and permission 3. The user 21 in the
        // middle is not in the child row at all but comes from the parent.
        QTest::newRow("USUARIO_PERMISSAO")
            << "USUARIO_PERMISSAO" << QStringList{"ID_USUARIO_PERMISSAO", "ID_USUARIO_UNIDADE", "ID_PERMISSAO"}
            << "7;21;3 / 8;21;4";
        QTest::newRow("ESTADO") << "ESTADO" << QStringList{"ID_ESTADO", "DS_ESTADO", "NR_SEQ"} << "35;São Paulo;1";
        // The members ID, UF and NOME are taken as positions 0, 1 and 2, whatever they are called.
        // "35" arrives as text and ends up as a number.
        QTest::newRow("CIDADE (row as an object)")
            << "CIDADE" << QStringList{"ID_CIDADE", "ID_ESTADO", "DS_CIDADE"} << "3550308;35;São Paulo";
        // Brackets around NM_CLIFOR_PREF make its kept blanks visible: " Bia " must read "[ Bia
        // ]". The two blanks in NR_RG_IE, by contrast, become NULL. DT_UPDATE lies in the hour
        // that the time zone set in initTestCase skips, so a conversion through local time would
        // move it. The "?" at position 7 is not among the compared columns.
        QTest::newRow("CLIFOR (kept blanks, NULL blanks, a stamp no zone rule may touch)")
            << "CLIFOR"
            << QStringList{"ID_CLIFOR",
                           "NM_CLIFOR",
                           "'[' || NM_CLIFOR_PREF || ']'",
                           "OP_DEFAULT",
                           "ID_CLIFOR_CLASS_TP",
                           "OP_CLI",
                           "OP_FOR",
                           "OP_TIPOCAD",
                           "NR_CPF_CNPJ",
                           "NR_RG_IE",
                           "OP_SEXO",
                           "DT_NASC_FUND",
                           "OP_STATUS",
                           "DS_OBSERVACOES",
                           stamp("DT_ADD"),
                           stamp("DT_UPDATE")}
            << "1001;Beatriz Alves;[ Bia ];0;3;1;0;1;987.654.321-00;~;2;1988-04-12;1;Manhã;2024-03-01 08:00:00;"
               "2018-11-04 00:30:00";
        // The client id 1001 is taken from the parent row. The marker of phone 9 is two blanks and
        // is stored as NULL.
        QTest::newRow("CLIFOR_FONE") << "CLIFOR_FONE"
                                     << QStringList{"ID_CLIFOR_FONE", "ID_CLIFOR", "NR_TELEFONE", "DS_MARCADOR"}
                                     << "5;1001;(11) 98888-1234;Celular / 9;1001;(11) 3333-4455;~";
        QTest::newRow("CLIFOR_MAIL") << "CLIFOR_MAIL"
                                     << QStringList{"ID_CLIFOR_MAIL", "ID_CLIFOR", "DS_EMAIL", "DS_MARCADOR"}
                                     << "6;1001;bia@exemplo.com.br;Pessoal";
        QTest::newRow("CLIFOR_ENDERECO") << "CLIFOR_ENDERECO"
                                         << QStringList{"ID_CLIFOR_ENDERECO", "ID_CLIFOR", "DS_LOGRADOURO", "DS_NRO",
                                                        "DS_COMPL",           "DS_BAIRRO", "DS_CEP",        "ID_CIDADE",
                                                        "DS_MARCADOR"}
                                         << "7;1001;Rua das Acácias;120;~;Jardim;01415-000;3550308;Casa";
        QTest::newRow("PRODSERV_DIVISAO")
            << "PRODSERV_DIVISAO" << QStringList{"ID_PRODSERV_DIVISAO", "DS_PRODSERV_DIVISAO", "TP_PRODSERV"}
            << "1;Serviços;2";
        // " Drenagem 60 " loses its outer blanks here, unlike the client's preferred name, and a
        // long name of blanks alone turns into NULL. "5,5" is read with the regional comma and
        // shown with the column's four decimals as 5.5000. DT_ADD arrives as a date only and gets
        // midnight as its time.
        QTest::newRow("PRODSERV (trimmed names, regional decimal, date-only stamp)")
            << "PRODSERV"
            << QStringList{"ID_PRODSERV",     "TP_CADASTRO",       "ID_PRODSERV_DIVISAO", "NM_PRODSERV_S",
                           "NM_PRODSERV_L",   "DS_REFERENCIA",     "CD_CODIGOBARRAS",     "CD_CLASSFISCAL",
                           "NR_NCM",          "ID_UNIDADE_MEDIDA", "VL_COMPRA",           "PC_IMPOSTOS",
                           "VL_VENDA_TPP",    "DS_OBSERVACOES",    "OP_STATUS",           stamp("DT_ADD"),
                           stamp("DT_UPDATE")}
            << "10;2;1;Drenagem 60;~;REF-1;~;~;~;1;12.40;5.5000;180.00;Obs;1;2024-03-01 00:00:00;2024-03-05 09:30:00";
        QTest::newRow("PRODSERV_CLASSIFICACAO")
            << "PRODSERV_CLASSIFICACAO" << QStringList{"ID_PRODSERV_CLASSIFICACAO", "ID_PRODSERV", "ID_CLASSIFICACAO"}
            << "81;10;5";
        // Product 10 sends one price as the text "180.00" and one as the bare number 150.5. Both
        // must land in the decimal column, the second as 150.50.
        QTest::newRow("PRODSERV_TABPRECO (a JSON number as decimal)")
            << "PRODSERV_TABPRECO" << QStringList{"ID_PRODSERV_TABPRECO", "ID_PRODSERV", "ID_TABPRECO", "VL_VENDA"}
            << "91;10;1;180.00 / 92;10;3;150.50";
        // The blob is compared only for being NULL or not, which keeps file contents out of the
        // text. With OP_HAS_FILE at 0, "08:00" is a plain value and no file is fetched for it.
        QTest::newRow("PARAMETRO_UNI (no file)")
            << "PARAMETRO_UNI"
            << QStringList{"ID_PARAMETRO_UNI", "OP_PARAMETRO_UNI", "DS_PARAMETRO_UNI", "OP_HAS_FILE",
                           "IIF(FL_PARAMETRO_FILE IS NULL, 'sem arquivo', 'arquivo')"}
            << "1;op_Hora;08:00;0;sem arquivo";
        QTest::newRow("PARAMETRO_USR") << "PARAMETRO_USR"
                                       << QStringList{"ID_PARAMETRO_USR", "ID_USUARIO_UNIDADE", "OP_PARAMETRO_USR",
                                                      "DS_PARAMETRO_USR"}
                                       << "1;21;op_ValAuto;1";
        // The collaborator row also carries a user id, 21 at position 8, between ID_CARGO and the
        // status. It has no column here and is expected in COLAB_USUARIO instead. The empty
        // dismissal date becomes NULL.
        QTest::newRow("COLAB") << "COLAB"
                               << (QStringList{"ID_COLAB", "ID_CARGO", "DT_ADMISSAO", "DT_DEMISSAO", "VL_SALARIO",
                                               "PC_COMISSAO", "CD_COR_HEX", "ID_CLIFOR", "OP_STATUS", "DS_OBSERVACOES"}
                                   + stamps)
                               << "501;2;2021-03-01;~;4200.00;10.5000;#9C27B0;1001;1;~;" + s;
        QTest::newRow("COLAB_USUARIO") << "COLAB_USUARIO" << QStringList{"ID_COLAB", "ID_USUARIO_UNIDADE"} << "501;21";
        // The speciality arrives as the text "2" and is stored as the number 2, under the
        // collaborator 501 of the parent row.
        QTest::newRow("COLAB_ESPEC") << "COLAB_ESPEC" << QStringList{"ID_COLAB_ESPEC", "ID_COLAB", "ID_ESPECIALIDADE"}
                                     << "601;501;2";
        // "08:00" has no seconds; the stored time must read 08:00:00.
        QTest::newRow("COLAB_HORARIO") << "COLAB_HORARIO"
                                       << QStringList{"ID_COLAB_HORARIO", "ID_COLAB", "NR_DIA_SEMANA",
                                                      clock("DT_HORARIO"), "QT_DURACAO_MIN"}
                                       << "701;501;2;08:00:00;240";
        // Mixes both accepted time shapes in one row, "00:00" without seconds and "23:59:30" with
        // them.
        QTest::newRow("COLAB_HORBLK") << "COLAB_HORBLK"
                                      << QStringList{"ID_COLAB_HORBLK", "ID_COLAB",      "DT_INI",   "DT_FIM",
                                                     clock("HR_INI"),   clock("HR_FIM"), "DS_MOTIVO"}
                                      << "801;501;2026-12-24;2026-12-26;00:00:00;23:59:30;Recesso";
    }
    // Importing again for each table would repeat the same work for every data row, so the import
    // and its own checks run only for the first one.
    void fullDayRowByRow()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QString, expected);
        // One import of the full day serves every row of the table.
        if (!m_fullDay) {
            m_fullDay = std::make_unique<Import>();
            QVERIFY(m_fullDay->open(m_service));
            // The reply must be queued before run, which sends its request straight away.
            m_service.enqueue(kImport, {fullDay().toStdString()});
            QVERIFY2(m_fullDay->run(), qPrintable(m_fullDay->state.syncLogText));
            // A successful import adds nothing to the log, so an empty text is part of success and
            // not merely the absence of an error line.
            QVERIFY(m_fullDay->state.syncLogText.isEmpty());
            QVERIFY(!m_fullDay->ready.dm->connected());
        }
        // Sorting by "1" orders by row text. Expected texts with several rows have to be written
        // in that order, as in "5;..." before "9;...".
        QCOMPARE(rowsOf(m_fullDay->station(), table, columns, QStringLiteral("1")), expected);
    }

    // Uses its own station rather than the shared one, so that the counters start from zero and
    // the single recorded request belongs to this run.
    void fullDayRequestCountersAndVerifiers()
    {
        Import im;
        QVERIFY(im.open(m_service));
        m_service.enqueue(kImport, {fullDay().toStdString()});
        QVERIFY2(im.run(), qPrintable(im.state.syncLogText));

        const auto requests = m_service.requests(kImport);
        QCOMPARE(requests.size(), size_t(1));
        // Compared as exact text, so the order of the members and the lack of spaces count as well
        // as the values.
        QCOMPARE(
            QString::fromStdString(requests[0].body),
            QStringLiteral(R"({"ID_UNIDADE":7,"CD_KEY_UNIDADE":"UNIKEY","DT_MOV":"2024-03-05",)"
                           R"("DT_MOV_FROM":"2024-03-05 00:00:01","DT_MOV_TO":"2024-03-05 23:59:59","NR_PASS":2})"));

        const SyncCounters &c = im.state.counters;
        // The list follows the order in which the import writes its parent tables. Rows of child
        // tables have no entry of their own: the full day's client has two phones, yet its counter
        // reads 1.
        const QList<int> counted = {c.TABSPRECOS, c.ESPECS,     c.CLIFORCLTPS, c.CLASSGRPS, c.CLASSIS,
                                    c.USERS,      c.UFS,        c.CIDADES,     c.CLIFORS,   c.PRODSERV_DIVISAO,
                                    c.PRODSERVS,  c.PARAMS_UNI, c.PARAMS_USR,  c.COLABS};
        // The single 2 belongs to USERS, where fullDay() sends two rows. All the other members it
        // counts hold one row each.
        QCOMPARE(counted, (QList<int>{1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1}));

        // The stored form is a verifier of the received password, never the password.
        const QString stored =
            im.station().scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = 21").toString();
        // Three checks are needed: the text has the verifier form, it accepts the right password,
        // and it refuses another one. Without the last, a verifier that accepts everything would
        // pass.
        QVERIFY(PasswordVerifier::isVerifier(stored));
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Segredo#1"), stored));
        QVERIFY(!PasswordVerifier::verify(QStringLiteral("Outra$2"), stored));
        // The second user must have a verifier made from its own password, which shows that rows
        // are not mixed up.
        const QString other =
            im.station().scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = 22").toString();
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Outra$2"), other));
    }

    // Importing a day again must update rows in place, neither doubling them nor losing children.
    void sameDayTwiceGivesSameTables()
    {
        Import im;
        QVERIFY(im.open(m_service));
        m_service.enqueue(kImport, {fullDay().toStdString()});
        // Two replies are queued because each run takes one.
        m_service.enqueue(kImport, {fullDay().toStdString()});
        QVERIFY(im.run());
        const QString once = allTables(im.station());
        // Guards the comparison below: two empty texts would also be equal, so a known phone has
        // to be present first.
        QVERIFY(once.contains(QStringLiteral("CLIFOR_FONE: 5;1001")));
        QVERIFY(im.run());
        QCOMPARE(allTables(im.station()), once);
        // The second run starts from the counters of the first, 1 + 1 = 2. It also proves that the
        // second import really applied its rows and did not skip them.
        QCOMPARE(im.state.counters.CLIFORS, 2);
    }

    // Local rows before the import, a reply, and what the tables hold afterwards.
    void childrenPrunesAndLinks_data()
    {
        // These four column names are a contract with childrenPrunesAndLinks, which also serves
        // batchOfParents and parentWithThousandsOfChildren. QFETCH finds them by name, so a rename
        // must be made in all three data functions.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // Client 1 starts with phones 5, 6 and 9, one e-mail and one address, while phone 4
        // belongs to client 2. The replies below send client 1 only, so phone 4 must survive each
        // of them.
        const QStringList clientChildren = {
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (5, 1, 'a')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (6, 1, 'b')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (9, 1, 'c')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (4, 2, 'other client')",
            "INSERT INTO CLIFOR_MAIL (ID_CLIFOR_MAIL, ID_CLIFOR, DS_EMAIL) VALUES (1, 1, 'm')",
            "INSERT INTO CLIFOR_ENDERECO (ID_CLIFOR_ENDERECO, ID_CLIFOR, DS_LOGRADOURO, ID_CIDADE) VALUES (1, 1, 'r', "
            "1)",
        };
        // Reads as phones | e-mails | addresses | client name, for example "4@2,5@1,9@1|0|0|Ana".
        // It is an expression without SELECT, which the test body completes. A LIST without rows
        // would make the whole text NULL; phone 4 of the other client prevents that.
        const QString children = QStringLiteral(
            "(SELECT LIST(ID_CLIFOR_FONE || '@' || ID_CLIFOR, ',') FROM (SELECT * FROM CLIFOR_FONE ORDER BY 1)) || '|' "
            "|| "
            "(SELECT COUNT(*) FROM CLIFOR_MAIL) || '|' || (SELECT COUNT(*) FROM CLIFOR_ENDERECO) || '|' || "
            "(SELECT NM_CLIFOR FROM CLIFOR WHERE ID_CLIFOR = 1)");

        // Leaving the children out altogether means the same as sending empty lists: everything
        // client 1 had is deleted.
        QTest::newRow("17 elements: no children, all pruned")
            << clientChildren << QStringLiteral("\"CLIFORS\":[") + client(1, "Ana") + "]" << children << "4@2|0|0|Ana";
        // Phone 6 is the one missing from the list and goes. E-mails and addresses are not
        // mentioned in the object, and so those go too.
        QTest::newRow("phones 5 and 9 kept, no e-mails or addresses")
            << clientChildren
            << QStringLiteral("\"CLIFORS\":[") + client(1, "Ana", R"({"FONES":[[5,"x",""],[9,"y",""]]})") + "]"
            << children << "4@2,5@1,9@1|0|0|Ana";
        // Each kind of child is decided separately: the empty phone list removes three phones,
        // while e-mail 1 is sent and stays.
        QTest::newRow("empty phone list deletes every phone of the client")
            << clientChildren
            << QStringLiteral("\"CLIFORS\":[") + client(1, "Ana", R"({"FONES":[],"EMAILS":[[1,"m",""]]})") + "]"
            << children << "4@2|1|0|Ana";
        QTest::newRow("children in a place that is not an object: all pruned")
            << clientChildren << QStringLiteral("\"CLIFORS\":[") + client(1, "Ana", "\"\"") + "]" << children
            << "4@2|0|0|Ana";

        // The inserts name no columns, so they depend on the table's order: link, user,
        // permission. Link 30 of user 99 is the witness that other users are left alone.
        const QStringList links = {
            "INSERT INTO USUARIO_PERMISSAO VALUES (6, 21, 1)",
            "INSERT INTO USUARIO_PERMISSAO VALUES (7, 21, 1)",
            "INSERT INTO USUARIO_PERMISSAO VALUES (30, 99, 1)",
        };
        // Sorts by the joined text, which is why "30:99:1" stands before "7:21:3" in the expected
        // results.
        const QString permissions = QStringLiteral(
            "SELECT LIST(R, ',') FROM (SELECT ID_USUARIO_PERMISSAO || ':' || ID_USUARIO_UNIDADE || ':' || ID_PERMISSAO "
            "AS R FROM USUARIO_PERMISSAO ORDER BY 1)");
        // Only the first placeholder is filled here. The second stays open right after the user
        // id, so each case can add a permissions object or nothing there.
        const QString user =
            QStringLiteral(R"("USERS":[["","a@k","","","p","K",1,%1,21%2]])").arg(QLatin1String(kStamps));
        // Shows all three outcomes for user 21: link 6 is deleted, link 7 changes from permission
        // 1 to 3, and link 8 is new.
        QTest::newRow("permissions 7;3 and 8;4 replace the user's links")
            << links << user.arg(R"(,{"PERMS":[["7;3"],["8;4"]]})") << permissions << "30:99:1,7:21:3,8:21:4";
        QTest::newRow("user row of 10 elements: every link of the user goes")
            << links << user.arg(QString()) << permissions << "30:99:1";

        const QStringList linked = {"INSERT INTO COLAB_USUARIO VALUES (501, 21)",
                                    "INSERT INTO COLAB_USUARIO VALUES (502, 22)"};
        // The stamps fill the lower placeholder first; the one left is the user at position 8,
        // filled by each case with a number or with a quoted text.
        const QString colab =
            QStringLiteral(R"("COLABS":[[501,"","","0","0","#000",1,2,%2,1,"",%1]])").arg(QLatin1String(kStamps));
        const QString userLinks = QStringLiteral("SELECT LIST(R, ',') FROM (SELECT ID_COLAB || ':' || "
                                                 "ID_USUARIO_UNIDADE AS R FROM COLAB_USUARIO ORDER BY 1)");
        // Zero stands for "no user": link 501:21 is deleted and no link 501:0 appears in its
        // place. Collaborator 502 is not in the reply and keeps its link.
        QTest::newRow("collaborator's user 0 removes the link") << linked << colab.arg(0) << userLinks << "502:22";
        // A collaborator has one user at a time, so 33 takes the place of 21 and is not added
        // beside it.
        QTest::newRow("collaborator's user replaces the link")
            << linked << colab.arg(33) << userLinks << "501:33,502:22";
        QTest::newRow("collaborator's user given as text")
            << QStringList{} << colab.arg("\"34\"") << userLinks << "501:34";
    }
    // Also the body of two other tests, so a change here has to suit their data as well.
    void childrenPrunesAndLinks()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, members);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        Import im;
        QVERIFY(im.open(m_service));
        // Old rows are inserted after the station opens and before the import runs, so that the
        // import is what changes them.
        for (const QString &sql : before)
            QVERIFY(im.station().exec(sql));
        m_service.enqueue(kImport, {replyWith(members).toStdString()});
        QVERIFY2(im.run(), qPrintable(im.state.syncLogText));
        QString query = check;
        // A bare expression needs a table to select from; RDB$DATABASE is Firebird's system table
        // with exactly one row. Checks that already start with SELECT are used as they are.
        if (!query.startsWith(QLatin1String("SELECT")))
            query = QStringLiteral("SELECT ") + check + QStringLiteral(" FROM RDB$DATABASE");
        QCOMPARE(im.station().scalar(query).toString(), expected);
    }

    // Parents go to the database in batches and each kind of child is pruned for a batch of
    // parents at once: every parent keeps exactly the children it was sent, whatever the
    // other parents of the batch were sent, and children of parents not in the reply stay.
    void batchOfParents_data()
    {
        // Must declare the same names and types as childrenPrunesAndLinks_data, because the same
        // body fetches them.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // Phones 5 and 6 belong to client 1, 4 to client 2, 7 to client 3 and 8 to client 50.
        // Which of them survive depends on which clients a reply names.
        const QStringList phones = {
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (5, 1, 'a')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (6, 1, 'b')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (4, 2, 'c')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (7, 3, 'd')",
            "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (8, 50, 'not in the reply')",
        };
        const QString phoneList = QStringLiteral(
            "SELECT LIST(R, ',') FROM (SELECT ID_CLIFOR_FONE || '@' || ID_CLIFOR AS R FROM CLIFOR_FONE ORDER BY 1)");
        const auto clients = [](const QStringList &rows) {
            return QStringLiteral("\"CLIFORS\":[") + rows.join(',') + "]";
        };

        // Client 3 sends phone 6, which used to belong to client 1. Client 1 no longer lists it,
        // yet pruning client 1 must not delete it after the move. Client 2 sends no children and
        // loses phone 4; client 50 is not in the reply and keeps phone 8.
        QTest::newRow("each parent keeps its own list; a phone moves to the client that sent it")
            << phones
            << clients({client(1, "Ana", R"({"FONES":[[5,"x",""]]})"), client(2, "Bia"),
                        client(3, "Caio", R"({"FONES":[[7,"y",""],[6,"z",""]]})")})
            << phoneList << "5@1,6@3,7@3,8@50";
        // Client 1 first sends phone 5 and later phone 9. Only 9 may remain: joining the two lists
        // would leave 5@1 as well, as if both rows counted.
        QTest::newRow("a client twice in one batch: its second list counts")
            << phones
            << clients({client(1, "Ana", R"({"FONES":[[5,"x",""]]})"), client(2, "Bia", R"({"FONES":[[4,"y",""]]})"),
                        client(1, "Ana", R"({"FONES":[[9,"z",""]]})")})
            << phoneList << "4@2,7@3,8@50,9@1";

        // Users are found by the id at their position 9, products by position 0; prices keep
        // their decimals and trimmed names their letters only.
        const QString user = QStringLiteral(R"(["","%1@k","","","p","K",1,%2,%3,{"PERMS":[%4]}])");
        // User 21 keeps link 7, now with permission 3, and loses 6. User 22 loses 8 and gains 9
        // and 10. This query sorts by the numeric link id, so user 99's link 30 comes last here,
        // not first as in the text sort used above.
        QTest::newRow("users in one batch keep the permissions each was sent")
            << QStringList{"INSERT INTO USUARIO_PERMISSAO VALUES (6, 21, 1)",
                           "INSERT INTO USUARIO_PERMISSAO VALUES (7, 21, 1)",
                           "INSERT INTO USUARIO_PERMISSAO VALUES (8, 22, 1)",
                           "INSERT INTO USUARIO_PERMISSAO VALUES (30, 99, 1)"}
            << QStringLiteral("\"USERS\":[") + user.arg("a", QLatin1String(kStamps), "21", R"(["7;3"])") + ","
                   + user.arg("b", QLatin1String(kStamps), "22", R"(["9;4"],["10;5"])") + "]"
            << QStringLiteral("SELECT LIST(R, ',') FROM (SELECT ID_USUARIO_PERMISSAO || ':' || ID_USUARIO_UNIDADE || "
                              "':' || ID_PERMISSAO AS R FROM USUARIO_PERMISSAO ORDER BY ID_USUARIO_PERMISSAO)")
            << "7:21:3,9:22:4,10:22:5,30:99:1";
        // The blanks around the second placeholder are there to be trimmed. The percentage "5,5"
        // has a comma on purpose and must read 5.5000 for both products.
        const QString product = QStringLiteral(R"([%1,2,1," %2 ","","","","","",1,"12.40","5,5","","180.00",)"
                                               R"("","","","","","","","",1,%3,{"TABSPRECO":[%4]}])");
        // Prices come in three forms: "180,25" with a comma, 150.5 as a number and "0.07" with a
        // leading zero. The old price 95 of product 10 is not sent again and must be gone.
        QTest::newRow("products in one batch: trimmed names, prices with their decimals")
            << QStringList{"INSERT INTO PRODSERV_TABPRECO (ID_PRODSERV_TABPRECO, ID_PRODSERV, ID_TABPRECO, VL_VENDA) "
                           "VALUES (95, 10, 1, 1)"}
            << QStringLiteral("\"PRODSERVS\":[")
                   + product.arg("10", "Drenagem", QLatin1String(kStamps), R"([91,1,"180,25"],[92,3,150.5])") + ","
                   + product.arg("11", "Sonda", QLatin1String(kStamps), R"([93,1,"0.07"])") + "]"
            << QStringLiteral("SELECT (SELECT LIST(NM_PRODSERV_S || '|' || PC_IMPOSTOS, ',') FROM (SELECT * FROM "
                              "PRODSERV ORDER BY 1)) || ' ' || LIST(R, ',') FROM (SELECT ID_PRODSERV_TABPRECO || ':' "
                              "|| ID_PRODSERV || ':' || VL_VENDA AS R FROM PRODSERV_TABPRECO ORDER BY 1)")
            << "Drenagem|5.5000,Sonda|5.5000 91:10:180.25,92:10:150.50,93:11:0.07";

        QStringList many;
        // Every third client sends no phones, so of 450 clients 300 send one. Phone ids are 1000
        // plus the client id, which lets one sum test the pairing: a phone stored under its own
        // client adds zero.
        for (int id = 1; id <= 450; ++id)
            many << client(id, QStringLiteral("Cliente %1").arg(id),
                           id % 3 == 0 ? QString() : QStringLiteral(R"({"FONES":[[%1,"x",""]]})").arg(1000 + id));
        // All five prepared phones have to go here, even phone 8, because clients 1, 2, 3 and 50
        // are now in the reply. The result 300|0|450 reads: phones in all, sum of the pairing
        // differences, clients.
        QTest::newRow("more clients than one batch")
            << phones << clients(many)
            << QStringLiteral("SELECT COUNT(*) || '|' || SUM(ID_CLIFOR_FONE - 1000 - ID_CLIFOR) || '|' || "
                              "(SELECT COUNT(*) FROM CLIFOR) FROM CLIFOR_FONE")
            << "300|0|450";
    }
    // QtTest pairs a test with its data function by name, so reusing a body for other data takes a
    // forwarding slot like this one.
    void batchOfParents() { childrenPrunesAndLinks(); }

    // A batch with a faulty row is undone and its rows go again one by one: the rows before
    // the faulty one are kept, and the message names the same row, child and column as a
    // day applied row by row.
    void batchFailsAtTheRowAtFault_data()
    {
        // badClient replaces the row numbered badRow among 300 clients. A lastLine that ends in
        // "…" is compared only up to that sign, for messages whose ending comes from the database.
        QTest::addColumn<int>("badRow");
        QTest::addColumn<QString>("badClient");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("clientsKept");
        QTest::addColumn<int>("phonesKept");
        QTest::addColumn<int>("counted");

        // Position 2 holds JSON null, which is refused where an empty text would be accepted.
        // Clients 1 to 149 stay although they may share a batch with the faulty row, and nothing
        // after row 150 is applied.
        QTest::newRow("a value that does not convert, mid-batch")
            << 150 << QStringLiteral(R"([150,"Bia",null,0,1,1,0,"",1,"","",0,"",1,"",%1])").arg(QLatin1String(kStamps))
            << "ERRO [2024-03-05]: CLIFORS, linha 150, posição 2 (NM_CLIFOR_PREF): valor nulo (null) onde se espera um "
               "número ou texto"
            << 149 << 149 << 149;
        // A name of 300 characters converts without trouble and is refused only when it reaches
        // the database. The message can therefore name the row but no position.
        QTest::newRow("a text the database refuses, in the second batch")
            << 230 << client(230, QString(300, QLatin1Char('x'))) << "ERRO [2024-03-05]: CLIFORS, linha 230: …" << 229
            << 229 << 229;
        // Phone 1120 is valid and comes before the faulty one, yet neither it nor client 120 may
        // stay: a parent and its children are kept or dropped together. Rows are numbered from 1
        // and positions from 0, hence "linha 2, posição 1".
        QTest::newRow("a child that does not convert, after its parent")
            << 120 << client(120, "Caio", R"({"FONES":[[1120,"y",""],[2,null,""]]})")
            << "ERRO [2024-03-05]: CLIFORS, linha 120, FONES linha 2, posição 1 (NR_TELEFONE): valor nulo (null) onde "
               "se "
               "espera um número ou texto"
            << 119 << 119 << 119;
        // The empty text sits at position 15, DT_ADD, in row 200. The case is aimed at a batch
        // that ends with this row; with another batch size it would still pass but no longer test
        // the edge.
        QTest::newRow("the last row of a batch")
            << 200 << QStringLiteral(R"([200,"Bia","",0,1,1,0,"",1,"","",0,"",1,"","",%1])").arg("\"2024-01-01\"")
            << "ERRO [2024-03-05]: CLIFORS, linha 200, posição 15 (DT_ADD): \"\" não é uma data e hora válida "
               "(aaaa-mm-dd hh:nn:ss)"
            << 199 << 199 << 199;
    }
    // Checks the message and the amount kept together, since a batch that is undone and repeated
    // could get either one wrong.
    void batchFailsAtTheRowAtFault()
    {
        QFETCH(int, badRow);
        QFETCH(QString, badClient);
        QFETCH(QString, lastLine);
        QFETCH(int, clientsKept);
        QFETCH(int, phonesKept);
        QFETCH(int, counted);
        Import im;
        QVERIFY(im.open(m_service));
        QStringList clients;
        // The id equals the row's number in the reply, so "linha 150" in a message means client
        // 150. Each sound client brings one phone, which is why clientsKept and phonesKept are
        // equal in all cases.
        for (int id = 1; id <= 300; ++id)
            clients << (id == badRow ? badClient
                                     : client(id, QStringLiteral("Cliente %1").arg(id),
                                              QStringLiteral(R"({"FONES":[[%1,"x",""]]})").arg(1000 + id)));
        m_service.enqueue(kImport, {replyWith("\"CLIFORS\":[" + clients.join(',') + "]").toStdString()});

        QVERIFY(!im.run());
        // The rows may be tried twice, as a batch and then singly, but the failure must be logged
        // once.
        QCOMPARE(im.logLines().size(), 1);
        if (lastLine.endsWith(QStringLiteral("…")))
            QVERIFY2(im.logLines().last().startsWith(lastLine.chopped(1)), qPrintable(im.logLines().last()));
        else
            QCOMPARE(im.logLines().last(), lastLine);
        QCOMPARE(im.count("CLIFOR"), clientsKept);
        QCOMPARE(im.count("CLIFOR_FONE"), phonesKept);
        // Rows that were undone with their batch and applied again must be counted once, so the
        // counter has to equal the number of clients stored.
        QCOMPARE(im.state.counters.CLIFORS, counted);
    }

    // The database's disk fills in the middle of a day: each client is kept with all its
    // phones, its e-mail and its address or not at all, the counters count what was kept,
    // and the log says the disk is full and where.
    void fullDiskKeepsEachRowWhole()
    {
        // The station is put together by hand instead of through open, because the database must
        // be moved to the small disk before the data module is created.
        Import im;
        TestStation &station = im.station();
        QVERIFY(station.createDatabase());
        station.writeStation();
        QVERIFY(station.writeUnitParameters());
        QVERIFY(m_service.configure(station.iniPath()));
        // Room for a few thousand of the day's clients.
        SmallDisk disk(QFileInfo(station.databasePath()).size() + 3 * 1024 * 1024);
        // Not every machine can provide a disk of limited size. The test is then skipped with the
        // reason and does not fail.
        if (!disk.available())
            QSKIP(qPrintable(disk.problem()));
        const QString onDisk = disk.filePath(QStringLiteral("korvcon.fdb"));
        QVERIFY(QFile::copy(station.databasePath(), onDisk));
        // The ini is pointed at the copy before the Tdm below is built on it. In the other order
        // the import could fill the original database, where there is room enough.
        QVERIFY(ConfigFile(station.iniPath()).writeString("Database", "PathDB", onDisk));
        im.ready.dm = std::make_unique<Tdm>(station.iniPath(), im.ready.session);
        QCOMPARE(im.ready.dm->start(), Tdm::StartResult::Ready);
        // Takes the station's location and changes only the path, so the counts come from the copy
        // on the small disk and not from the original file.
        const auto countOnDisk = [&](const char *table) {
            DatabaseLocation location = station.location();
            location.path = onDisk;
            return scalarAt(location, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
        };

        constexpr int kClients = 20000;
        QStringList clients;
        // Each client has two phones: the first has the client's id, the second 20000 plus the id.
        // Client 1 gets phones 1 and 20001, so the two ranges do not overlap and no phone moves
        // from one client to another.
        for (int id = 1; id <= kClients; ++id)
            clients << client(id, QStringLiteral("Cliente %1 da rua comprida").arg(id),
                              QStringLiteral(R"({"FONES":[[%1,"(11) 98888-%1","Celular"],[%2,"(11) 3333-%1",""]],)"
                                             R"("EMAILS":[[%1,"cliente%1@exemplo.com.br","Pessoal"]],)"
                                             R"("ENDERECOS":[[%1,"Rua das Acácias","%1","","Jardim","01415-000",)"
                                             R"(3550308,"Casa"]]})")
                                  .arg(id)
                                  .arg(kClients + id));
        const std::string day = replyWith("\"CLIFORS\":[" + clients.join(',') + "]").toStdString();
        m_service.enqueue(kImport, {day});

        QVERIFY(!im.run());
        // The last entry must name both the cause and the folder of the small disk.
        const QString last = im.logLines().last();
        QVERIFY2(last.contains(QStringLiteral("espaço insuficiente em disco em ") + disk.path()), qPrintable(last));
        const int kept = countOnDisk("CLIFOR");
        // Neither end proves anything: with 0 clients kept the disk filled before the first
        // commit, and with 20000 it did not fill at all. The exact number depends on page use and
        // is left open.
        QVERIFY2(kept > 0 && kept < kClients, qPrintable(QString::number(kept)));
        QCOMPARE(im.state.counters.CLIFORS, kept);
        // The ratio of two phones, one e-mail and one address per client is what shows that no
        // client was stored in part.
        QCOMPARE(countOnDisk("CLIFOR_FONE"), 2 * kept);
        QCOMPARE(countOnDisk("CLIFOR_MAIL"), kept);
        QCOMPARE(countOnDisk("CLIFOR_ENDERECO"), kept);
    }

    // A parent may keep more children than Firebird takes in one IN list (1,500): the prune
    // still removes exactly the children the web no longer sends.
    void parentWithThousandsOfChildren_data()
    {
        // Again the columns childrenPrunesAndLinks fetches by name.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");

        // Gives one reply in which client 1 sends the phones 1 to count, each with a text other
        // than 'old' so that an update can be recognised.
        const auto phones = [](int count) {
            QStringList rows;
            for (int id = 1; id <= count; ++id)
                rows << QStringLiteral(R"([%1,"(11) 9%1",""])").arg(id);
            return QStringLiteral("\"CLIFORS\":[") + client(1, "Ana", R"({"FONES":[)" + rows.join(',') + "]}") + "]";
        };
        // A loop inside the server creates the old phones in a single statement, which saves
        // thousands of separate inserts. Phone 20000 of client 2 lies above all the ids used and
        // must not be touched.
        const auto oldPhones = [](int upTo) {
            return QStringList{
                QStringLiteral(
                    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                    "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (:I, 1, 'old'); "
                    "I = I + 1; END END")
                    .arg(upTo),
                "INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE) VALUES (20000, 2, 'other client')"};
        };
        // Reads as count : highest id : phones still marked 'old' | phones of client 2. The third
        // number must be 0, which shows that the phones kept were updated and not just spared.
        const QString phoneCheck = QStringLiteral(
            "SELECT COUNT(*) || ':' || MAX(ID_CLIFOR_FONE) || ':' || SUM(IIF(NR_TELEFONE = 'old', 1, 0)) || '|' || "
            "(SELECT COUNT(*) FROM CLIFOR_FONE WHERE ID_CLIFOR = 2) FROM CLIFOR_FONE WHERE ID_CLIFOR = 1");
        // 1602 old phones against 1600 sent: 1601 and 1602 must go, although the ids to keep no
        // longer fit in one list.
        QTest::newRow("1,600 phones kept, two old ones go")
            << oldPhones(1602) << phones(1600) << phoneCheck << "1600:1600:0|1";
        // The limit itself, 1500 ids, where a split that is off by one would show.
        QTest::newRow("1,500 phones: one list") << oldPhones(1502) << phones(1500) << phoneCheck << "1500:1500:0|1";
        // Nothing is prepared for this case, so the count for client 2 after the bar is 0 and not
        // 1.
        QTest::newRow("9,000 phones kept, none old") << QStringList{} << phones(9000) << phoneCheck << "9000:9000:0|0";

        QStringList permissions;
        for (int id = 1; id <= 1700; ++id)
            permissions << QStringLiteral(R"(["%1;3"])").arg(id);
        // The same limit for links that arrive as text: 1 to 1700 are sent, 1701 and 1702 belong
        // to the same user and go, and link 5000 of user 99 stays.
        QTest::newRow("1,700 permissions")
            << QStringList{"INSERT INTO USUARIO_PERMISSAO VALUES (1701, 21, 1)",
                           "INSERT INTO USUARIO_PERMISSAO VALUES (1702, 21, 1)",
                           "INSERT INTO USUARIO_PERMISSAO VALUES (5000, 99, 1)"}
            << QStringLiteral(R"("USERS":[["","a@k","","","p","K",1,%1,21,{"PERMS":[%2]}]])")
                   .arg(QLatin1String(kStamps), permissions.join(','))
            << QStringLiteral("SELECT COUNT(*) || ':' || MAX(ID_USUARIO_PERMISSAO) || '|' || (SELECT COUNT(*) FROM "
                              "USUARIO_PERMISSAO WHERE ID_USUARIO_UNIDADE = 99) FROM USUARIO_PERMISSAO "
                              "WHERE ID_USUARIO_UNIDADE = 21 AND ID_PERMISSAO = 3")
            << "1700:1700|1";
    }
    void parentWithThousandsOfChildren() { childrenPrunesAndLinks(); }

    // The counters count the rows that reached the database: a group of rows whose commit
    // fails (a full disk, here a commit the database refuses) is not counted.
    void countersCountCommittedRows()
    {
        Import im;
        QVERIFY(im.open(m_service));
        QVERIFY(im.station().exec("CREATE EXCEPTION E_COMMIT_RECUSADO 'commit recusado'"));
        // The trigger runs at each commit of the database and refuses it once client 250 is
        // visible. Groups committed earlier go through, and the inserts themselves succeed, so the
        // failure appears only at the commit.
        QVERIFY(im.station().exec("CREATE TRIGGER T_COMMIT_RECUSADO ON TRANSACTION COMMIT AS BEGIN "
                                  "IF (EXISTS (SELECT 1 FROM CLIFOR WHERE ID_CLIFOR = 250)) THEN "
                                  "EXCEPTION E_COMMIT_RECUSADO; END"));
        QStringList clients;
        for (int id = 1; id <= 600; ++id)
            clients << client(id, QStringLiteral("Cliente %1").arg(id));
        m_service.enqueue(kImport, {replyWith("\"CLIFORS\":[" + clients.join(',') + "]").toStdString()});

        QVERIFY(!im.run());
        QVERIFY2(im.state.syncLogText.contains(QStringLiteral("commit recusado")), qPrintable(im.state.syncLogText));
        const int stored = im.count("CLIFOR");
        // How many clients are stored depends on how many rows go into one commit, so only the
        // range is fixed: at least one group got through, and the group with client 250 did not.
        QVERIFY2(stored > 0 && stored < 250, qPrintable(QString::number(stored)));
        QCOMPARE(im.state.counters.CLIFORS, stored);
    }

    // A day without changes is a success: no log entry, no rows and no connection left open.
    void onlyTheErrorMembersAppliesNothing()
    {
        Import im;
        QVERIFY(im.open(m_service));
        m_service.enqueue(kImport, {R"([{"ID_ERRO":0,"DS_ERRO":""}])"});
        QVERIFY(im.run());
        QVERIFY(im.state.syncLogText.isEmpty());
        QVERIFY(!im.ready.dm->connected());
        // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
        QCOMPARE(im.count("CLIFOR") + im.count("USUARIO") + im.count("TABPRECO"), 0);
    }

    // Rows are read a part at a time: a byte order mark, brackets, commas and escaped quotes
    // inside texts, white space between the parts, escaped keys and a repeated member (the
    // last one counts) read as a parser reads them.
    void repliesReadAsTheParserReadsThem()
    {
        Import im;
        QVERIFY(im.open(m_service));
        const QString tricky = QStringLiteral("Nome \\\"],{\\\\ [x, y] }"); // JSON text of the name
        const std::string reply =
            QStringLiteral(
                " [ \n{ \"ID_ERRO\" : 0 , \"DS_ERRO\":\"\", \"CLIFORS\":[%1],\n \"CLI\\u0046ORS\" : [ %2 ,\t%3 ] ,"
                "\"UFS\":[[1,\"SP\",1]], \"UFS\":[[2,\"RJ\",1]] } , 3 ] ")
                .arg(client(9, QStringLiteral("Descartado")), client(1, tricky), client(2, QStringLiteral("a,b")))
                .toStdString();
        // Checks the test's own text with a full parser first, so a failure further down cannot
        // come from a slip in this hand-written JSON.
        QVERIFY(nlohmann::json::accept(reply));
        // A web service whose script file was saved with a byte order mark sends it first.
        m_service.enqueue(kImport, {"\xEF\xBB\xBF" + reply});
        QVERIFY2(im.run(), qPrintable(im.state.syncLogText));
        QCOMPARE(rowsOf(im.station(), "CLIFOR", {"ID_CLIFOR", "NM_CLIFOR"}, "ID_CLIFOR"),
                 QStringLiteral("1;Nome \"],{\\ [x, y] } / 2;a,b"));
        QCOMPARE(rowsOf(im.station(), "ESTADO", {"ID_ESTADO", "DS_ESTADO"}, "ID_ESTADO"), QStringLiteral("2;RJ"));
    }

    // A reply, the last log line (or its start, ending in "…"), and the clients kept.
    void failures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("clientsKept");
        QTest::addColumn<int>("phonesKept");

        // A sound client with one phone goes before the fault in many cases. One client and one
        // phone kept means the fault stopped the import at its row; none kept means it was found
        // before anything was applied.
        const QString ok = client(1, "Ana", R"({"FONES":[[1,"x",""]]})");
        // The bad row always comes second, in agreement with the "linha 2" of errorAt.
        const auto clients = [&](const QString &bad) { return replyWith("\"CLIFORS\":[" + ok + "," + bad + "]"); };
        const QString errorAt = QStringLiteral("ERRO [2024-03-05]: CLIFORS, linha 2");

        // An empty body and a body that is not JSON get different messages; this one gives no
        // address or day.
        QTest::newRow("empty reply") << QString() << "ERRO API WEB (retorno nulo)" << 0 << 0;
        // The unreadable answer names the step, its day, the address and why.
        const QString notJson =
            QStringLiteral("ERRO API WEB (parse json) - importação do dia 2024-03-05, {ws}refreshaDia_W2L.php: ");
        QTest::newRow("not JSON") << "<html>502 Bad Gateway</html>"
                                  << notJson + "o texto recebido não é JSON válido (byte 1)" << 0 << 0;
        // 100 levels against a limit of 64. The sound client in front is not kept either, so the
        // structure of the whole reply is checked before the first row is written.
        QTest::newRow("nested deeper than any reply")
            << replyWith("\"CLIFORS\":[" + ok + "," + QString(100, '[') + QString(100, ']') + "]")
            << notJson + "resposta aninhada em mais de 64 níveis" << 0 << 0;
        // One stray character after a complete reply is enough to refuse all of it, including the
        // rows that could be read.
        QTest::newRow("trailing garbage") << replyWith("\"CLIFORS\":[" + ok + "]") + "x" << notJson + "…" << 0 << 0;
        // An ID_ERRO other than 0 turns the whole reply down, even with valid rows beside it. The
        // service's own text is not part of the expected log line.
        QTest::newRow("refused: arrays ignored")
            << R"([{"ID_ERRO":3,"DS_ERRO":"Unidade não autorizada","CLIFORS":[)" + ok + "]}]"
            << "ERRO API WEB" << 0 << 0;
        QTest::newRow("no ID_ERRO") << "[{\"CLIFORS\":[" + ok + "]}]"
                                    << "ERRO [2024-03-05]: falta o membro ID_ERRO" << 0 << 0;
        QTest::newRow("bare object") << R"({"ID_ERRO":0})"
                                     << "ERRO [2024-03-05]: a resposta não traz o objeto de retorno" << 0 << 0;
        QTest::newRow("empty array") << "[]"
                                     << "ERRO [2024-03-05]: a resposta não traz o objeto de retorno" << 0 << 0;
        // Only the first element of the outer array can be the reply object. Later elements do not
        // make up for it, just as they do no harm when the first one is right.
        QTest::newRow("first element not an object")
            << R"([1,{"ID_ERRO":0}])"
            << "ERRO [2024-03-05]: a resposta não traz o objeto de retorno" << 0 << 0;
        QTest::newRow("object one level too deep")
            << R"([[{"ID_ERRO":0}]])"
            << "ERRO [2024-03-05]: a resposta não traz o objeto de retorno" << 0 << 0;
        QTest::newRow("JSON null at a client's position 2")
            << clients(QStringLiteral(R"([2,"Bia",null,0,1,1,0,"",1,"","",0,"",1,"",%1])").arg(QLatin1String(kStamps)))
            << errorAt + ", posição 2 (NM_CLIFOR_PREF): valor nulo (null) onde se espera um número ou texto" << 1 << 1;
        // Unlike the birth date at position 12, which may be empty, a stamp must hold a value.
        QTest::newRow("empty timestamp")
            << clients(QStringLiteral(R"([2,"Bia","",0,1,1,0,"",1,"","",0,"",1,"","","2024-01-01"])"))
            << errorAt + ", posição 15 (DT_ADD): \"\" não é uma data e hora válida (aaaa-mm-dd hh:nn:ss)" << 1 << 1;
        // 2147483648 is 2^31, one more than the largest 32-bit signed integer. It must be refused
        // and not wrap round to a negative id.
        QTest::newRow("id beyond 32 bits")
            << clients(QStringLiteral(R"([2147483648,"Bia","",0,1,1,0,"",1,"","",0,"",1,"",%1])")
                           .arg(QLatin1String(kStamps)))
            << errorAt + ", posição 0 (ID_CLIFOR): 2147483648 não cabe num inteiro de 32 bits" << 1 << 1;
        QTest::newRow("object where a value is read")
            << clients(QStringLiteral(R"([2,{"a":1},"",0,1,1,0,"",1,"","",0,"",1,"",%1])").arg(QLatin1String(kStamps)))
            << errorAt + ", posição 1 (NM_CLIFOR): objeto onde se espera um número ou texto" << 1 << 1;
        // Positions 0 and 1 exist and are read; the message names the first one that is missing,
        // position 2.
        QTest::newRow("row too short") << clients(QStringLiteral(
            R"([2,"Bia"])")) << errorAt + ", posição 2 (NM_CLIFOR_PREF): a linha tem 2 elementos, falta a posição 2"
                                       << 1 << 1;
        QTest::newRow("child fails after its parent row")
            << clients(client(2, "Bia", R"({"FONES":[[2,"y",""],[3,null,""]]})"))
            << errorAt + ", FONES linha 2, posição 1 (NR_TELEFONE): valor nulo (null) onde se espera um número ou texto"
            << 1 << 1; // the row goes with its children
        QTest::newRow("text too long for its column")
            << clients(client(2, QString(300, QLatin1Char('x')))) << errorAt + ": …" << 1 << 1;
        // The first placeholder is position 10, VL_COMPRA; the second takes both stamps.
        const QString product = QStringLiteral(
            R"("PRODSERVS":[[10,2,1,"a","b","","","","",1,"%1","0","","0","","","","","","","","",1,%2]])");
        // A point for thousands is refused even in the Brazilian locale, since it could be
        // mistaken for a decimal point. The client stays because clients are written before
        // products.
        QTest::newRow("thousands separator")
            << replyWith("\"CLIFORS\":[" + ok + "]," + product.arg("1.234,5", QLatin1String(kStamps)))
            << "ERRO [2024-03-05]: PRODSERVS, linha 1, posição 10 (VL_COMPRA): \"1.234,5\" não é um valor decimal "
               "válido"
            << 1 << 1;
        // The reply lists CLIFORS before USERS, and yet no client is kept: tables are written in
        // the import's own order, not in the order of the reply.
        QTest::newRow("permission text") << replyWith(
            "\"CLIFORS\":[" + ok + "],"
            + QStringLiteral(R"("USERS":[["","a@k","","","p","K",1,%1,21,{"PERMS":[["7-3"]]}]])")
                  .arg(QLatin1String(kStamps)))
                                         << "ERRO [2024-03-05]: USERS, linha 1, PERMS linha 1, posição 0 "
                                            "(ID_USUARIO_PERMISSAO): \"7-3\" não é um vínculo de "
                                            "permissão (dois inteiros separados por \";\")"
                                         << 0 << 0; // users come before clients
    }
    // Besides the message, each case must leave the error flag set and the connection closed.
    void failures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, lastLine);
        QFETCH(int, clientsKept);
        QFETCH(int, phonesKept);
        Import im;
        QVERIFY(im.open(m_service));
        lastLine.replace(QStringLiteral("{ws}"), m_service.baseAddress());
        m_service.enqueue(kImport, {reply.toStdString()});
        // A failed run has to report itself through its result too, not only through the log.
        QVERIFY(!im.run());
        QVERIFY(im.state.syncError);
        QVERIFY(!im.ready.dm->connected());
        QCOMPARE(im.logLines().size(), 1);
        if (lastLine.endsWith(QStringLiteral("…")))
            QVERIFY2(im.logLines().last().startsWith(lastLine.chopped(1)), qPrintable(im.logLines().last()));
        else
            QCOMPARE(im.logLines().last(), lastLine);
        QCOMPARE(im.count("CLIFOR"), clientsKept);
        QCOMPARE(im.count("CLIFOR_FONE"), phonesKept);
    }

    // An error from an earlier step ends the import before it starts: no request goes out, and the
    // log text is neither extended nor replaced.
    void errorAlreadySetSendsNothing()
    {
        Import im;
        QVERIFY(im.open(m_service));
        im.state.syncError = true;
        im.state.syncLogText = QStringLiteral("start\rERRO API WEB");
        QVERIFY(!im.run());
        QVERIFY(m_service.requests(kImport).empty());
        QCOMPARE(im.state.syncLogText, QStringLiteral("start\rERRO API WEB"));
    }

    // No reply at all: the log line says why, when it is known.
    void noReplyAndWhy_data()
    {
        // "refused" and "silent" choose a peer that is not the test's web service; any other text
        // is an HTTP status for an empty body.
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("line"); // ending in "*": its start
        QTest::newRow("nothing listens") << "refused"
                                         << "ERRO API WEB (retorno nulo) - não foi possível conectar a 127.0.0.1:*";
        // The 2 s in the text is the WebStallSeconds value that the test body writes, so the two
        // must change together.
        QTest::newRow("accepts and stays silent") << "silent"
                                                  << "ERRO API WEB (retorno nulo) - sem resposta do serviço web em 2 s";
        QTest::newRow("empty body, status 502") << "502"
                                                << "ERRO API WEB (retorno nulo) - resposta vazia (HTTP 502)";
        // Status 200 explains nothing, so no reason is appended, while 502 is named.
        QTest::newRow("empty body, status 200") << "200"
                                                << "ERRO API WEB (retorno nulo)";
    }
    void noReplyAndWhy()
    {
        QFETCH(QString, peer);
        QFETCH(QString, line);
        Import im;
        QVERIFY(im.open(m_service));
        // The address is overwritten after open has configured the station for the normal service,
        // and before the run that uses it.
        const ConfigFile ini(im.station().iniPath());
        SilentListener silent;
        if (peer == "refused")
            QVERIFY(ini.writeString("Installation", "WebBaseAddress",
                                    QStringLiteral("https://127.0.0.1:%1/ws/").arg(closedPort())));
        else if (peer == "silent")
            QVERIFY(ini.writeString("Installation", "WebBaseAddress",
                                    QStringLiteral("https://127.0.0.1:%1/ws/").arg(silent.port())));
        else
            m_service.enqueue(kImport, {"", peer.toInt()});
        // Keeps the silent case short, as it has to wait out the full stall time.
        QVERIFY(ini.writeString("Installation", "WebStallSeconds", "2"));
        QVERIFY(!im.run());
        const QStringList lines = im.logLines();
        QCOMPARE(lines.size(), 1);
        // The port at the end of the "refused" message is not fixed, so that line is compared only
        // as far as the star.
        if (line.endsWith(QLatin1Char('*')))
            QVERIFY2(lines[0].startsWith(line.chopped(1)), qPrintable(lines[0]));
        else
            QCOMPARE(lines[0], line);
    }

    // A stop asked for while the web holds the reply ends the wait at once and keeps
    // nothing; the step tells how far its rows are as they are applied.
    void stopWhileWaitingAndProgress()
    {
        // Two halves on one Import: a run that is stopped, then the same reply again without
        // delay. The second shows that a stop leaves the run state usable and does not block later
        // runs as an error would.
        Import im;
        QVERIFY(im.open(m_service));
        QStringList clients;
        for (int id = 1; id <= 400; ++id)
            clients << client(id, QStringLiteral("Cliente %1").arg(id));
        ScriptedReply slow{replyWith("\"CLIFORS\":[" + clients.join(',') + "]").toStdString()};
        // The delay of 20 s lies well above the 15 s allowed below, so a run that merely waited
        // for its reply could not pass.
        slow.delayMs = 20000;
        m_service.enqueue(kImport, slow);
        // The stop has to come from a second thread, because attempt blocks this one. The 300 ms
        // let the request go out first.
        std::thread stopper([&im] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            im.stop.request(RunStop::Reason::User);
        });
        QElapsedTimer waited;
        waited.start();
        const Result<void> ran = im.attempt();
        // Joined before the first check: a failing QVERIFY returns from the function, and
        // destroying a std::thread that is still joinable ends the whole program.
        stopper.join();
        QVERIFY(!ran);
        // A stop has a failure kind of its own, so a caller can tell it from an error.
        QCOMPARE(ran.failure().kind, Failure::Kind::Stopped);
        QVERIFY2(waited.elapsed() < 15000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(im.count("CLIFOR"), 0);
        QVERIFY(!im.ready.dm->connected());

        slow.delayMs = 0;
        m_service.enqueue(kImport, slow);
        QList<double> shares;
        // Calls importDay directly to pass a progress callback. The stop argument is nullptr,
        // because im.stop has already been requested.
        QVERIFY(importDay(*im.ready.dm, im.state, kUnit, QStringLiteral("UNIKEY"), kDay, kDay + " 00:00:01",
                          kDay + " 23:59:59", 2, nullptr, [&shares](double share) { shares << share; }));
        QVERIFY(!shares.isEmpty());
        // Progress must reach exactly 1.0 and must not go back on the way; equal neighbouring
        // values are allowed.
        QCOMPARE(shares.last(), 1.0);
        QVERIFY(std::is_sorted(shares.cbegin(), shares.cend()));
        QCOMPARE(im.count("CLIFOR"), 400);
    }

    // Each row sets the locale it needs, since the same text can be valid in one and refused in
    // another. An empty expectation means that the conversion must fail.
    void conversions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected"); // empty: the conversion fails
        // A decimal point is accepted even where the locale writes a comma; the web sends both
        // forms.
        QTest::newRow("decimal point, pt_BR") << "decimal"
                                              << "12.5"
                                              << "pt_BR"
                                              << "12.5";
        QTest::newRow("decimal comma, pt_BR") << "decimal"
                                              << "12,5"
                                              << "pt_BR"
                                              << "12.5";
        // The comma is accepted only as the locale's own separator: the text that gave 12.5 in the
        // row before is refused here.
        QTest::newRow("decimal comma, en_US") << "decimal"
                                              << "12,5"
                                              << "en_US"
                                              << "";
        // Grouping is refused in both locales, so "1.234,5" is not silently read as some other
        // number.
        QTest::newRow("thousands, pt_BR") << "decimal"
                                          << "1.234,5"
                                          << "pt_BR"
                                          << "";
        QTest::newRow("thousands, en_US") << "decimal"
                                          << "1,234.5"
                                          << "en_US"
                                          << "";
        QTest::newRow("negative with blanks") << "decimal"
                                              << " -0.75 "
                                              << "pt_BR"
                                              << "-0.75";
        QTest::newRow("exponent") << "decimal"
                                  << "1e3"
                                  << "en_US"
                                  << "1000";
        QTest::newRow("empty decimal") << "decimal"
                                       << ""
                                       << "pt_BR"
                                       << "";
        // The smallest 32-bit value is accepted; the row after it is one above the largest.
        QTest::newRow("int min") << "int"
                                 << "-2147483648"
                                 << "pt_BR"
                                 << "-2147483648";
        QTest::newRow("int overflow") << "int"
                                      << "2147483648"
                                      << "pt_BR"
                                      << "";
        QTest::newRow("int with a fraction") << "int"
                                             << "3.5"
                                             << "pt_BR"
                                             << "";
        QTest::newRow("timestamp") << "timestamp"
                                   << "2024-03-05 09:07:01"
                                   << "pt_BR"
                                   << "2024-03-05 09:07:01";
        // A missing time becomes midnight, and in the next case missing seconds become 00. The
        // date itself must be complete and begin with the year.
        QTest::newRow("timestamp, date only") << "timestamp"
                                              << "2024-03-05"
                                              << "pt_BR"
                                              << "2024-03-05 00:00:00";
        QTest::newRow("timestamp, no seconds") << "timestamp"
                                               << "2024-03-05 09:07"
                                               << "pt_BR"
                                               << "2024-03-05 09:07:00";
        QTest::newRow("timestamp, day first") << "timestamp"
                                              << "05/03/2024 09:07:01"
                                              << "pt_BR"
                                              << "";
        // Right in form but not a day of the calendar. It must fail and not roll over to March.
        QTest::newRow("timestamp, 30 February") << "timestamp"
                                                << "2024-02-30 00:00:00"
                                                << "pt_BR"
                                                << "";
        QTest::newRow("time hh:nn") << "time"
                                    << "08:30"
                                    << "pt_BR"
                                    << "08:30:00";
        QTest::newRow("time hh:nn:ss") << "time"
                                       << "23:59:30"
                                       << "pt_BR"
                                       << "23:59:30";
        // The day ends at 23:59:59 for this conversion; 24:00 is not taken as midnight.
        QTest::newRow("time 24:00") << "time"
                                    << "24:00"
                                    << "pt_BR"
                                    << "";
        QTest::newRow("permission") << "permission"
                                    << "7;3"
                                    << "pt_BR"
                                    << "7/3";
        // Exactly two integers are wanted: one too many, one too few and an empty second piece are
        // all refused.
        QTest::newRow("permission, three pieces") << "permission"
                                                  << "7;3;1"
                                                  << "pt_BR"
                                                  << "";
        QTest::newRow("permission, one piece") << "permission"
                                               << "7"
                                               << "pt_BR"
                                               << "";
        QTest::newRow("permission, empty piece") << "permission"
                                                 << "7;"
                                                 << "pt_BR"
                                                 << "";
    }
    // Reduces each conversion to a text or a failure, so one set of checks fits five result types.
    void conversions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        namespace C = ImportConversions;
        // A default-constructed QLocale is a copy of the current default, kept so that it can be
        // put back.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        QString result;
        Failure failure;
        const C::Element element = text.toStdString();
        // Stores either the converted value as text or the failure. Exactly one of result and
        // failure is set afterwards, and the checks below depend on that.
        const auto take = [&](const auto &converted, const auto &asText) {
            if (converted)
                result = asText(*converted);
            else
                failure = converted.failure();
        };
        if (kind == "decimal")
            take(C::toDecimal(element), [](const QVariant &value) { return QString::number(value.toDouble()); });
        else if (kind == "int")
            take(C::toInt(element), [](int value) { return QString::number(value); });
        else if (kind == "timestamp")
            take(C::toTimestamp(element),
                 [](const QVariant &value) { return value.toDateTime().toString("yyyy-MM-dd HH:mm:ss"); });
        else if (kind == "time")
            take(C::toTime(element), [](const QVariant &value) { return value.toTime().toString("HH:mm:ss"); });
        else if (kind == "permission")
            take(C::parsePermissionLink(text), [](const C::PermissionLink &link) {
                return QStringLiteral("%1/%2").arg(link.linkId).arg(link.permissionId);
            });
        // Restored before any check, because a failing check leaves the function at once and the
        // other tests need the comma of Brazilian Portuguese.
        QLocale::setDefault(previous);
        if (failure.failed()) {
            QVERIFY2(expected.isEmpty(), qPrintable(failure.reason));
            QCOMPARE(failure.kind, Failure::Kind::BadValue);
            // The reason must quote the offending text, so that a log reader can find the value in
            // the reply.
            QVERIFY(failure.reason.contains(text.trimmed()));
        } else {
            QVERIFY2(!expected.isEmpty(), qPrintable("converted to " + result));
        }
        QCOMPARE(result, expected);
    }

    void unitParameterFile()
    {
        FtpServer ftp;
        QVERIFY(ftp.start());
        // 8 + 70000 + 3 = 70011 bytes. The line ends at the start would be altered by a text-mode
        // transfer, and the zero bytes would cut the file short if it were treated as a C string.
        const QByteArray bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(70000, '\0') + "fim";
        QVERIFY(ftp.putFile("00007/logo unidade.png", bytes));
        // A file of the same name one level up, with other content. Fetching it in place of the
        // unit's own file would show in the byte comparison.
        QVERIFY(ftp.putFile("logo unidade.png", "wrong folder"));
        Import im;
        QVERIFY(im.open(m_service));
        QVERIFY(ftp.configure(im.station().iniPath()));
        // Clears what an earlier run may have left, so the check at the end speaks for this import
        // only.
        QFile::remove(QDir(tmpFolder()).filePath("logo unidade.png"));
        // Parameter 3 has its file flag as the text "1" and needs a download; parameter 4 has 0
        // and must keep a NULL blob, although it also has a value.
        m_service.enqueue(
            kImport,
            {replyWith(R"("PARAMS_UNI":[[3,"op_Logo","logo unidade.png","1"],[4,"op_Cor","azul",0]])").toStdString()});
        QVERIFY2(im.run(), qPrintable(im.state.syncLogText));
        QCOMPARE(
            im.station().scalar("SELECT FL_PARAMETRO_FILE FROM PARAMETRO_UNI WHERE ID_PARAMETRO_UNI = 3").toByteArray(),
            bytes);
        QCOMPARE(
            im.station().scalar("SELECT DS_PARAMETRO_UNI FROM PARAMETRO_UNI WHERE ID_PARAMETRO_UNI = 3").toString(),
            QStringLiteral("logo unidade.png"));
        QVERIFY(im.station().scalar("SELECT FL_PARAMETRO_FILE FROM PARAMETRO_UNI WHERE ID_PARAMETRO_UNI = 4").isNull());
        QCOMPARE(im.state.counters.PARAMS_UNI, 2);
        // The downloaded copy is only a step on the way to the blob and must be gone after the
        // import.
        QVERIFY(!QFile::exists(QDir(tmpFolder()).filePath("logo unidade.png")));
        const QString log = ftp.log();
        // The server's own log shows how the transfer was made: unit folder, binary type, passive
        // mode. Active mode would need the server to connect back, and REST would mean resuming a
        // partial file.
        QVERIFY2(log.contains("<- CWD /00007"), qPrintable(log));
        QVERIFY(log.contains("<- TYPE I"));
        QVERIFY(log.contains("<- EPSV") || log.contains("<- PASV"));
        QVERIFY(!log.contains("<- PORT") && !log.contains("<- EPRT"));
        QVERIFY(!log.contains("REST "));
    }

    void unitParameterFileFailures_data()
    {
        // An empty password leaves the right one in place, so the missing-file case gets past the
        // login.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("error");
        QTest::newRow("wrong password") << "errada"
                                        << "logo.png"
                                        << "não foi possível abrir o arquivo \"logo.png\" (Dados de login inválidos. "
                                           "Contate o administrador do sistema)";
        QTest::newRow("missing file") << QString() << "outro.png"
                                      << "não foi possível abrir o arquivo \"outro.png\" (";
    }
    void unitParameterFileFailures()
    {
        QFETCH(QString, password);
        QFETCH(QString, fileName);
        QFETCH(QString, error);
        FtpServer ftp;
        QVERIFY(ftp.start());
        QVERIFY(ftp.putFile("00007/logo.png", "bytes"));
        Import im;
        QVERIFY(im.open(m_service));
        QVERIFY(ftp.configure(im.station().iniPath()));
        // Written after ftp.configure so that it replaces the stored password; the other order
        // could put the right one back.
        if (!password.isEmpty())
            QVERIFY(SecretStore(im.station().iniPath()).write(SecretStore::FileServerPassword, password));
        // An older row with the same id shows that a failed download leaves the parameter as it
        // was and does not store the new value without its file.
        QVERIFY(
            im.station().exec("INSERT INTO PARAMETRO_UNI (ID_PARAMETRO_UNI, DS_PARAMETRO_UNI) VALUES (3, 'before')"));
        m_service.enqueue(
            kImport, {replyWith(QStringLiteral(R"("PARAMS_UNI":[[3,"op_Logo","%1",1]])").arg(fileName)).toStdString()});
        QVERIFY(!im.run());
        // A failed download logs two entries: a fixed heading that ends in a blank, then the row
        // and the cause.
        QCOMPARE(im.logLines().size(), 2);
        QCOMPARE(im.logLines()[0], QStringLiteral("ERRO DOWNLOAD ARQUIVO "));
        const QString expected = "ERRO [2024-03-05]: PARAMS_UNI, linha 1, posição 2 (FL_PARAMETRO_FILE): " + error;
        QVERIFY2(im.logLines()[1].startsWith(expected), qPrintable(im.logLines()[1]));
        // Neither the right nor the wrong password may appear in the log text, whichever of them
        // was used.
        QVERIFY(!im.state.syncLogText.contains(ftp.password()));
        QVERIFY(!im.state.syncLogText.contains(QStringLiteral("errada")));
        QCOMPARE(im.station().scalar("SELECT DS_PARAMETRO_UNI FROM PARAMETRO_UNI").toString(),
                 QStringLiteral("before"));
        QVERIFY(!QFile::exists(QDir(tmpFolder()).filePath(fileName)));
        QVERIFY(!ftp.log().contains(password.isEmpty() ? ftp.password() : password));
    }

    // The file server's bounds: one that trickles is given up when the transfer passes its
    // limit, a file larger than the bound is refused; either way the reason names the
    // server and nothing is left in the download folder, not even a part.
    void parameterFileBounds_data()
    {
        QTest::addColumn<int>("sendLimit"); // bytes per second, 0: as fast as it can
        QTest::addColumn<int>("fileBytes");
        QTest::addColumn<QString>("reason");
        // At 4096 bytes a second, 1 MiB would take 256 s. In the 3 s allowed only about 12 KiB
        // arrive, so the time limit must act. The file is exactly as large as the bound, so its
        // size is not the reason.
        QTest::newRow("a server that trickles")
            << 4096 << (1 << 20) << "passou de 3 s (Installation/FileServerSeconds)";
        // 3 MiB at full speed against a bound of 1 MiB: the size must be the cause, not the time.
        QTest::newRow("a file larger than the bound")
            << 0 << (3 << 20) << "maior que o limite de 1048576 bytes (Installation/FileServerMaxBytes)";
    }
    void parameterFileBounds()
    {
        QFETCH(int, sendLimit);
        QFETCH(int, fileBytes);
        QFETCH(QString, reason);
        FtpServer ftp;
        QVERIFY(ftp.start(sendLimit));
        QVERIFY(ftp.putFile("00007/grande.bin", QByteArray(fileBytes, 'x')));
        QTemporaryDir folder;
        const QString target = folder.filePath("grande.bin");
        // The server is described directly, without an ini, so the limits can be far tighter than
        // the installed defaults.
        FileServer server{ftp.host(), ftp.user(), ftp.password()};
        // The trickling server keeps sending and does not go silent for 2 s, so this limit alone
        // would not end the transfer; transferSeconds has to.
        server.stallSeconds = 2;
        server.transferSeconds = 3;
        server.maxBytes = 1 << 20;
        const Result<void> fetched = UnitParameterFiles::download(server, 7, "grande.bin", target);
        QVERIFY(!fetched);
        const QString raised = fetched.failure().reason;
        QVERIFY2(raised.contains(reason), qPrintable(raised));
        QVERIFY2(raised.contains("servidor de arquivos " + ftp.host()), qPrintable(raised));
        // Hidden files are listed too, so a partial download under a dotted name would also be
        // found.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The bounds are installation settings, with their defaults when absent or unusable.
    void parameterFileBoundsAreSettings()
    {
        QTemporaryDir dir;
        const ConfigFile ini(dir.filePath("KORVCon.ini"));
        // The ini does not exist yet, so all values are the defaults: 64 << 20 is 64 MiB, and 300
        // s.
        InstallSettings settings = InstallSettings::load(ini);
        QCOMPARE(settings.fileServerMaxBytes, 64LL << 20);
        QCOMPARE(settings.fileServerSeconds, 300);
        QVERIFY(ini.writeString("Installation", "FileServerMaxBytes", "1000"));
        // A negative time cannot be used, so the default of 300 must come back, while the valid
        // 1000 written next to it is taken.
        QVERIFY(ini.writeString("Installation", "FileServerSeconds", "-4"));
        QVERIFY(ini.writeString("Installation", "WebStallSeconds", "7"));
        // Loaded again because the settings are read at load time; the object from before the
        // writes still holds the old values.
        settings = InstallSettings::load(ini);
        QCOMPARE(settings.fileServerMaxBytes, 1000LL);
        QCOMPARE(settings.fileServerSeconds, 300);
        const FileServer server = FileServer::fromInstallation(ini.path());
        QCOMPARE(server.maxBytes, 1000LL);
        // The file server has no stall setting of its own here: the value comes from
        // WebStallSeconds.
        QCOMPARE(server.stallSeconds, 7);
    }

    void hostileFileNames_data()
    {
        // The texts go into JSON unchanged, so the escapes are JSON's: two backslashes make one in
        // the name, and \n makes a line feed.
        QTest::addColumn<QString>("fileName"); // as a JSON string
        QTest::newRow("parent folder") << R"(../evil.txt)";
        QTest::newRow("folder") << R"(sub/evil.txt)";
        QTest::newRow("backslash") << R"(..\\evil.txt)";
        QTest::newRow("drive") << R"(C:evil.txt)";
        QTest::newRow("dots") << R"(..)";
        QTest::newRow("control character") << R"(evil\n.txt)";
        QTest::newRow("empty") << R"()";
    }
    // A refused name must fail before the file server is asked for anything, and nothing may
    // appear beside the program.
    void hostileFileNames()
    {
        QFETCH(QString, fileName);
        FtpServer ftp;
        QVERIFY(ftp.start());
        // Lies in the server's root, outside the unit's folder, where "../evil.txt" would lead.
        QVERIFY(ftp.putFile("evil.txt", "outside"));
        Import im;
        QVERIFY(im.open(m_service));
        QVERIFY(ftp.configure(im.station().iniPath()));
        const QStringList before = QDir(QCoreApplication::applicationDirPath()).entryList(QDir::AllEntries);
        m_service.enqueue(
            kImport, {replyWith(QStringLiteral(R"("PARAMS_UNI":[[3,"op_Logo","%1",1]])").arg(fileName)).toStdString()});
        QVERIFY(!im.run());
        // One log entry and not the two of a failed download: the name is refused before any
        // transfer begins.
        QCOMPARE(im.logLines().size(), 1);
        QVERIFY2(im.logLines()[0].startsWith(
                     "ERRO [2024-03-05]: PARAMS_UNI, linha 1, posição 2 (FL_PARAMETRO_FILE): nome de "
                     "arquivo recusado"),
                 qPrintable(im.logLines()[0]));
        QCOMPARE(im.count("PARAMETRO_UNI"), 0);
        QVERIFY(!ftp.log().contains("RETR"));
        // The TMP folder is taken out of both listings because the import may create it; anything
        // else new beside the program is a failure.
        QStringList after = QDir(QCoreApplication::applicationDirPath()).entryList(QDir::AllEntries);
        after.removeAll("TMP");
        QStringList expectedAfter = before;
        expectedAfter.removeAll("TMP");
        QCOMPARE(after, expectedAfter);
    }

    // The demo unit's day, as the demo's web service and file server give it, fills every
    // table the import writes.
    void demoUnitFillsEveryTable()
    {
        DemoServices demo;
        QString error;
        QVERIFY2(demo.start(&error), qPrintable(error));
        // Only a reference to the demo's data, so demo has to stay alive until the comparison
        // below.
        const QByteArray &bytes = demo.logo;

        Import im;
        // The station is configured for the demo's services, not for m_service, so no reply needs
        // to be queued.
        QVERIFY(im.ready.open(true) && demo.configure(im.station().iniPath()));
        // Runs with the demo's own unit, key and day, as pass 1, and without a stop or a progress
        // callback, which are optional.
        QVERIFY2(importDay(*im.ready.dm, im.state, 101, "DEMO101", "2026-12-01", "2026-12-01 08:15:00",
                           "2026-12-01 17:40:00", 1),
                 qPrintable(im.state.syncLogText));
        // Checks parents and children alike, and a failure names the empty table. A table added to
        // kImportedTables therefore needs demo data as well.
        for (const QString &table : kImportedTables)
            QVERIFY2(im.count(table) > 0, qPrintable(table));
        QCOMPARE(im.station().scalar("SELECT FL_PARAMETRO_FILE FROM PARAMETRO_UNI WHERE OP_HAS_FILE = 1").toByteArray(),
                 bytes);
        const QString ana = im.station()
                                .scalar("SELECT DS_SENHA FROM USUARIO WHERE DS_EMAIL = 'ana.souza@demo.korv.com.br'")
                                .toString();
        // Shows that the demo user can log in with the demo password after the import, since only
        // a verifier is stored.
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Demo@2026"), ana));
    }
};

// Creates a QCoreApplication without a display, which applicationDirPath needs. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
