/*
 * Runs the export of one day's orders against a real station database and a scripted web service,
 * then checks three results: the request body, the rows written back and the log. Small helpers
 * build the SQL rows and the JSON expected for them, so a value changed in one has to change in
 * the other. A test opens an Exporting, inserts rows, queues the reply and then runs the export,
 * because the run waits for its answer. The outcome is read back as one compact text of local ids,
 * web ids and change marks. Most tests share one web service, whose recorded requests are cleared
 * before each test.
 */
#include "fixtures/HeldTransaction.h"
#include "fixtures/OtherProgram.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/SilentListener.h"

#include "engine/sync/LocalToWebExport.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/WebStepExecutor.h"
#include "web/StationIdentity.h"
#include "korvdb/StationOrders.h"
#include "text/DecimalText.h"
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"

#include <QProcess>
#include <QtTest>

#include <thread>

#include <nlohmann/json.hpp>

#include <clocale>
#include <optional>
#include <cstdlib>

namespace {

// Serves both to queue a reply and to pick out the recorded requests, so a request to another path
// would show up as a missing one.
const std::string kExport = "/ws/refreshaDia_L2W.php";
// Matches the dates written out in order(). An order belongs to the day by its DT_UPDATE, so
// moving this day alone would leave the tests without orders to send.
const QString kDay = QStringLiteral("2024-05-03");
// A successful reply with no PEDVEN member: the run succeeds and no row changes.
const QString kNoRows = QStringLiteral(R"([{"ID_ERRO":0,"DS_ERRO":""}])");

// An order of kDay as the order-entry software writes it (attended, marked as changed),
// then `set` applied to it ("OP_STATUS_ATEND = 1").
QStringList order(int id, const QString &set = {})
{
    // Several values are stored in a form that differs from what is sent: the fraction of the
    // second is dropped, '  Dinheiro ' loses its outer spaces and 12.5 becomes "12.50". Order 1
    // gets the ID_PEDVEN_LPK 101.
    QStringList sql = {
        QStringLiteral(
            "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, ID_CLIFOR, "
            "DS_FORMA_PAGTO_PREV, OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DS_OBSERVACOES, DT_ADD, "
            "DT_UPDATE, "
            "OP_CHANGED_L) VALUES (%1, 34, %2, 2, '2024-05-03 09:15:30.1234', 1001, '  Dinheiro ', 1, 12.5, 1, 2, "
            "'Sem cebola, não tocar a campainha', '2024-05-03 09:15:30', '2024-05-03 10:00:00', 1)")
            .arg(id)
            .arg(100 + id)};
    // The change goes in as a second statement, so it can override any column of the insert. It is
    // pasted as SQL, so text and date values need their own quotes.
    if (!set.isEmpty())
        sql << QStringLiteral("UPDATE PEDVEN SET %1 WHERE ID_PEDVEN_L = %2").arg(set).arg(id);
    return sql;
}

// The web id is SQL text, which is why its default is the word NULL and a real one is passed as
// "7012".
QStringList item(int id, int orderId, const QString &webId = QStringLiteral("NULL"))
{
    // The amounts agree with each other: 2 x 39.9 = 79.8, less 4.8 gives 75. Item 11 gets the
    // ID_PEDVEN_PRODSERV_LPK 511.
    return {QStringLiteral("INSERT INTO PEDVEN_PRODSERV (ID_PEDVEN_PRODSERV_L, ID_PEDVEN_L, ID_PEDVEN_PRODSERV_LPK, "
                           "ID_PEDVEN_PRODSERV_WPK, ID_PRODSERV, QT_VENDA, VL_UNITARIO, VL_TOTAL, VL_DESCONTO, "
                           "VL_TOTAL_FINAL) VALUES (%1, %2, %3, %4, 10, 2, 39.9, 79.8, 4.8, 75)")
                .arg(id)
                .arg(orderId)
                .arg(id + 500)
                .arg(webId)};
}

// Leaves the receipt's web id column out, so a new receipt shows as "21:-" in tables() until a
// reply fills it.
QStringList receipt(int id, int orderId)
{
    return {QStringLiteral("INSERT INTO PEDVEN_RECEBTO (ID_PEDVEN_RECEBTO_L, ID_PEDVEN_L, ID_PEDVEN_RECEBTO_LPK, "
                           "TP_TRANSACAO, ID_FORMAPAGTO, VL_PAGTO) VALUES (%1, %2, %3, 1, 3, 75.05)")
                .arg(id)
                .arg(orderId)
                .arg(id + 500)};
}

// The date is SQL text and brings its own quotes. One order may have several cancellations, as the
// full request case shows.
QStringList cancellation(int orderId, const QString &when = QStringLiteral("NULL"))
{
    return {QStringLiteral("INSERT INTO PEDVEN_CANCEL (ID_PEDVEN_L, DT_CANCELAMENTO, ID_USUARIO_UNIDADE, DS_MOTIVO) "
                           "VALUES (%1, %2, 3, 'Cliente desistiu')")
                .arg(orderId)
                .arg(when)};
}

// The unit id 12 and the key repeat what Exporting::run() passes. With an empty rest the PEDVEN
// member is left out altogether, which is the form expected both for pass 1 and for a pass 0 that
// finds no orders.
QString leading(int pass, const QString &rest = {})
{
    return QStringLiteral(R"({"ID_UNIDADE":12,"CD_KEY_UNIDADE":"UNIKEY","DT_MOV":"2024-05-03","NR_PASS":%1%2})")
        .arg(pass)
        .arg(rest.isEmpty() ? QString() : QStringLiteral(R"(,"PEDVEN":[)") + rest + QLatin1Char(']'));
}

// The order object of order(id) untouched, with `children` ("PRODSERVS", ...) at its end.
QString orderJson(int id, const QString &children = {})
{
    // The body is compared as text, so the order of the members and the lack of spaces matter
    // here. DT_FINALIZACAO is "" because order() leaves that column unset. The children text must
    // start with its own comma, since it follows DT_ADD directly.
    return QStringLiteral(R"({"ID_PEDVEN_L":%1,"ID_PEDVEN_WPK":0,"ID_UNIDADE_DATABASE":34,"ID_PEDVEN_LPK":%2,)"
                          R"("TP_FRETE":2,"DTHR_PEDVEN":"2024-05-03 09:15:30","DT_FINALIZACAO":"","ID_CLIFOR":1001,)"
                          R"("DS_FORMA_PAGTO_PREV":"Dinheiro","OP_TROCO":1,"VL_TROCO_PARA":"12.50","OP_STATUS":1,)"
                          R"("OP_STATUS_ATEND":2,"DS_OBSERVACOES":"Sem cebola, não tocar a campainha",)"
                          R"("DT_ADD":"2024-05-03 09:15:30"%3})")
        .arg(id)
        .arg(100 + id)
        .arg(children);
}

// Makes LC_NUMERIC and QLocale use a decimal comma for as long as it lives. The C locale
// comes from the system, or from one compiled for the test run when the system has none.
class CommaLocale
{
public:
    CommaLocale()
    {
        // Qt's number formatting follows QLocale, while printf and strtod follow LC_NUMERIC, so
        // both have to be switched to catch a decimal comma from either side.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // The locale is compiled only when the system refuses the name; the second setlocale call
        // then finds the compiled one.
        m_active =
            std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") || (compile() && std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"));
    }
    ~CommaLocale()
    {
        // Both settings are global to the process, so without this step later tests would run with
        // a comma. It goes back to the fixed "C" values and not to saved ones, so two objects
        // alive at once would disturb each other.
        std::setlocale(LC_NUMERIC, "C");
        QLocale::setDefault(QLocale::c());
    }
    // True when printf itself writes 12,50.
    bool active() const
    {
        // Formats a real number instead of relying on setlocale alone: a locale can be accepted by
        // name and still write "12.50".
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", 12.5);
        return m_active && QByteArray(text) == "12,50";
    }

private:
    // Builds a numeric locale in a temporary folder and points the C library to it. It returns
    // false when the files cannot be made, and the comma tests are then skipped.
    static bool compile()
    {
        // Static, so the folder outlives each CommaLocale: LOCPATH goes on pointing into it and
        // later objects load the locale from there.
        static QTemporaryDir folder;
        // Remembers a success so that the locale is compiled once. After a failure the next call
        // tries again.
        static bool made = false;
        if (!made && folder.isValid()) {
            QFile source(folder.filePath(QStringLiteral("comma.src")));
            if (!source.open(QIODevice::WriteOnly))
                return false;
            // Copies the numeric rules from the system's pt_BR source, so this works only where
            // the locale sources are installed.
            source.write("LC_NUMERIC\ncopy \"pt_BR\"\nEND LC_NUMERIC\n");
            source.close();
            // localedef warns about the categories left out and exits 1: the numeric one is written.
            QProcess localedef;
            localedef.setStandardOutputFile(QProcess::nullDevice());
            localedef.setStandardErrorFile(QProcess::nullDevice());
            localedef.start(QStringLiteral("localedef"),
                            {QStringLiteral("-c"), QStringLiteral("-i"), source.fileName(), QStringLiteral("-f"),
                             QStringLiteral("UTF-8"), folder.filePath(QStringLiteral("pt_BR.UTF-8"))});
            // Waits up to two minutes. The result is not used, because the exit code says nothing
            // useful here; the file looked for next decides.
            localedef.waitForFinished(120000);
            made = QFile::exists(folder.filePath(QStringLiteral("pt_BR.UTF-8/LC_NUMERIC")));
            // Has to be set before the constructor's second setlocale call, which searches this
            // folder for "pt_BR.UTF-8".
            if (made)
                qputenv("LOCPATH", folder.path().toLocal8Bit());
        }
        return made;
    }

    bool m_active = false;
};

} // namespace

// The web service is started once and shared, while the database and the run state are made anew
// in each test through Exporting. Tests that need their own way of answering start a second
// service of their own.
class TestExport : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // One station with its run state. Call open() first, then exec() for the rows, and queue a
    // reply before run(). The state lives as long as the object, so an error left by one run also
    // stops the next one.
    struct Exporting
    {
        ReadyStation ready;
        SyncRunState state;

        // The station has to be open before the service is configured, because the service is
        // entered in that station's ini file.
        bool open(LocalWebService &service) { return ready.open(true) && service.configure(ready.station.iniPath()); }
        // Schema changes one by one, then the rows in one block on one attachment.
        bool exec(const QStringList &statements)
        {
            // An ALTER cannot stand inside an EXECUTE BLOCK, so it runs at once while the other
            // statements are gathered. The ALTERs therefore come before all the rows, wherever
            // they stand in the list: twoOrders() + change first drops the NOT NULL and then
            // inserts the orders.
            QString block;
            for (const QString &sql : statements) {
                if (sql.startsWith(QStringLiteral("ALTER"))) {
                    if (!ready.station.exec(sql))
                        return false;
                } else {
                    // The semicolon is added here, so the statements passed in must not end with
                    // one.
                    block += sql + QStringLiteral(";\n");
                }
            }
            // A list with nothing but ALTERs leaves no block to run and counts as success. Inside
            // the block a failing statement undoes the ones before it, so a test does not start
            // with half its rows.
            return block.isEmpty() || ready.station.exec(QStringLiteral("EXECUTE BLOCK AS BEGIN\n") + block + "END");
        }
        // The unit id and key must stay equal to those in leading(), or each body comparison
        // fails. Gives false for any failed export; the reason is then in the state's log.
        bool run(int pass, const QString &day = kDay)
        {
            return exportDay(*ready.dm, state, 12, QStringLiteral("UNIKEY"), day, pass).ok();
        }
        // Log lines are separated by a carriage return, and section -1 takes what follows the last
        // one. A log with no separator comes back whole.
        QString lastLogLine() const { return state.syncLogText.section(QLatin1Char('\r'), -1); }
        // "id:web id:mark" of every row of a table, "-" for no web id, in local id order.
        static QString rowsOf(const QString &table, const QString &localId, const QString &webId, bool mark = false)
        {
            // Builds an SQL expression and not a whole query, so that tables() can join three of
            // them. An order 1 with web id 50001 and a cleared mark gives "1:50001:0". The inner
            // COALESCE writes "-" for a missing web id; the outer one turns the NULL that LIST
            // gives for an empty table into '', since one NULL would blank the whole joined text.
            return QStringLiteral("COALESCE((SELECT LIST(R, ' ') FROM (SELECT %1 || ':' || "
                                  "COALESCE(CAST(%2 AS VARCHAR(12)), '-') %3 AS R FROM %4 ORDER BY %1)), '')")
                .arg(localId, webId, mark ? QStringLiteral("|| ':' || OP_CHANGED_L") : QString(), table);
        }
        QString rows(const QString &table, const QString &localId, const QString &webId, bool mark = false) const
        {
            // RDB$DATABASE holds exactly one row, so the expression is evaluated once.
            return ready.station.scalar("SELECT " + rowsOf(table, localId, webId, mark) + " FROM RDB$DATABASE")
                .toString();
        }
        // The orders, items and receipts in one text.
        QString tables() const
        {
            // Reads the three tables in a single statement, so one comparison also shows rows that
            // changed and should not have.
            return ready.station
                .scalar("SELECT " + rowsOf("PEDVEN", "ID_PEDVEN_L", "ID_PEDVEN_WPK", true) + " || ' | ' || "
                        + rowsOf("PEDVEN_PRODSERV", "ID_PEDVEN_PRODSERV_L", "ID_PEDVEN_PRODSERV_WPK") + " || ' | ' || "
                        + rowsOf("PEDVEN_RECEBTO", "ID_PEDVEN_RECEBTO_L", "ID_PEDVEN_RECEBTO_WPK")
                        + " FROM RDB$DATABASE")
                .toString();
        }
    };

    // Two orders with items and receipts; item 12 keeps a web id from an earlier exchange.
    static QStringList twoOrders()
    {
        // Item 12 starts with web id 7012, which shows whether a reply that does not mention an
        // item leaves its web id alone.
        return order(1) + item(11, 1) + item(12, 1, "7012") + receipt(21, 1) + order(2) + item(13, 2) + receipt(22, 2);
    }
    // What tables() gives right after twoOrders(). It has to follow any change made there, since
    // the failure tests compare with it to show that nothing was written.
    static QString untouched() { return QStringLiteral("1:-:1 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-"); }

private slots:
    // The engine is prepared before any station is opened, and the service is running before a
    // test asks for its address.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
    }
    // Qt calls this before each data row too, so a count of one request means one request from
    // that row alone.
    void init() { m_service.clearRequests(); }

    void decimalTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("comma");
        // Each value is tried with a decimal point and with a decimal comma as the locale's sign.
        // The expected text is the same, since the web service is sent points.
        for (const bool comma : {false, true}) {
            const char *where = comma ? " (comma locale)" : "";
            QTest::addRow("amount%s", where) << 12.5 << 2 << "12.50" << comma;
            QTest::addRow("quantity%s", where) << 2.0 << 3 << "2.000" << comma;
            QTest::addRow("thousands%s", where) << 1234567.8 << 2 << "1234567.80" << comma;
            // The double nearest to 2.675 lies slightly below it, so printf with two decimals
            // would give 2.67. The expected 2.68 asks for rounding of the decimal number as a
            // person reads it.
            QTest::addRow("half below its double%s", where) << 2.675 << 2 << "2.68" << comma;
            // Rounding up runs through all the nines and adds a digit before the point.
            QTest::addRow("carry%s", where) << 999.995 << 2 << "1000.00" << comma;
            QTest::addRow("sum error%s", where) << 0.1 + 0.2 << 2 << "0.30" << comma;
            QTest::addRow("negative%s", where) << -4.8 << 2 << "-4.80" << comma;
            // A value that rounds to zero must lose its minus sign: "0.00" and not "-0.00".
            QTest::addRow("negative to zero%s", where) << -0.004 << 2 << "0.00" << comma;
            QTest::addRow("fraction%s", where) << 0.5 << 2 << "0.50" << comma;
        }
    }
    void decimalTexts()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QFETCH(bool, comma);
        // An optional keeps the switch alive until the function ends. The test macros leave by
        // return, so the point locale comes back after a skip or a failed check as well.
        std::optional<CommaLocale> locale;
        if (comma) {
            locale.emplace();
            // Without a real comma locale the row would pass with nothing tested, so it is
            // reported as skipped.
            if (!locale->active())
                QSKIP("no pt_BR numeric locale can be made on this machine (localedef)");
        }
        const Result<QString> written = decimalText(value, decimals);
        QVERIFY2(written, qPrintable(written.failure().reason));
        QCOMPARE(*written, text);
    }

    void requestBody_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("pass");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<QString>("body");

        // The body for an order with all its kinds of children. Items come in ascending local id,
        // and the cancellation without a date stands before the dated one.
        const QString full =
            QStringLiteral(R"({"ID_PEDVEN_L":1,"ID_PEDVEN_WPK":0,"ID_UNIDADE_DATABASE":34,"ID_PEDVEN_LPK":101,)"
                           R"("TP_FRETE":2,"DTHR_PEDVEN":"2024-05-03 09:15:30","DT_FINALIZACAO":"2024-05-03 10:20:00",)"
                           R"("ID_CLIFOR":1001,"DS_FORMA_PAGTO_PREV":"Dinheiro","OP_TROCO":1,"VL_TROCO_PARA":"12.50",)"
                           R"("OP_STATUS":1,"OP_STATUS_ATEND":3,"DS_OBSERVACOES":"Sem cebola, não tocar a campainha",)"
                           R"("DT_ADD":"2024-05-03 09:15:30","PRODSERVS":[)"
                           R"({"ID_PEDVEN_PRODSERV_L":11,"ID_PEDVEN_PRODSERV_LPK":511,"ID_PEDVEN_PRODSERV_WPK":0,)"
                           R"("ID_PRODSERV":10,"QT_VENDA":"2.000","VL_UNITARIO":"39.90","VL_TOTAL":"79.80",)"
                           R"("VL_DESCONTO":"4.80","VL_TOTAL_FINAL":"75.00"},)"
                           R"({"ID_PEDVEN_PRODSERV_L":12,"ID_PEDVEN_PRODSERV_LPK":512,"ID_PEDVEN_PRODSERV_WPK":7012,)"
                           R"("ID_PRODSERV":10,"QT_VENDA":"2.000","VL_UNITARIO":"39.90","VL_TOTAL":"79.80",)"
                           R"("VL_DESCONTO":"4.80","VL_TOTAL_FINAL":"75.00"}],)"
                           R"("RECEBTOS":[{"ID_PEDVEN_RECEBTO_L":21,"ID_PEDVEN_RECEBTO_LPK":521,)"
                           R"("ID_PEDVEN_RECEBTO_WPK":0,"TP_TRANSACAO":1,"ID_FORMAPAGTO":3,"VL_PAGTO":"75.05"}],)"
                           R"("CANCEL":[{"DT_CANCELAMENTO":"","ID_USUARIO_UNIDADE":3,"DS_MOTIVO":"Cliente desistiu"},)"
                           R"({"DT_CANCELAMENTO":"2024-05-03 10:21:00","ID_USUARIO_UNIDADE":3,)"
                           R"("DS_MOTIVO":"Cliente desistiu"}]})");
        // Item 12 is inserted before item 11, and the dated cancellation before the undated one,
        // so sending the rows in the order of insertion would fail the comparison. The half second
        // in 10:21:00.5 must be cut off.
        const QStringList fullSetup = order(1, "OP_STATUS_ATEND = 3, DT_FINALIZACAO = '2024-05-03 10:20:00'")
                                      + item(12, 1, "7012") + item(11, 1) + receipt(21, 1)
                                      + cancellation(1, "'2024-05-03 10:21:00.5'") + cancellation(1);

        // Order 1 is marked and attended, so it would go out in pass 0. Its absence here comes
        // from the pass number.
        QTest::newRow("pass 1: the leading members only") << order(1) + item(11, 1) << 1 << false << leading(1);
        // Each order misses one condition: not marked, updated at midnight of the next day,
        // updated one second before the day, status 1, status 0. The day thus runs from 00:00:00
        // up to but not including the next midnight.
        QTest::newRow("pass 0, nothing qualifies")
            << order(1, "OP_CHANGED_L = 0") + order(2, "DT_UPDATE = '2024-05-04 00:00:00'")
                   + order(3, "DT_UPDATE = '2024-05-02 23:59:59'") + order(4, "OP_STATUS_ATEND = 1")
                   + order(5, "OP_STATUS_ATEND = 0")
            << 0 << false << leading(0);
        // Inserted as 7, 1, 4 and expected as 4, 7: order 1 is held back by its status and the
        // rest are sorted.
        QTest::newRow("status 1 never sent, ascending local id")
            << order(7, "OP_STATUS_ATEND = 3") + order(1, "OP_STATUS_ATEND = 1") + order(4) << 0 << false
            << leading(0,
                       orderJson(4) + "," + orderJson(7).replace(R"("OP_STATUS_ATEND":2)", R"("OP_STATUS_ATEND":3)"));
        QTest::newRow("items, receipts, cancellations") << fullSetup << 0 << false << leading(0, full);
        // The same body under a comma locale, where an amount written with the locale's sign would
        // come out as "12,50".
        QTest::newRow("items, receipts, cancellations (comma locale)") << fullSetup << 0 << true << leading(0, full);
        // An order without receipts or cancellations has no such members at all, rather than empty
        // lists.
        QTest::newRow("no receipts: no RECEBTOS")
            << order(1) + item(11, 1) << 0 << false
            << leading(0, orderJson(1, R"(,"PRODSERVS":[{"ID_PEDVEN_PRODSERV_L":11,"ID_PEDVEN_PRODSERV_LPK":511,)"
                                       R"("ID_PEDVEN_PRODSERV_WPK":0,"ID_PRODSERV":10,"QT_VENDA":"2.000",)"
                                       R"("VL_UNITARIO":"39.90","VL_TOTAL":"79.80","VL_DESCONTO":"4.80",)"
                                       R"("VL_TOTAL_FINAL":"75.00"}])"));
        // Also shows that an order that already has a web id is sent with it, as a number, while a
        // missing one goes as 0.
        QTest::newRow("NULL texts go as empty ones")
            << order(1, "DS_OBSERVACOES = NULL, DS_FORMA_PAGTO_PREV = NULL, ID_PEDVEN_WPK = 50001") << 0 << true
            << leading(0, orderJson(1)
                              .replace(R"("Sem cebola, não tocar a campainha")", R"("")")
                              .replace(R"("Dinheiro")", R"("")")
                              .replace(R"("ID_PEDVEN_WPK":0)", R"("ID_PEDVEN_WPK":50001)"));
        // A tab, spaces and a line end around the observations are removed, while the spaces
        // around DS_MOTIVO are kept. The two texts follow different rules, so a shared trim would
        // break one of them.
        QTest::newRow("observations trimmed, a cancellation's reason as stored")
            << order(1, "DS_OBSERVACOES = ASCII_CHAR(9) || ' Sem cebola ' || ASCII_CHAR(13) || ASCII_CHAR(10)")
                   + cancellation(1)
                   + QStringList{"UPDATE PEDVEN_CANCEL SET DS_MOTIVO = '  Cliente desistiu ' WHERE ID_PEDVEN_L = 1"}
            << 0 << false
            << leading(0, orderJson(1, R"(,"CANCEL":[{"DT_CANCELAMENTO":"","ID_USUARIO_UNIDADE":3,)"
                                       R"("DS_MOTIVO":"  Cliente desistiu "}])")
                              .replace(R"("Sem cebola, não tocar a campainha")", R"("Sem cebola")"));
    }
    void requestBody()
    {
        QFETCH(QStringList, setup);
        QFETCH(int, pass);
        QFETCH(bool, comma);
        QFETCH(QString, body);
        std::optional<CommaLocale> locale;
        if (comma) {
            locale.emplace();
            if (!locale->active())
                QSKIP("no pt_BR numeric locale can be made on this machine (localedef)");
        }
        // Made after the locale switch, so that opening the station, reading the amounts and
        // writing the body all happen under the comma.
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.exec(setup));
        m_service.enqueue(kExport, {kNoRows.toStdString()});

        QVERIFY2(e.run(pass), qPrintable(e.state.syncLogText));
        // A successful export adds nothing to the log and closes its database connection.
        QVERIFY(e.state.syncLogText.isEmpty());
        QVERIFY(!e.ready.dm->connected());
        const auto requests = m_service.requests(kExport);
        QCOMPARE(requests.size(), size_t(1));
        // Compared as text, not as parsed JSON, so member order, spacing and the quotes around
        // amounts are all part of the check.
        QCOMPARE(QString::fromStdString(requests[0].body), body);
        // The body is JSON although the header names a form type.
        QCOMPARE(QString::fromStdString(requests[0].header("Content-Type")),
                 QStringLiteral("application/x-www-form-urlencoded"));
    }

    void writeBack_data()
    {
        QTest::addColumn<int>("pass");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("tables");

        // Wraps the entries in a successful reply. They are read as Latin-1, so keep them to plain
        // ASCII.
        const auto pedven = [](const char *entries) {
            return QStringLiteral(R"([{"ID_ERRO":0,"DS_ERRO":"","PEDVEN":%1}])").arg(QLatin1String(entries));
        };
        // An order entry is [local id, web id, sub-entries] and a sub-entry is [kind, local id,
        // unused, web id]. The third position holds 0, "x" and null here and none of them matters:
        // ["PS",13,null,70013] gives "13:70013". Item 12 has its old 7012 replaced by 70012.
        QTest::newRow("orders, items and receipts")
            << 0
            << pedven(R"([[1,50001,[["PS",11,0,70011],["PS",12,0,70012],["RC",21,0,90021]]],)"
                      R"([2,50002,[["RC",22,"x",90022],["PS",13,null,70013]]]])")
            << "1:50001:0 2:50002:0 | 11:70011 12:70012 13:70013 | 21:90021 22:90022";
        // The list of sub-entries may be missing. Order 1 still gets its web id and loses its
        // mark, and its items stay as they were.
        QTest::newRow("two elements: the order only")
            << 0 << pedven("[[1,50001]]") << "1:50001:0 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-";
        // Kinds are compared exactly: "rc" is not "RC", and a number as kind is passed over. Item
        // 11 therefore gets 70011 from the "PS" entry and not 99999, and receipt 21 stays without
        // a web id.
        QTest::newRow("unknown kinds ignored")
            << 0
            << pedven(R"([[1,50001,[["XX",11,0,99999],["PS",11,0,70011],["CANC",21,0,1],[7,21,0,2],["rc",21,0,3]]]])")
            << "1:50001:0 2:-:1 | 11:70011 12:7012 13:- | 21:- 22:-";
        // The order is written from its first two positions, but a fourth element keeps its list
        // from being read, so item 13 stays without a web id.
        QTest::newRow("four elements: no sub-entries read") << 0 << pedven(R"([[2,50002,[["PS",13,0,70013]],"mais"]])")
                                                            << "1:-:1 2:50002:0 | 11:- 12:7012 13:- | 21:- 22:-";
        QTest::newRow("empty sub-entry list")
            << 0 << pedven(R"([[1,50001,[]]])") << "1:50001:0 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-";
        // Pass 1 sends no orders, yet entries in its reply are applied in the same way as in pass
        // 0.
        QTest::newRow("pass 1 writes back what it gets") << 1 << pedven(R"([[2,50002,[["RC",22,0,90022]]]])")
                                                         << "1:-:1 2:50002:0 | 11:- 12:7012 13:- | 21:- 22:90022";
        QTest::newRow("no PEDVEN") << 0 << kNoRows << untouched();
        QTest::newRow("an empty PEDVEN") << 0 << pedven("[]") << untouched();
        // Order 2 is named only in the second object and stays marked.
        QTest::newRow("reply array with two objects: the first counts")
            << 0 << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001]]},{"ID_ERRO":0,"PEDVEN":[[2,50002]]}])"
            << "1:50001:0 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-";
    }
    void writeBack()
    {
        QFETCH(int, pass);
        QFETCH(QString, reply);
        QFETCH(QString, tables);
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.exec(twoOrders()));
        m_service.enqueue(kExport, {reply.toStdString()});

        QVERIFY2(e.run(pass), qPrintable(e.state.syncLogText));
        QVERIFY(!e.state.syncError);
        QVERIFY(e.state.syncLogText.isEmpty());
        QVERIFY(!e.ready.dm->connected());
        QCOMPARE(e.tables(), tables);
        const auto requests = m_service.requests(kExport);
        QCOMPARE(requests.size(), size_t(1));
        // Ties the pass to the body: orders go out in pass 0 and are absent in pass 1.
        QCOMPARE(nlohmann::json::parse(requests[0].body).contains("PEDVEN"), pass == 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("logLine"); // ending in "*": its start
        QTest::addColumn<QString>("tables");

        // Carries a well-formed entry for order 1, which shows that an ID_ERRO other than 0 keeps
        // everything from being written. The service's own message is not expected in the log
        // line.
        const QString refused = QStringLiteral(R"([{"ID_ERRO":3,"DS_ERRO":"Unidade bloqueada","PEDVEN":[[1,50001]]}])");
        // The state when the first entry was good and a later one failed: order 1 is written and
        // order 2 still marked.
        const QString first = QStringLiteral("1:50001:0 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-");
        QTest::newRow("empty reply") << ""
                                     << "ERRO API WEB" << untouched();
        QTest::newRow("blank reply") << " \r\n\t "
                                     << "ERRO API WEB" << untouched();
        QTest::newRow("refusal") << refused << "ERRO API WEB" << untouched();
        // The unreadable answer names the step, its day, the address and why.
        const QString notJson =
            QStringLiteral("ERRO API WEB (parse json) - exportação do dia 2024-05-03, {ws}refreshaDia_L2W.php: ");
        QTest::newRow("HTML page") << "<html>502 Bad Gateway</html>"
                                   << notJson + "o texto recebido não é JSON válido (byte 1)" << untouched();
        // The text has 33 bytes, so the error is placed at byte 34, where the missing part should
        // begin.
        QTest::newRow("cut off") << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001])"
                                 << notJson + "o texto recebido não é JSON válido (byte 34)" << untouched();
        QTest::newRow("bare object") << R"({"ID_ERRO":0,"PEDVEN":[[1,50001]]})"
                                     << "ERRO [2024-05-03]: *" << untouched();
        QTest::newRow("no ID_ERRO") << R"([{"PEDVEN":[[1,50001]]}])"
                                    << "ERRO [2024-05-03]: *" << untouched();
        QTest::newRow("PEDVEN not a list")
            << R"([{"ID_ERRO":0,"PEDVEN":"1,50001"}])"
            << R"(ERRO [2024-05-03]: resposta, PEDVEN: deveria ser uma lista e é "1,50001")" << untouched();
        QTest::newRow("entry not a list")
            << R"([{"ID_ERRO":0,"PEDVEN":[7]}])"
            << "ERRO [2024-05-03]: resposta, PEDVEN[0]: deveria ser uma lista e é 7" << untouched();
        // The message names the order as soon as its local id could be read; positions are counted
        // from 0.
        QTest::newRow("position 1 missing")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1]]}])"
            << "ERRO [2024-05-03]: resposta, PEDVEN[0] (pedido 1): falta a posição 1" << untouched();
        // Entries are applied one after another, so order 1 is already stored when the text
        // "50002" stops the run.
        QTest::newRow("a text where an id is read")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001],[2,"50002"]]}])"
            << R"(ERRO [2024-05-03]: resposta, PEDVEN[1] (pedido 2): a posição 1 deveria ser um id inteiro e é "50002")"
            << first;
        // With 1.5 as local id there is no order to name, so the message has just the index of the
        // entry.
        QTest::newRow("a local id that is no id")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1.5,50001]]}])"
            << "ERRO [2024-05-03]: resposta, PEDVEN[0]: a posição 0 deveria ser um id inteiro e é 1.5" << untouched();
        // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, a wrong id that looks
        // valid. It has to be refused instead.
        QTest::newRow("id beyond 32 bits")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1,4294967297]]}])"
            << "ERRO [2024-05-03]: resposta, PEDVEN[0] (pedido 1): a posição 1 deveria ser um id inteiro e é 4294967297"
            << untouched();
        // An order is written back whole or not at all: a bad sub-entry leaves its order marked.
        QTest::newRow("sub-entries not a list")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001,{"PS":11}]]}])"
            << R"(ERRO [2024-05-03]: resposta, PEDVEN[0] (pedido 1): a posição 2 deveria ser uma lista e é {"PS":11})"
            << untouched();
        // The first sub-entry is good, yet item 11 and order 1 stay untouched because the second
        // one lacks its position 3.
        QTest::newRow("sub-entry without web id")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001,[["PS",11,0,70011],["RC",21,0]]]]}])"
            << "ERRO [2024-05-03]: resposta, PEDVEN[0] (pedido 1), subentrada 1: falta a posição 3" << untouched();
        QTest::newRow("sub-entry not a list")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001,["PS"]]]}])"
            << R"(ERRO [2024-05-03]: resposta, PEDVEN[0] (pedido 1), subentrada 0: deveria ser uma lista e é "PS")"
            << untouched();
        // In order 2 the receipt comes before the broken item and is not kept either, while order
        // 1 with its item 11 stays stored.
        QTest::newRow("second order bad: the first stays written")
            << R"([{"ID_ERRO":0,"PEDVEN":[[1,50001,[["PS",11,0,70011]]],[2,50002,[["RC",22,0,90022],["PS",13]]]]}])"
            << "ERRO [2024-05-03]: resposta, PEDVEN[1] (pedido 2), subentrada 1: falta a posição 3"
            << "1:50001:0 2:-:1 | 11:70011 12:7012 13:- | 21:- 22:-";
    }
    void failures()
    {
        QFETCH(QString, reply);
        QFETCH(QString, logLine);
        QFETCH(QString, tables);
        Exporting e;
        QVERIFY(e.open(m_service));
        // The service's address is known only while the test runs, so the expected lines carry a
        // placeholder for it.
        logLine.replace(QStringLiteral("{ws}"), m_service.baseAddress());
        QVERIFY(e.exec(twoOrders()));
        // The log starts with one line, so exactly one separator afterwards shows that the failure
        // added a single line and kept the earlier text.
        e.state.syncLogText = QStringLiteral("14/12/2026 08:00:00 - Recepção");
        m_service.enqueue(kExport, {reply.toStdString()});

        QVERIFY(!e.run(0));
        QVERIFY(e.state.syncError);
        QCOMPARE(e.state.syncLogText.count(QLatin1Char('\r')), 1);
        // For an open-ended line the start must match and something must follow it. "ERRO
        // [2024-05-03]: *" has 20 characters, so a log line of at least 21 is needed, which rules
        // out a message with no reason.
        if (logLine.endsWith(QLatin1Char('*')))
            QVERIFY2(e.lastLogLine().startsWith(logLine.chopped(1)) && e.lastLogLine().size() > logLine.size(),
                     qPrintable(e.lastLogLine()));
        else
            QCOMPARE(e.lastLogLine(), logLine);
        QVERIFY(!e.ready.dm->connected());
        QCOMPARE(e.tables(), tables);
        // A bad reply does not make the export send the orders again within the same run.
        QCOMPARE(m_service.requests(kExport).size(), size_t(1));
    }

    // A stop asked for while the web holds the orders' reply waits for it: the orders the web
    // took get their web ids. A service that stays silent is left after the stall limit, and
    // the log says so.
    void waitingForTheReply()
    {
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.exec(twoOrders()));
        // The reply takes 1500 ms and the stop comes after 300 ms, so the stop falls inside the
        // wait. Bringing the two times close together would make the test depend on the machine's
        // speed.
        ScriptedReply slow{R"([{"ID_ERRO":0,"PEDVEN":[[1,50001]]}])"};
        slow.delayMs = 1500;
        m_service.enqueue(kExport, slow);
        RunStop stop;
        const auto steps = makeWebStepExecutor(*e.ready.dm, e.state, &stop);
        StationIdentity identity;
        identity.ID_UNIDADE = 12;
        identity.CD_KEY_UNIDADE = QStringLiteral("UNIKEY");
        SyncStep day;
        day.DT_MOVIMENTO = kDay;
        day.OP_SENTIDO = 2;
        // The thread uses the stop object by reference, so it has to end before that object does.
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request(RunStop::Reason::User);
        });
        const Result<bool> done = steps->exportStep(identity, day);
        // Joined before the first check: a failed check returns from the function, and destroying
        // a thread that is still joinable ends the program.
        stopper.join();
        // Two levels are checked: the step could be carried out at all, and it reported success.
        QVERIFY2(done, qPrintable(done.failure().reason));
        QVERIFY2(*done, qPrintable(e.state.syncLogText));
        QCOMPARE(e.tables(), QStringLiteral("1:50001:0 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-"));

        // The same station is now pointed at a listener that does not reply. The limit of 2
        // seconds is the number expected in the log line, so change both together.
        SilentListener silent;
        QVERIFY(e.ready.ini().writeString("Installation", "WebBaseAddress",
                                          QStringLiteral("https://127.0.0.1:%1/ws/").arg(silent.port())));
        QVERIFY(e.ready.ini().writeString("Installation", "WebStallSeconds", "2"));
        QVERIFY(!e.run(0));
        QCOMPARE(e.lastLogLine(), QStringLiteral("ERRO API WEB - sem resposta do serviço web em 2 s"));
        // The silent second run changes nothing: order 1 keeps what the first run wrote and order
        // 2 stays marked for a later one.
        QCOMPARE(e.tables(), QStringLiteral("1:50001:0 2:-:1 | 11:- 12:7012 13:- | 21:- 22:-"));
    }

    void noReplyAtAll()
    {
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.exec(twoOrders()));
        // The queued body would be a success if it arrived, but the run has to fail and leave the
        // orders marked, so that they are sent again. The port differs from run to run, so only
        // the start of the message is compared.
        m_service.enqueue(kExport, {kNoRows.toStdString(), 200, 0, true});
        QVERIFY(!e.run(0));
        QVERIFY2(e.lastLogLine().startsWith(QStringLiteral("ERRO API WEB - a conexão com o serviço web 127.0.0.1:")),
                 qPrintable(e.lastLogLine()));
        QVERIFY(!e.ready.dm->connected());
        QCOMPARE(e.tables(), untouched());
    }

    void unreadableOrdersStopTheStep_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("logLine");
        // The column refuses NULL, so the constraint is dropped first. Order 1 is good in each of
        // these cases, yet nothing is sent: one unreadable order stops the whole day.
        QTest::newRow("NULL ID_CLIFOR") << QStringList{"ALTER TABLE PEDVEN ALTER COLUMN ID_CLIFOR DROP NOT NULL",
                                                       "UPDATE PEDVEN SET ID_CLIFOR = NULL WHERE ID_PEDVEN_L = 2"}
                                        << "ERRO [2024-05-03]: pedido 2: ID_CLIFOR sem valor (NULL)";
        QTest::newRow("NULL order time") << QStringList{"ALTER TABLE PEDVEN ALTER COLUMN DTHR_PEDVEN DROP NOT NULL",
                                                        "UPDATE PEDVEN SET DTHR_PEDVEN = NULL WHERE ID_PEDVEN_L = 2"}
                                         << "ERRO [2024-05-03]: pedido 2: DTHR_PEDVEN sem valor (NULL)";
        // An unreadable child is reported with its own id and its order's id.
        QTest::newRow("NULL item total")
            << QStringList{"ALTER TABLE PEDVEN_PRODSERV ALTER COLUMN VL_TOTAL DROP NOT NULL",
                           "UPDATE PEDVEN_PRODSERV SET VL_TOTAL = NULL WHERE ID_PEDVEN_PRODSERV_L = 13"}
            << "ERRO [2024-05-03]: item 13 do pedido 2: VL_TOTAL sem valor (NULL)";
        QTest::newRow("NULL cancellation reason")
            << QStringList{"ALTER TABLE PEDVEN_CANCEL ALTER COLUMN DS_MOTIVO DROP NOT NULL",
                           "INSERT INTO PEDVEN_CANCEL (ID_PEDVEN_L, ID_USUARIO_UNIDADE) VALUES (2, 3)"}
            << "ERRO [2024-05-03]: cancelamento do pedido 2: DS_MOTIVO sem valor (NULL)";
        // The rows are fine here and the day itself is at fault. The update writes the value the
        // orders already have, because each case needs a statement.
        QTest::newRow("day not in year-month-day form")
            << QStringList{"UPDATE PEDVEN SET DT_UPDATE = '2024-05-03 10:00:00'"} // nothing changes
            << "ERRO [03/05/2024]: \"03/05/2024\" não é uma data válida";
    }
    void unreadableOrdersStopTheStep()
    {
        QFETCH(QStringList, change);
        QFETCH(QString, logLine);
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.exec(twoOrders() + change));

        // The day to export is taken from the expected log line: the last case passes it in
        // day/month/year form, the others use kDay.
        QVERIFY(!e.run(0, logLine.contains("03/05/2024") ? QStringLiteral("03/05/2024") : kDay));
        QVERIFY(e.state.syncError);
        QCOMPARE(e.lastLogLine(), logLine);
        QVERIFY(!e.ready.dm->connected());
        // The orders are read completely before anything is sent, so the web service has not seen
        // part of a day that failed.
        QVERIFY(m_service.requests(kExport).empty());
        QCOMPARE(e.tables(), untouched());
    }

    // A busy day: the body is far above the 8 KiB that form-typed bodies often get.
    void manyOrdersGoOutWhole()
    {
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.ready.station.exec(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 60) DO BEGIN "
            "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, "
            "ID_CLIFOR, OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, OP_CHANGED_L) "
            "VALUES (:I, 34, :I, 0, '2024-05-03 08:00:00', 1, 0, 0, 1, 2, '2024-05-03 08:00:00', "
            "'2024-05-03 23:59:59', 1); "
            "INSERT INTO PEDVEN_PRODSERV (ID_PEDVEN_PRODSERV_L, ID_PEDVEN_L, ID_PEDVEN_PRODSERV_LPK, "
            "ID_PRODSERV, QT_VENDA, VL_UNITARIO, VL_TOTAL, VL_DESCONTO, VL_TOTAL_FINAL) "
            "VALUES (:I * 10, :I, 1, 10, 1, 1, 1, 0, 1); I = I + 1; END END"));
        // Answers order 1 with 50001 and its item 10 with 70010. The library turns a list of pairs
        // that start with a text into an object; the sub-entry has four elements, so it stays a
        // list.
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (int i = 1; i <= 60; ++i)
            entries.push_back({i, 50000 + i, {{"PS", i * 10, 0, 70000 + i * 10}}});
        m_service.enqueue(kExport, {nlohmann::ordered_json::array({{{"ID_ERRO", 0}, {"PEDVEN", entries}}}).dump()});

        QVERIFY2(e.run(0), qPrintable(e.state.syncLogText));
        const auto requests = m_service.requests(kExport);
        QCOMPARE(requests.size(), size_t(1));
        // More than 16384 bytes, twice the usual limit, so a body cut at 8 KiB would be noticed.
        QVERIFY(requests[0].body.size() > 16 * 1024);
        const nlohmann::json sent = nlohmann::json::parse(requests[0].body);
        QCOMPARE(sent["PEDVEN"].size(), size_t(60));
        // Index 59 is order 60, whose item is 60 * 10 = 600: the last order arrived with its
        // child.
        QCOMPARE(sent["PEDVEN"][59]["PRODSERVS"][0]["ID_PEDVEN_PRODSERV_L"].get<int>(), 600);
        // The web ids are checked by their rule instead of one by one: each order's is its own id
        // plus 50000, and its mark is cleared.
        QCOMPARE(e.ready.station
                     .scalar("SELECT COUNT(*) FROM PEDVEN WHERE OP_CHANGED_L = 0 AND "
                             "ID_PEDVEN_WPK = 50000 + ID_PEDVEN_L")
                     .toInt(),
                 60);
        QCOMPARE(e.ready.station
                     .scalar("SELECT COUNT(*) FROM PEDVEN_PRODSERV WHERE "
                             "ID_PEDVEN_PRODSERV_WPK = 70000 + ID_PEDVEN_PRODSERV_L")
                     .toInt(),
                 60);
    }

    // The order-entry software changes an order while the web holds the export's reply: the
    // order gets its web ids but keeps its mark, and the next run sends the new content.
    void orderChangedDuringTheExportIsSentAgain()
    {
        Exporting e;
        LocalWebService web;
        int answered = 0;
        bool changed = false;
        // The handler works on the test's own variables by reference. It reads the database path
        // when a request arrives, which is after the station has been opened.
        web.setFallback([&](const ReceivedRequest &request) -> ScriptedReply {
            if (request.path != kExport)
                return {R"([{"ID_ERRO":9,"DS_ERRO":"nada combinado"}])"};
            // The change is made between the receipt of the body and the sending of the reply, so
            // the export has already sent the old amount when the row changes.
            if (answered++ == 0) {
                changed = OtherProgram::run(e.ready.station.databasePath(),
                                            "UPDATE PEDVEN SET VL_TROCO_PARA = 20, OP_CHANGED_L = 1, "
                                            "DT_UPDATE = '2024-05-03 11:00:00' WHERE ID_PEDVEN_L = 1;");
                return {R"([{"ID_ERRO":0,"PEDVEN":[[1,50001,[["PS",11,0,70011],["RC",21,0,90021]]],[2,50002]]}])"};
            }
            // From the second request on, the reply names order 1 alone and lets its mark be
            // cleared.
            return {R"([{"ID_ERRO":0,"PEDVEN":[[1,50001]]}])"};
        });
        QVERIFY(web.start());
        QVERIFY(e.open(web));
        QVERIFY(e.exec(twoOrders()));

        QVERIFY2(e.run(0), qPrintable(e.state.syncLogText));
        QVERIFY(changed);
        // Order 1 has its web id but keeps mark 1. Clearing it would lose the new amount, since
        // the web received the old one. Order 2 was not touched meanwhile and is done.
        QCOMPARE(e.tables(), QStringLiteral("1:50001:1 2:50002:0 | 11:70011 12:7012 13:- | 21:90021 22:-"));

        QVERIFY2(e.run(0), qPrintable(e.state.syncLogText));
        const auto requests = web.requests(kExport);
        QCOMPARE(requests.size(), size_t(2));
        const nlohmann::json again = nlohmann::json::parse(requests[1].body);
        // Order 2 is no longer marked, so the second body holds just the changed order, now with
        // the web ids stored by the first run.
        QCOMPARE(again["PEDVEN"].size(), size_t(1));
        QCOMPARE(again["PEDVEN"][0]["ID_PEDVEN_L"].get<int>(), 1);
        QCOMPARE(again["PEDVEN"][0]["ID_PEDVEN_WPK"].get<int>(), 50001);
        QCOMPARE(again["PEDVEN"][0]["VL_TROCO_PARA"].get<std::string>(), std::string("20.00"));
        QCOMPARE(again["PEDVEN"][0]["PRODSERVS"][0]["ID_PEDVEN_PRODSERV_WPK"].get<int>(), 70011);
        QCOMPARE(e.tables(), QStringLiteral("1:50001:0 2:50002:0 | 11:70011 12:7012 13:- | 21:90021 22:-"));
    }

    // A write-back that cannot finish an order (another program holds one of its items)
    // leaves that order wholly as it was: marked, without web ids, sent again next time.
    void orderWriteBackIsOneTransaction()
    {
        Exporting e;
        QVERIFY(e.open(m_service));
        // Shortens the wait for the locked row to one second, so the test fails fast instead of
        // standing still.
        QVERIFY(e.ready.ini().writeString("Installation", "LockTimeoutSeconds", "1"));
        QVERIFY(e.ready.dm->start() == Tdm::StartResult::Ready);
        QVERIFY(e.exec(twoOrders()));
        // Changes item 13 in a transaction left open, so the row exists but cannot be written by
        // the export. It has to come after the rows are inserted.
        HeldTransaction held(e.ready.station.location(),
                             "UPDATE PEDVEN_PRODSERV SET VL_DESCONTO = 5 WHERE ID_PEDVEN_PRODSERV_L = 13");
        QVERIFY(held.isHolding());
        // Receipt 22 is named before the locked item 13, so its web id is already written when the
        // lock stops the order and has to be rolled back with it.
        m_service.enqueue(kExport, {R"([{"ID_ERRO":0,"PEDVEN":[[1,50001,[["PS",11,0,70011]]],)"
                                    R"([2,50002,[["RC",22,0,90022],["PS",13,0,70013]]]]}])"});

        QVERIFY(!e.run(0));
        QVERIFY2(e.lastLogLine().startsWith("ERRO [2024-05-03]: registro em uso"), qPrintable(e.lastLogLine()));
        held.release();
        // Order 1 was finished before the lock was met and stays stored; in order 2 even the
        // receipt is back to "-".
        QCOMPARE(e.tables(), QStringLiteral("1:50001:0 2:-:1 | 11:70011 12:7012 13:- | 21:- 22:-"));
    }

    void earlierFailureDoesNothing()
    {
        Exporting e;
        QVERIFY(e.open(m_service));
        QVERIFY(e.exec(twoOrders()));
        // The state of a run whose earlier step failed. The export must then return a failure at
        // once, with no request, no new log line and no change in the rows, although a good reply
        // is waiting.
        e.state.syncError = true;
        e.state.syncLogText = QStringLiteral("start\rERRO API WEB");
        m_service.enqueue(kExport, {R"([{"ID_ERRO":0,"PEDVEN":[[1,50001]]}])"});

        QVERIFY(!e.run(0));
        QCOMPARE(e.state.syncLogText, QStringLiteral("start\rERRO API WEB"));
        QVERIFY(m_service.requests(kExport).empty());
        QCOMPARE(e.tables(), untouched());
    }

    // The demo station's orders, written as korvdb writes them, go to the demo unit's web
    // service, and the web ids it assigns come back; the order not attended yet stays.
    void demoOrdersRoundTrip()
    {
        // Declared before the service, which answers through a reference to it and so must be
        // destroyed first.
        DemoUnit unit;
        const Result<void> loaded = unit.load(TestEnvironment::binaryDir() + "/demo-unit.json");
        QVERIFY2(loaded, qPrintable(loaded.failure().reason));
        LocalWebService demo;
        demo.setFallback([&unit](const ReceivedRequest &request) { return unit.answer(request); });
        QVERIFY(demo.start());

        Exporting e;
        QVERIFY(e.open(demo));
        const Result<void> written = StationOrders::writeDemoOrders(e.ready.station.iniPath(), QDate(2024, 5, 3));
        QVERIFY2(written.ok(), qPrintable(written.failure().reason));
        Result<QList<PendingOrder>> listed = StationOrders::pendingOrders(e.ready.station.iniPath());
        QVERIFY2(listed.ok(), qPrintable(listed.failure().reason));
        QList<PendingOrder> pending = *listed;
        // Four orders are pending, including the one not attended yet, so this list is wider than
        // what the export sends.
        QCOMPARE(pending.size(), 4);

        // Calls the export directly, because run() would send unit 12 and its key instead of the
        // demo unit's.
        QVERIFY2(exportDay(*e.ready.dm, e.state, 101, "DEMO101", kDay, 0), qPrintable(e.state.syncLogText));
        const auto requests = demo.requests(kExport);
        QCOMPARE(requests.size(), size_t(1));
        const nlohmann::json sent = nlohmann::json::parse(requests[0].body);
        QCOMPARE(sent["PEDVEN"].size(), size_t(3));
        // The third order is the cancelled one: it has a cancellation and no receipts, and its
        // quantity goes out with three decimals.
        QCOMPARE(sent["PEDVEN"][2]["ID_PEDVEN_L"].get<int>(), 1003);
        QVERIFY(sent["PEDVEN"][2].contains("CANCEL"));
        QVERIFY(!sent["PEDVEN"][2].contains("RECEBTOS"));
        QCOMPARE(sent["PEDVEN"][2]["PRODSERVS"][0]["QT_VENDA"].get<std::string>(), std::string("12.500"));

        // The demo service derives web ids from local ones: 1001 becomes 51001, item 2001 becomes
        // 72001 - 2001 + 70001 + 2000 in effect 72001, and receipt 3001 becomes 93001. Order 1004
        // was not sent and keeps its mark.
        QCOMPARE(e.rows("PEDVEN", "ID_PEDVEN_L", "ID_PEDVEN_WPK", true),
                 QStringLiteral("1001:51001:0 1002:51002:0 1003:51003:0 1004:-:1"));
        QCOMPARE(e.rows("PEDVEN_PRODSERV", "ID_PEDVEN_PRODSERV_L", "ID_PEDVEN_PRODSERV_WPK"),
                 QStringLiteral("2001:72001 2002:72002 2003:72003 2004:72004 2005:-"));
        QCOMPARE(e.rows("PEDVEN_RECEBTO", "ID_PEDVEN_RECEBTO_L", "ID_PEDVEN_RECEBTO_WPK"),
                 QStringLiteral("3001:93001 3002:93002 3003:93003"));

        // The list is read again, since the first one was taken before the export.
        listed = StationOrders::pendingOrders(e.ready.station.iniPath());
        QVERIFY2(listed.ok(), qPrintable(listed.failure().reason));
        pending = *listed;
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending[0].localId, 1004);
        QCOMPARE(pending[0].day, QStringLiteral("2024-05-03"));
        QCOMPARE(pending[0].attendance, 1);
        // A missing web id is given as an empty text.
        QCOMPARE(pending[0].webId, QString());
        // korvdb says it in the signed-in window's words.
        QVERIFY2(StationOrders::describe(pending).contains(
                     QStringLiteral("aguardando atendimento (status 1 ou menor): não é enviado")),
                 qPrintable(StationOrders::describe(pending)));
    }
};

// Starts the tests without a graphical application, so they also run on a machine with no display.
// The class is declared in a source file, so its generated code has to be included at the end.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
