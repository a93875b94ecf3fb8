// korvwebsvc: the local HTTPS web service of the demo, serving one demo unit.
#include "websvc/DemoUnit.h"
#include "websvc/LocalWebService.h"

#include "platform/TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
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
    parser.addOptions({data, port, ini});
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
