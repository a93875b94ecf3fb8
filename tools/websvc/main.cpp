// korvwebsvc: the local HTTPS web service of the demo, serving one demo unit.
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"

#include "platform/TerminationSignals.h"
#include "text/OptionHelp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = OptionHelp::helpOption();
    const QCommandLineOption data(
        QStringLiteral("data"), QStringLiteral("arquivo JSON da unidade"), QStringLiteral("arquivo"),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo-unit.json")));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("porta (0: qualquer porta livre)"),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption ini(QStringLiteral("ini"),
                                 QStringLiteral("INI de uma estação a apontar para este serviço (seção Installation)"),
                                 QStringLiteral("arquivo"));
    const QCommandLineOption update(QStringLiteral("update-package"),
                                    QStringLiteral("pacote KORVCON_<código>.zip oferecido como versão atual, com a "
                                                   "sua declaração .zip.release quando houver "
                                                   "(também pela variável KORV_DEMO_UPDATE_PACKAGE)"),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption stepDelay(QStringLiteral("step-delay-ms"),
                                       QStringLiteral("pausa antes de responder a cada dia de uma sincronização "
                                                      "(refreshaDia_W2L/L2W), para ver uma atualização em andamento"),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QList<QCommandLineOption> options = {help, data, port, ini, update, stepDelay};
    parser.addOptions(options);
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        err << "korvwebsvc: "
            << (unknown.isEmpty() ? QStringLiteral("argumentos inválidos (falta o valor de uma opção?)")
                                  : QStringLiteral("opção desconhecida: %1").arg(unknown.join(QStringLiteral(", "))))
            << " (korvwebsvc --help mostra as opções).\n";
        return 2;
    }
    if (parser.isSet(help)) {
        out << "Uso: korvwebsvc [opções]\n\n"
               "Serviço web local (HTTPS em 127.0.0.1) com uma unidade de demonstração.\n\n"
               "Opções:\n"
            << OptionHelp::optionLines(options);
        return 0;
    }

    DemoUnit unit;
    if (const Result<void> loaded = unit.load(parser.value(data)); !loaded) {
        err << "korvwebsvc: " << loaded.failure().reason << "\n";
        return 1;
    }
    LocalWebService service;

    // A demo of the update: the service offers a package as the current version.
    QString versionCode;
    QString package = parser.value(update);
    if (package.isEmpty())
        package = qEnvironmentVariable("KORV_DEMO_UPDATE_PACKAGE");
    PackageServer packages(service);
    if (!package.isEmpty()) {
        QFile file(package);
        const QString name = QFileInfo(package).fileName();
        const QString code = name.mid(8, 8);
        if (!name.startsWith(QStringLiteral("KORVCON_")) || !name.endsWith(QStringLiteral(".zip")) || name.size() != 20
            || !file.open(QIODevice::ReadOnly)) {
            err << "korvwebsvc: não é um pacote KORVCON_<código>.zip legível: " << package << "\n";
            return 1;
        }
        packages.serve(name.toStdString(), file.readAll().toStdString());
        // What stands beside the package goes out with it: its signed release statement
        // (korvpkg sign) and an older detached signature.
        for (const QString &beside : {QStringLiteral(".release"), QStringLiteral(".sig")}) {
            QFile companion(package + beside);
            if (companion.open(QIODevice::ReadOnly))
                packages.serve((name + beside).toStdString(), companion.readAll().toStdString());
        }
        versionCode = code;
        unit.offerVersion(code);
    }

    // Every request is named on standard output as it arrives (the demo waits for them).
    const int dayDelayMs = std::max(0, parser.value(stepDelay).toInt());
    service.setFallback([&unit, versionCode, dayDelayMs](const ReceivedRequest &request) {
        std::printf("korvwebsvc: %s %s\n", request.method.c_str(), request.path.c_str());
        std::fflush(stdout);
        if (request.path == "/ws/infoVersion.php" && !versionCode.isEmpty())
            return ScriptedReply{
                QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])").arg(versionCode).toStdString()};
        ScriptedReply reply = unit.answer(request);
        if (request.path == "/ws/refreshaDia_W2L.php" || request.path == "/ws/refreshaDia_L2W.php")
            reply.delayMs = dayDelayMs;
        return reply;
    });
    if (const Result<void> started = service.start(parser.value(port).toInt()); !started) {
        err << "korvwebsvc: " << started.failure().reason << "\n";
        return 1;
    }
    if (parser.isSet(ini) && !service.configure(parser.value(ini))) {
        err << "korvwebsvc: não foi possível gravar " << parser.value(ini) << "\n";
        return 1;
    }
    out << "korvwebsvc: " << service.hostRoot() << " (CA " << service.caFile() << ")\n";
    out.flush();

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);
    return app.exec();
}
