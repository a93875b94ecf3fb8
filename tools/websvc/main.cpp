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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serviço web local (HTTPS em 127.0.0.1) com uma unidade de demonstração."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("arquivo JSON da unidade"), QStringLiteral("arquivo"),
                                  QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo-unit.json")));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("porta (0: qualquer porta livre)"),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption ini(QStringLiteral("ini"),
                                 QStringLiteral("INI de uma estação a apontar para este serviço (seção Installation)"),
                                 QStringLiteral("arquivo"));
    const QCommandLineOption update(QStringLiteral("update-package"),
                                    QStringLiteral("pacote KORVCON_<código>.zip oferecido como versão atual "
                                                   "(também pela variável KORV_DEMO_UPDATE_PACKAGE)"),
                                    QStringLiteral("arquivo"));
    parser.addOptions({data, port, ini, update});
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
    service.setFallback([&unit](const ReceivedRequest &request) { return unit.answer(request); });

    // A demo of the update: the service offers a package as the current version.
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
        QFile signature(package + QStringLiteral(".sig"));
        if (signature.open(QIODevice::ReadOnly))
            packages.serve((name + QStringLiteral(".sig")).toStdString(), signature.readAll().toStdString());
        service.setFallback([&unit, code](const ReceivedRequest &request) {
            if (request.path == "/ws/infoVersion.php")
                return ScriptedReply{QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])")
                                         .arg(code)
                                         .toStdString()};
            return unit.answer(request);
        });
    }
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
