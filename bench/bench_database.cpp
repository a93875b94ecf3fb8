// Cost of the database module's unit of work on the embedded engine: one parameter read
// opens the connection, runs one SELECT and closes it again, as every reader does (the
// e-mail completion does this at every key release).
#include "BenchSupport.h"

#include "db/EmbeddedFirebird.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    if (!EmbeddedFirebird::prepare())
        return 1;
    BenchStation station;
    if (!station.open(nullptr, {QStringLiteral("INSERT INTO PARAMETRO VALUES ('pNM_UNIDADE', 'Unidade')")}))
        return 1;
    Tdm &dm = *station.dm;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        dm.parameterValue(QStringLiteral("pNM_UNIDADE"), QString());
    const double cycle = seconds(timer) * 1e3 / rounds;
    if (const Result<void> connected = dm.connect(); !connected) {
        std::fprintf(stderr, "%s\n", qPrintable(connected.failure().reason));
        return 1;
    }
    SqlPair query(dm);
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        if (const Result<void> read =
                query.read(QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'"));
            !read) {
            std::fprintf(stderr, "%s\n", qPrintable(read.failure().reason));
            return 1;
        }
        query.close();
    }
    const double statement = seconds(timer) * 1e3 / rounds;
    dm.disconnect();
    std::printf("connect + select + disconnect: %.1f ms; select on an open connection: %.2f ms (%d rounds)\n", cycle,
                statement, rounds);
    return 0;
}
