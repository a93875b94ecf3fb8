// korvwebsvc: the local HTTPS web service of the demo, serving one demo unit.
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"

#include "platform/TerminationSignals.h"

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
    parser.setApplicationDescription(
        QStringLiteral("Serviço web local (HTTPS em 127.0.0.1) com uma unidade de demonstração."));
    parser.addHelpOption();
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
    parser.addOptions({data, port, ini, update, stepDelay});
    parser.process(app);
    QTextStream err(stderr);
    QTextStream out(stdout);

    DemoUnit unit;
    QString error;
    if (!unit.load(parser.value(data), &error)) {
        err << "korvwebsvc: " << error << "\n";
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
            err << "korvwebsvc: not a readable KORVCON_<code>.zip: " << package << "\n";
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
    if (!service.start(&error, parser.value(port).toInt())) {
        err << "korvwebsvc: " << error << "\n";
        return 1;
    }
    if (parser.isSet(ini) && !service.configure(parser.value(ini))) {
        err << "korvwebsvc: cannot write " << parser.value(ini) << "\n";
        return 1;
    }
    out << "korvwebsvc: " << service.hostRoot() << " (CA " << service.caFile() << ")\n";
    out.flush();

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, &QCoreApplication::quit);
    return app.exec();
}
