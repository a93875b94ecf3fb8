// Cost of one export step of a busy day: 2,000 changed orders with 5 items and 2 receipts
// each. Measures building the request (the order selections and the order objects), its
// size, writing back the 2,000 + 10,000 + 4,000 web ids one committed statement at a time,
// the whole step against the local web service, and the peak memory. Yardsticks in the
// same run: reading the same rows with three plain statements, and the same 16,000 updates
// through one statement prepared once.
//
// bench_export [orders] [file receiving the request body]
#include "BenchSupport.h"

#include "engine/sync/LocalToWebExport.h"
#include "engine/sync/OrderSelection.h"
#include "engine/sync/OrderWebIds.h"
#include "db/EmbeddedFirebird.h"
#include "web/WebApi.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <sys/resource.h>

#include <cstdio>

namespace {

const QString kDay = QStringLiteral("2024-05-03");

// Orders 1..n, items 10*i+1..10*i+5, receipts 10*i+6..10*i+7, all on kDay and changed.
QStringList fill(int orders)
{
    return {
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE K INTEGER; BEGIN WHILE (I <= %1) DO BEGIN "
            "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, ID_CLIFOR, "
            "DS_FORMA_PAGTO_PREV, OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DS_OBSERVACOES, DT_ADD, "
            "DT_UPDATE, "
            "OP_CHANGED_L) VALUES (:I, 1, :I, 1, '2024-05-03 09:00:00', 1001, 'Cartão de crédito', 1, 50.5, 1, 3, "
            "'Entregar após as 18h, portão lateral', '2024-05-03 09:00:00', '2024-05-03 10:00:00', 1); "
            "K = 1; WHILE (K <= 5) DO BEGIN "
            "INSERT INTO PEDVEN_PRODSERV (ID_PEDVEN_PRODSERV_L, ID_PEDVEN_L, ID_PEDVEN_PRODSERV_LPK, ID_PRODSERV, "
            "QT_VENDA, "
            "VL_UNITARIO, VL_TOTAL, VL_DESCONTO, VL_TOTAL_FINAL) VALUES (:I * 10 + :K, :I, :K, 10 + :K, 1.5, 39.9, "
            "59.85, "
            "0, 59.85); K = K + 1; END "
            "INSERT INTO PEDVEN_RECEBTO (ID_PEDVEN_RECEBTO_L, ID_PEDVEN_L, ID_PEDVEN_RECEBTO_LPK, TP_TRANSACAO, "
            "ID_FORMAPAGTO, VL_PAGTO) VALUES (:I * 10 + 6, :I, 1, 1, 1, 100); "
            "INSERT INTO PEDVEN_RECEBTO (ID_PEDVEN_RECEBTO_L, ID_PEDVEN_L, ID_PEDVEN_RECEBTO_LPK, TP_TRANSACAO, "
            "ID_FORMAPAGTO, VL_PAGTO) VALUES (:I * 10 + 7, :I, 2, 1, 3, 199.25); "
            "I = I + 1; END END")
            .arg(orders)};
}

// The reply a web service gives when it accepts every order: web ids = local ids + 100000.
nlohmann::ordered_json acceptAll(int orders)
{
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int i = 1; i <= orders; ++i) {
        nlohmann::ordered_json subs = nlohmann::ordered_json::array();
        for (int k = 1; k <= 5; ++k)
            subs.push_back({"PS", i * 10 + k, 0, 100000 + i * 10 + k});
        for (int k = 6; k <= 7; ++k)
            subs.push_back({"RC", i * 10 + k, 0, 100000 + i * 10 + k});
        entries.push_back({i, 100000 + i, subs});
    }
    nlohmann::ordered_json object;
    object["ID_ERRO"] = 0;
    object["DS_ERRO"] = "";
    object["PEDVEN"] = entries;
    return object;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

Result<void> reset(const DatabaseLocation &location)
{
    return DatabaseCreator::runStatements(location,
                                          {QStringLiteral("UPDATE PEDVEN SET ID_PEDVEN_WPK = NULL, OP_CHANGED_L = 1"),
                                           QStringLiteral("UPDATE PEDVEN_PRODSERV SET ID_PEDVEN_PRODSERV_WPK = NULL"),
                                           QStringLiteral("UPDATE PEDVEN_RECEBTO SET ID_PEDVEN_RECEBTO_WPK = NULL")});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int orders = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    // A second argument names a file that receives the request's body, to compare builds.
    const QString bodyFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QString error;
    if (!EmbeddedFirebird::prepare())
        return 1;
    LocalWebService service;
    if (const Result<void> started = service.start(); !started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.failure().reason));
        return 1;
    }
    BenchStation station;
    if (!station.open(&service, fill(orders)))
        return 1;
    Tdm &dm = *station.dm;
    const DatabaseLocation &location = station.location;
    const long baseKiB = peakKiB();
    QElapsedTimer timer;

    // Building the request.
    timer.start();
    nlohmann::ordered_json request;
    request["PEDVEN"] = changedOrders(dm, QDate(2024, 5, 3)).valueOr(nlohmann::ordered_json::array());
    const std::string body = requestBody(request, JsonLayout::Compact);
    const double build = seconds(timer);
    dm.disconnect();
    if (!bodyFile.isEmpty()) {
        QFile out(bodyFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(body.data(), qint64(body.size())) != qint64(body.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(bodyFile));
            return 1;
        }
    }

    // Yardstick: the same rows read with three plain statements, nothing built.
    if (const Result<void> connected = dm.connect(); !connected) {
        std::fprintf(stderr, "%s\n", qPrintable(connected.failure().reason));
        return 1;
    }
    timer.restart();
    qint64 cells = 0;
    for (const char *sql : {"SELECT * FROM PEDVEN PV WHERE PV.OP_STATUS_ATEND > 1 AND PV.OP_CHANGED_L = 1 ORDER BY 1",
                            "SELECT * FROM PEDVEN_PRODSERV ORDER BY ID_PEDVEN_L, 1",
                            "SELECT * FROM PEDVEN_RECEBTO ORDER BY ID_PEDVEN_L, 1"}) {
        QSqlQuery query(dm.connection());
        query.setForwardOnly(true);
        query.exec(QString::fromLatin1(sql));
        while (query.next())
            cells += query.value(0).toLongLong() + query.value(1).toLongLong();
        query.finish();
    }
    const double readOnly = seconds(timer);
    dm.disconnect();

    // Writing back, one transaction per order (its web id, mark, items' and receipts' ids).
    const nlohmann::json reply = nlohmann::json::parse(acceptAll(orders).dump());
    timer.restart();
    if (const Result<void> written = writeWebIds(dm, reply); !written)
        std::printf("write-back failed: %s\n", qPrintable(written.failure().reason));
    const double writeBack = seconds(timer);
    dm.disconnect();

    // Yardstick: the same updates through statements prepared once, each still committed.
    if (const Result<void> cleared = reset(location); !cleared) {
        std::fprintf(stderr, "%s\n", qPrintable(cleared.failure().reason));
        return 1;
    }
    if (const Result<void> connected = dm.connect(); !connected) {
        std::fprintf(stderr, "%s\n", qPrintable(connected.failure().reason));
        return 1;
    }
    timer.restart();
    {
        QSqlQuery order(dm.connection()), item(dm.connection()), receipt(dm.connection());
        order.prepare(QStringLiteral("UPDATE PEDVEN SET ID_PEDVEN_WPK = ?, OP_CHANGED_L = 0 WHERE ID_PEDVEN_L = ?"));
        item.prepare(
            QStringLiteral("UPDATE PEDVEN_PRODSERV SET ID_PEDVEN_PRODSERV_WPK = ? WHERE ID_PEDVEN_PRODSERV_L = ?"));
        receipt.prepare(
            QStringLiteral("UPDATE PEDVEN_RECEBTO SET ID_PEDVEN_RECEBTO_WPK = ? WHERE ID_PEDVEN_RECEBTO_L = ?"));
        for (int i = 1; i <= orders; ++i) {
            order.addBindValue(100000 + i);
            order.addBindValue(i);
            order.exec();
            for (int k = 1; k <= 7; ++k) {
                QSqlQuery &q = k <= 5 ? item : receipt;
                q.addBindValue(100000 + i * 10 + k);
                q.addBindValue(i * 10 + k);
                q.exec();
            }
        }
    }
    const double preparedOnce = seconds(timer);
    dm.disconnect();

    // The whole step against the local web service, which accepts everything.
    if (const Result<void> cleared = reset(location); !cleared) {
        std::fprintf(stderr, "%s\n", qPrintable(cleared.failure().reason));
        return 1;
    }
    service.enqueue("/ws/refreshaDia_L2W.php", {nlohmann::ordered_json::array({acceptAll(orders)}).dump()});
    SyncRunState state;
    timer.restart();
    const bool ok = exportDay(dm, state, 12, QStringLiteral("UNIKEY"), kDay, 0).ok();
    const double step = seconds(timer);
    const int statements = orders * 8;
    std::printf("orders: %d (%d items, %d receipts)\n", orders, orders * 5, orders * 2);
    std::printf("build request: %.2f s; plain read of the same rows: %.2f s (%lld); ratio %.1f\n", build, readOnly,
                cells, build / readOnly);
    std::printf("request size: %zu bytes (%.1f KiB)\n", body.size(), double(body.size()) / 1024.0);
    std::printf("write back %d web ids in %d commits (one per order): %.2f s (%.2f ms each); prepared once, each "
                "statement committed (%d commits): %.2f s; ratio %.2f\n",
                statements, orders, writeBack, writeBack * 1000.0 / statements, statements, preparedOnce,
                writeBack / preparedOnce);
    std::printf("whole step with the local web service: %.2f s (%s; %zu request(s) received)\n", step,
                ok ? "ok" : qPrintable(state.syncLogText), service.requests("/ws/refreshaDia_L2W.php").size());
    std::printf("peak memory: %ld KiB (%ld KiB before the export)\n", peakKiB(), baseKiB);
    return ok ? 0 : 1;
}
