// Cost of one web-to-local import of a large day: 20,000 clients (2 phones, 1 e-mail,
// 1 address each), 5,000 products (2 classifications, 3 prices each) and 200 users,
// served by the local web service and applied to an empty embedded database, then applied
// again (all updates). Yardstick in the same run: the same client rows written by isql-fb
// in one transaction. Also: the users' verifiers on one core against all cores, a flat
// day of 20,000 rows without children, and the peak memory against the reply's size.
//
// bench_import [clients] [products] [users] [day]   ("day": only the full day, no yardstick)
#include "engine/db/Tdm.h"
#include "engine/sync/UserVerifiers.h"
#include "engine/sync/WebToLocalImport.h"
#include "config/ConfigFile.h"
#include "db/DatabaseCreator.h"
#include "db/EmbeddedFirebird.h"
#include "security/PasswordVerifier.h"
#include "websvc/LocalWebService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <thread>

namespace {

const char *const kStamps = R"("2024-03-01 08:00:00","2024-03-05 09:30:00")";

// Generated rows of the reply's positional layout.
std::string clientRow(int i, bool children)
{
    std::string row = "[" + std::to_string(i) + ",\"Cliente " + std::to_string(i) + " da Silva Souza\",\"Cli " +
                      std::to_string(i) + "\",0,1,1,0,\"\",1,\"" + std::to_string(10000000000LL + i) +
                      "\",\"\",1,\"1980-01-01\",1,\"Observação do cliente\"," + kStamps;
    if (children) {
        const std::string id2 = std::to_string(2 * i), id21 = std::to_string(2 * i + 1), id = std::to_string(i);
        row += R"(,{"FONES":[[)" + id2 + R"(,"(11) 98888-)" + id + R"(","Celular"],[)" + id21 + R"(,"(11) 3333-)" + id +
               R"(","Trabalho"]],"EMAILS":[[)" + id + R"(,"cliente)" + id + R"(@exemplo.com.br","Pessoal"]],"ENDERECOS":[[)" +
               id + R"(,"Rua das Acácias","120","apto 31","Jardim Paulista","01415-000",3550308,"Residencial"]]})";
    }
    return row + "]";
}

std::string productRow(int i)
{
    const std::string id = std::to_string(i);
    std::string row = "[" + id + R"(,1,1,"Produto )" + id + R"(","Produto )" + id +
                      R"( de descrição longa","REF-)" + id + R"(","7891234567895","000","15159090",1,"18.40","17.50","","39.90")";
    for (int p = 14; p < 22; ++p)
        row += ",\"\"";
    row += std::string(",1,") + kStamps + R"(,{"CLASS":[[)" + std::to_string(2 * i) + ",1],[" + std::to_string(2 * i + 1) +
           R"(,2]],"TABSPRECO":[[)" + std::to_string(3 * i) + R"(,1,"39.90"],[)" + std::to_string(3 * i + 1) +
           R"(,2,"35.50"],[)" + std::to_string(3 * i + 2) + R"(,3,"30.00"]]})" + "]";
    return row;
}

std::string userRow(int i)
{
    const std::string id = std::to_string(i);
    return R"(["",")" + std::string("usuario") + id + R"(@korv.com","","Usuário )" + id + R"(","Senha#)" + id +
           R"(","U-)" + id + R"(",1,)" + kStamps + "," + id + R"(,{"PERMS":[[")" + id + R"(;1"]]}])";
}

template <typename Make>
std::string array(const char *key, int count, Make make)
{
    std::string text = std::string("\"") + key + "\":[";
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            text += ',';
        text += make(i);
    }
    return text + "]";
}

std::string reply(const std::string &members)
{
    return R"([{"ID_ERRO":0,"DS_ERRO":"",)" + members + "}]";
}

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// Lets the peak resident size start again from the current size.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

struct Station
{
    QTemporaryDir dir;
    QString ini;
    QString db;
    SessionState session;
    std::unique_ptr<Tdm> dm;

    bool open(const LocalWebService &service)
    {
        DatabaseLocation location;
        location.path = db = dir.filePath(QStringLiteral("bench.fdb"));
        QString error;
        if (!DatabaseCreator::createWithSchema(location, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        ini = dir.filePath(QStringLiteral("KORVCon.ini"));
        const ConfigFile file(ini);
        file.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"), QStringLiteral("1"));
        file.writeString(QStringLiteral("Database"), QStringLiteral("PathDB"), location.path);
        service.configure(ini);
        dm = std::make_unique<Tdm>(ini, session);
        return dm->DataModuleCreate() == Tdm::StartResult::Ready;
    }
};

struct Run
{
    double seconds = 0;
    double peakBytes = 0;
    bool ok = false;
    QString log;
};

Run importDay(LocalWebService &service, Station &station, std::string body)
{
    service.enqueue("/ws/refreshaDia_W2L.php", {std::move(body)});
    SyncRunState state;
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    Run run;
    run.ok = refresha_dia_W2L(*station.dm, state, 1, QStringLiteral("KEY"), QStringLiteral("2024-03-05"),
                              QStringLiteral("2024-03-05 00:00:01"), QStringLiteral("2024-03-05 23:59:59"), 1);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakBytes = double(statusKb("VmHWM:") - before) * 1024;
    run.log = state.syncLogText;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int clients = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    const int products = argc > 2 ? std::max(1, atoi(argv[2])) : 5000;
    const int users = argc > 3 ? std::max(1, atoi(argv[3])) : 200;
    const bool dayOnly = argc > 4 && QByteArray(argv[4]) == "day";
    QString error;
    if (EmbeddedFirebird::prepare(&error).isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    LocalWebService service;
    if (!service.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // The yardstick: the same client rows through isql-fb, one transaction.
    double isqlRate = 0;
    if (!dayOnly) {
        Station yard;
        if (!yard.open(service))
            return 1;
        yard.dm.reset();
        QFile script(yard.dir.filePath(QStringLiteral("clients.sql")));
        if (!script.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 1; i <= clients; ++i) {
            const std::string s = std::to_string(i);
            script.write(("UPDATE OR INSERT INTO CLIFOR (ID_CLIFOR, NM_CLIFOR, NM_CLIFOR_PREF, OP_DEFAULT, ID_CLIFOR_CLASS_TP, "
                          "OP_CLI, OP_FOR, OP_TIPOCAD, NR_CPF_CNPJ, NR_RG_IE, OP_SEXO, DT_NASC_FUND, OP_STATUS, "
                          "DS_OBSERVACOES, DT_ADD, DT_UPDATE) VALUES (" + s + ", 'Cliente " + s + " da Silva Souza', 'Cli " +
                          s + "', 0, 1, 1, 0, 1, '" + std::to_string(10000000000LL + i) +
                          "', NULL, 1, '1980-01-01', 1, 'Observação do cliente', '2024-03-01 08:00:00', "
                          "'2024-03-05 09:30:00') MATCHING (ID_CLIFOR);\n").c_str());
        }
        script.write("COMMIT;\n");
        script.close();
        QProcess isql;
        QElapsedTimer timer;
        timer.start();
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                                QStringLiteral("-i"), script.fileName(), yard.db});
        isql.waitForFinished(-1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (isql.exitCode() != 0) {
            std::fprintf(stderr, "isql-fb: %s\n", isql.readAllStandardError().constData());
            return 1;
        }
        isqlRate = clients / seconds;
        std::printf("yardstick isql-fb, %d client rows in one transaction: %.2f s, %.0f rows/s\n", clients, seconds, isqlRate);
    }

    // Flat rows: clients without children (each row still runs its three prunes) and a
    // day of price tables (no children at all).
    if (!dayOnly) {
        Station flat;
        if (!flat.open(service))
            return 1;
        const Run run = importDay(service, flat, reply(array("CLIFORS", clients, [](int i) { return clientRow(i, false); })));
        if (!run.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(run.log));
            return 1;
        }
        std::printf("flat client rows (17 elements, 3 prunes each): %.2f s, %.0f rows/s = %.2fx the yardstick\n",
                    run.seconds, clients / run.seconds, clients / run.seconds / isqlRate);
        const Run tables = importDay(service, flat, reply(array("TABSPRECOS", clients, [](int i) {
            return "[" + std::to_string(i) + ",\"Tabela " + std::to_string(i) + "\",1,0," + kStamps + "]";
        })));
        std::printf("flat price-table rows (no children): %.2f s, %.0f rows/s = %.2fx the yardstick\n", tables.seconds,
                    clients / tables.seconds, clients / tables.seconds / isqlRate);
    }

    // The users' verifiers: one core, then all of them.
    if (!dayOnly) {
        QHash<int, QString> passwords;
        for (int i = 0; i < users; ++i)
            passwords.insert(i, QStringLiteral("Senha#%1").arg(i));
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < users; ++i)
            PasswordVerifier::make(passwords.value(i));
        const double one = double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        makeVerifiers(passwords);
        const double all = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%d verifiers: %.2f s on one core, %.2f s on %u threads (%.2fx)\n", users, one, all,
                    std::thread::hardware_concurrency(), one / all);
    }

    // The full day, on an empty database and then again.
    Station station;
    if (!station.open(service))
        return 1;
    std::string day = reply(array("USERS", users, userRow) + "," +
                            array("CLIFORS", clients, [](int i) { return clientRow(i, true); }) + "," +
                            array("PRODSERVS", products, productRow));
    const double size = double(day.size());
    // A small day first, so that the engine's libraries and caches are loaded before the
    // peak memory of the large one is measured.
    if (!importDay(service, station, reply(array("UFS", 1, [](int) { return std::string(R"([1,"UF",1])"); }))).ok)
        return 1;
    const int rows = users * 2 + clients * 5 + products * 6;
    for (const char *pass : {"empty database", "again (all updates)"}) {
        const Run run = importDay(service, station, day);
        if (!run.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(run.log));
            return 1;
        }
        std::printf("full day, %s: %d rows (%d clients, %d products, %d users, with children) in %.2f s, %.0f rows/s; "
                    "peak memory %.1f MB = %.1fx the reply (%.1f MB)\n",
                    pass, rows, clients, products, users, run.seconds, rows / run.seconds, run.peakBytes / 1e6,
                    run.peakBytes / size, size / 1e6);
    }
    return 0;
}
