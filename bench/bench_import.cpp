// Cost of one web-to-local import of a large day: 20,000 clients (2 phones, 1 e-mail,
// 1 address each), 5,000 products (2 classifications, 3 prices each) and 200 users,
// served by the local web service (in a process of its own) and applied to an empty embedded database, then applied
// again (all updates). Yardsticks in the same run: the same client rows written by isql-fb
// in one transaction, and the rows of the whole day written by the engine itself in
// EXECUTE BLOCK loops (one statement, no client round trips), against which the full day's
// time is given as a ratio. Also: the users' verifiers on one core against all cores, a flat
// day of 20,000 rows without children, and the peak memory against the reply's size. The
// full day is applied to an embedded database and then, when Debian's Firebird server is
// installed, to a database of a server started on 127.0.0.1 for the run.
//
// bench_import [clients] [products] [users] [day]   ("day": only the full day, no yardstick)
#include "BenchSupport.h"
#include "GeneratedUnit.h"
#include "ServiceProcess.h"

#include "fixtures/FirebirdServer.h"

#include "engine/sync/UserVerifiers.h"
#include "engine/sync/WebToLocalImport.h"
#include "db/EmbeddedFirebird.h"
#include "security/PasswordVerifier.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace GeneratedUnit;

struct Run
{
    double seconds = 0;
    double peakBytes = 0;
    bool ok = false;
    QString log;
};

// The rows of the generated day (users with their permission, clients with 2 phones, 1
// e-mail and 1 address, products with 2 classifications and 3 prices), the same values the
// import writes, upserted by the engine in loops: what the rows cost without any statement
// coming from the client.
QString engineDay(int clients, int products, int users)
{
    return QStringLiteral(
               "EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN "
               "I = 1; WHILE (I <= %3) DO BEGIN "
               "UPDATE OR INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, NR_CPF, NM_USUARIO, DS_SENHA, CD_KEY, "
               "OP_STATUS, "
               "DT_ADD, DT_UPDATE) VALUES (:I, 'usuario' || :I || '@korv.com', NULL, 'Usuário ' || :I, "
               "'$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g', "
               "'U-' || :I, 1, '2024-03-01 08:00:00', '2024-03-05 09:30:00') MATCHING (ID_USUARIO_UNIDADE); "
               "UPDATE OR INSERT INTO USUARIO_PERMISSAO (ID_USUARIO_PERMISSAO, ID_USUARIO_UNIDADE, ID_PERMISSAO) "
               "VALUES (:I, :I, 1) MATCHING (ID_USUARIO_PERMISSAO); I = I + 1; END "
               "I = 1; WHILE (I <= %1) DO BEGIN "
               "UPDATE OR INSERT INTO CLIFOR (ID_CLIFOR, NM_CLIFOR, NM_CLIFOR_PREF, OP_DEFAULT, ID_CLIFOR_CLASS_TP, "
               "OP_CLI, "
               "OP_FOR, OP_TIPOCAD, NR_CPF_CNPJ, NR_RG_IE, OP_SEXO, DT_NASC_FUND, OP_STATUS, DS_OBSERVACOES, DT_ADD, "
               "DT_UPDATE) "
               "VALUES (:I, 'Cliente ' || :I || ' da Silva Souza', 'Cli ' || :I, 0, 1, 1, 0, 1, 10000000000 + :I, "
               "NULL, 1, "
               "'1980-01-01', 1, 'Observação do cliente', '2024-03-01 08:00:00', '2024-03-05 09:30:00') MATCHING "
               "(ID_CLIFOR); "
               "UPDATE OR INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE, DS_MARCADOR) "
               "VALUES (2 * :I, :I, '(11) 98888-' || :I, 'Celular') MATCHING (ID_CLIFOR_FONE); "
               "UPDATE OR INSERT INTO CLIFOR_FONE (ID_CLIFOR_FONE, ID_CLIFOR, NR_TELEFONE, DS_MARCADOR) "
               "VALUES (2 * :I + 1, :I, '(11) 3333-' || :I, 'Trabalho') MATCHING (ID_CLIFOR_FONE); "
               "UPDATE OR INSERT INTO CLIFOR_MAIL (ID_CLIFOR_MAIL, ID_CLIFOR, DS_EMAIL, DS_MARCADOR) "
               "VALUES (:I, :I, 'cliente' || :I || '@exemplo.com.br', 'Pessoal') MATCHING (ID_CLIFOR_MAIL); "
               "UPDATE OR INSERT INTO CLIFOR_ENDERECO (ID_CLIFOR_ENDERECO, ID_CLIFOR, DS_LOGRADOURO, DS_NRO, DS_COMPL, "
               "DS_BAIRRO, DS_CEP, ID_CIDADE, DS_MARCADOR) VALUES (:I, :I, 'Rua das Acácias', '120', 'apto 31', "
               "'Jardim Paulista', '01415-000', 3550308, 'Residencial') MATCHING (ID_CLIFOR_ENDERECO); I = I + 1; END "
               "I = 1; WHILE (I <= %2) DO BEGIN "
               "UPDATE OR INSERT INTO PRODSERV (ID_PRODSERV, TP_CADASTRO, ID_PRODSERV_DIVISAO, NM_PRODSERV_S, "
               "NM_PRODSERV_L, "
               "DS_REFERENCIA, CD_CODIGOBARRAS, CD_CLASSFISCAL, NR_NCM, ID_UNIDADE_MEDIDA, VL_COMPRA, PC_IMPOSTOS, "
               "VL_VENDA_TPP, DS_OBSERVACOES, OP_STATUS, DT_ADD, DT_UPDATE) VALUES (:I, 1, 1, 'Produto ' || :I, "
               "'Produto ' || :I || ' de descrição longa', 'REF-' || :I, '7891234567895', '000', '15159090', 1, 18.40, "
               "17.50, 39.90, NULL, 1, '2024-03-01 08:00:00', '2024-03-05 09:30:00') MATCHING (ID_PRODSERV); "
               "UPDATE OR INSERT INTO PRODSERV_CLASSIFICACAO (ID_PRODSERV_CLASSIFICACAO, ID_PRODSERV, "
               "ID_CLASSIFICACAO) "
               "VALUES (2 * :I, :I, 1) MATCHING (ID_PRODSERV_CLASSIFICACAO); "
               "UPDATE OR INSERT INTO PRODSERV_CLASSIFICACAO (ID_PRODSERV_CLASSIFICACAO, ID_PRODSERV, "
               "ID_CLASSIFICACAO) "
               "VALUES (2 * :I + 1, :I, 2) MATCHING (ID_PRODSERV_CLASSIFICACAO); "
               "UPDATE OR INSERT INTO PRODSERV_TABPRECO (ID_PRODSERV_TABPRECO, ID_PRODSERV, ID_TABPRECO, VL_VENDA) "
               "VALUES (3 * :I, :I, 1, 39.90) MATCHING (ID_PRODSERV_TABPRECO); "
               "UPDATE OR INSERT INTO PRODSERV_TABPRECO (ID_PRODSERV_TABPRECO, ID_PRODSERV, ID_TABPRECO, VL_VENDA) "
               "VALUES (3 * :I + 1, :I, 2, 35.50) MATCHING (ID_PRODSERV_TABPRECO); "
               "UPDATE OR INSERT INTO PRODSERV_TABPRECO (ID_PRODSERV_TABPRECO, ID_PRODSERV, ID_TABPRECO, VL_VENDA) "
               "VALUES (3 * :I + 2, :I, 3, 30.00) MATCHING (ID_PRODSERV_TABPRECO); I = I + 1; END END")
        .arg(clients)
        .arg(products)
        .arg(users);
}

Run timeImport(ServiceProcess &service, BenchStation &station, const std::string &body)
{
    Run run;
    if (!service.enqueue("/ws/refreshaDia_W2L.php", body)) {
        run.log = QStringLiteral("the web service did not take the reply");
        return run;
    }
    SyncRunState state;
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    run.ok = importDay(*station.dm, state, 1, QStringLiteral("KEY"), QStringLiteral("2024-03-05"),
                       QStringLiteral("2024-03-05 00:00:01"), QStringLiteral("2024-03-05 23:59:59"), 1)
                 .ok();
    run.seconds = seconds(timer);
    run.peakBytes = double(statusKb("VmHWM:") - before) * 1024;
    run.log = state.syncLogText;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const int served = serveIfAsked(argc, argv); served >= 0)
        return served;
    const int clients = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const int products = argc > 2 ? std::max(1, atoi(argv[2])) : 5000;
    const int users = argc > 3 ? std::max(1, atoi(argv[3])) : 200;
    const bool dayOnly = argc > 4 && QByteArray(argv[4]) == "day";
    QString error;
    if (const Result<QString> engine = EmbeddedFirebird::prepare(); !engine) {
        std::fprintf(stderr, "%s\n", qPrintable(engine.failure().reason));
        return 1;
    }
    // The web service runs in a process of its own: the peak memory is the client's.
    ServiceProcess service;
    if (!service.start(QCoreApplication::applicationFilePath(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const BenchStation::Configure configure = [&service](const QString &ini) { return service.configure(ini); };

    // The yardstick: the same client rows through isql-fb, one transaction.
    double isqlRate = 0;
    if (!dayOnly) {
        BenchStation yard;
        if (!yard.openWith(configure))
            return 1;
        yard.dm.reset();
        QFile script(yard.dir.filePath(QStringLiteral("clients.sql")));
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 1; i <= clients; ++i) {
            const std::string s = std::to_string(i);
            script.write(
                ("UPDATE OR INSERT INTO CLIFOR (ID_CLIFOR, NM_CLIFOR, NM_CLIFOR_PREF, OP_DEFAULT, ID_CLIFOR_CLASS_TP, "
                 "OP_CLI, OP_FOR, OP_TIPOCAD, NR_CPF_CNPJ, NR_RG_IE, OP_SEXO, DT_NASC_FUND, OP_STATUS, "
                 "DS_OBSERVACOES, DT_ADD, DT_UPDATE) VALUES ("
                 + s + ", 'Cliente " + s + " da Silva Souza', 'Cli " + s + "', 0, 1, 1, 0, 1, '"
                 + std::to_string(10000000000LL + i)
                 + "', NULL, 1, '1980-01-01', 1, 'Observação do cliente', '2024-03-01 08:00:00', "
                   "'2024-03-05 09:30:00') MATCHING (ID_CLIFOR);\n")
                    .c_str());
        }
        script.write("COMMIT;\n");
        script.close();
        QProcess isql;
        QElapsedTimer timer;
        timer.start();
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                               QStringLiteral("-i"), script.fileName(), yard.location.path});
        isql.waitForFinished(-1);
        const double took = seconds(timer);
        if (isql.exitCode() != 0) {
            std::fprintf(stderr, "isql-fb: %s\n", isql.readAllStandardError().constData());
            return 1;
        }
        isqlRate = clients / took;
        std::printf("yardstick isql-fb, %d client rows in one transaction: %.2f s, %.0f rows/s\n", clients, took,
                    isqlRate);
    }

    // Flat rows: clients without children (each row still runs its three prunes) and a
    // day of price tables (no children at all).
    if (!dayOnly) {
        BenchStation flat;
        if (!flat.openWith(configure))
            return 1;
        const Run run =
            timeImport(service, flat, reply(array("CLIFORS", 1, clients, [](int i) { return clientRow(i, false); })));
        if (!run.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(run.log));
            return 1;
        }
        std::printf("flat client rows (17 elements, 3 prunes each): %.2f s, %.0f rows/s = %.2fx the yardstick\n",
                    run.seconds, clients / run.seconds, clients / run.seconds / isqlRate);
        const Run tables = timeImport(service, flat, reply(array("TABSPRECOS", 1, clients, priceTableRow)));
        std::printf("flat price-table rows (no children): %.2f s, %.0f rows/s = %.2fx the yardstick\n", tables.seconds,
                    clients / tables.seconds, clients / tables.seconds / isqlRate);
    }

    // The users' verifiers: one core, then all of them. The day makes them too, on the cores
    // its rows leave free; the engine's yardstick writes ready verifiers.
    if (!dayOnly) {
        QHash<int, QString> passwords;
        for (int i = 0; i < users; ++i)
            passwords.insert(i, QStringLiteral("Senha#%1").arg(i));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < users; ++i)
            *PasswordVerifier::make(passwords.value(i));
        const double one = seconds(timer);
        timer.restart();
        makeVerifiers(passwords);
        const double all = seconds(timer);
        std::printf("%d verifiers: %.2f s on one core, %.2f s on %u threads (%.2fx)\n", users, one, all,
                    std::thread::hardware_concurrency(), one / all);
    }

    // The full day, on an empty database and then again: embedded, then through a Firebird
    // server on this machine (loopback) when one can be started.
    const std::string day = reply(array("USERS", 1, users, userRow) + ","
                                  + array("CLIFORS", 1, clients, [](int i) { return clientRow(i, true); }) + ","
                                  + array("PRODSERVS", 1, products, productRow));
    const double size = double(day.size());
    const int rows = users * RowsPerUser + clients * RowsPerClient + products * RowsPerProduct;
    // Yardstick of the full day: the engine writing the same rows itself, on an empty database.
    double engineSeconds = 0;
    {
        BenchStation yard;
        if (!yard.openWith(configure))
            return 1;
        yard.dm.reset();
        QElapsedTimer timer;
        timer.start();
        if (const Result<void> written =
                DatabaseCreator::runStatements(yard.location, {engineDay(clients, products, users)});
            !written) {
            std::fprintf(stderr, "engine yardstick: %s\n", qPrintable(written.failure().reason));
            return 1;
        }
        engineSeconds = seconds(timer);
        std::printf("yardstick, the engine writing the day's %d rows in EXECUTE BLOCK loops (one statement, one "
                    "transaction): %.2f s, %.0f rows/s\n",
                    rows, engineSeconds, rows / engineSeconds);
    }
    FirebirdServer server;
    const QString serverMissing = FirebirdServer::unavailableReason();
    double embeddedSeconds[2] = {0, 0};
    for (const bool onServer : {false, true}) {
        if (onServer && !serverMissing.isEmpty()) {
            std::printf("through a server: skipped (%s)\n", qPrintable(serverMissing));
            break;
        }
        if (onServer && !server.start(&error)) {
            std::fprintf(stderr, "server: %s\n", qPrintable(error));
            return 1;
        }
        const DatabaseLocation remote = server.location(QStringLiteral("bench.fdb"));
        BenchStation station;
        if (!station.openWith(configure, {}, onServer ? &remote : nullptr))
            return 1;
        // A small day first, so that the engine's libraries and caches are loaded before the
        // peak memory of the large one is measured.
        if (!timeImport(service, station, reply(array("UFS", 1, 1, [](int) { return std::string(R"([1,"UF",1])"); })))
                 .ok)
            return 1;
        int pass = 0;
        for (const char *what : {"empty database", "again (all updates)"}) {
            const Run run = timeImport(service, station, day);
            if (!run.ok) {
                std::fprintf(stderr, "%s\n", qPrintable(run.log));
                return 1;
            }
            std::printf("full day, %s, %s: %d rows (%d clients, %d products, %d users, with children) in %.2f s, "
                        "%.0f rows/s; peak memory %.1f MB = %.1fx the reply (%.1f MB)",
                        onServer ? "server on 127.0.0.1" : "embedded", what, rows, clients, products, users,
                        run.seconds, rows / run.seconds, run.peakBytes / 1e6, run.peakBytes / size, size / 1e6);
            if (onServer)
                std::printf("; %.2fx the embedded engine's time", run.seconds / embeddedSeconds[pass]);
            else
                embeddedSeconds[pass] = run.seconds;
            if (!onServer && pass == 0) {
                std::printf("; %.2fx the engine's own EXECUTE BLOCK time", run.seconds / engineSeconds);
            }
            std::printf("\n");
            ++pass;
        }
    }
    return 0;
}
