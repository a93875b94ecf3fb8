// Cost of the database module's unit of work on the embedded engine: one parameter read
// opens the connection, runs one SELECT and closes it again, as every reader does (the
// e-mail completion does this at every key release).
#include "engine/db/Tdm.h"
#include "config/ConfigFile.h"
#include "db/DatabaseCreator.h"
#include "db/EmbeddedFirebird.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QString error;
    if (EmbeddedFirebird::prepare(&error).isEmpty())
        return 1;
    QTemporaryDir dir;
    DatabaseLocation location;
    location.path = dir.filePath(QStringLiteral("bench.fdb"));
    if (!DatabaseCreator::createWithSchema(location, &error)
        || !DatabaseCreator::runStatements(location, {QStringLiteral("INSERT INTO PARAMETRO VALUES ('pNM_UNIDADE', 'Unidade')")},
                                           &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const ConfigFile ini(dir.filePath(QStringLiteral("KORVCon.ini")));
    ini.writeString(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"), QStringLiteral("1"));
    ini.writeString(QStringLiteral("Database"), QStringLiteral("PathDB"), location.path);
    SessionState session;
    Tdm dm(ini.path(), session);
    if (dm.DataModuleCreate() != Tdm::StartResult::Ready)
        return 1;

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        dm.veire_parametro(QStringLiteral("pNM_UNIDADE"), QString());
    const double cycle = double(timer.nsecsElapsed()) / 1e6 / rounds;
    dm.conectaire();
    timer.restart();
    for (int i = 0; i < rounds; ++i) {
        dm.MySQL1.setSQL(QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pNM_UNIDADE'"));
        dm.MySQL1.open();
        dm.MySQL1.close();
    }
    const double statement = double(timer.nsecsElapsed()) / 1e6 / rounds;
    dm.desconectaire();
    std::printf("connect + select + disconnect: %.1f ms; select on an open connection: %.2f ms (%d rounds)\n", cycle,
                statement, rounds);
    return 0;
}
