#include "fixtures/FailingWebHost.h"
#include "fixtures/NamedChild.h"
#include "fixtures/TestClient.h"
#include "fixtures/TestStation.h"

#include "updater/TfMain.h"
#include "updater/flow/PackageSignature.h"
#include "updater/flow/UpdaterTdm.h"
#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"

#include "config/ConfigFile.h"
#include "platform/SingleInstance.h"
#include "platform/VersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

// Builds a zip in the folder with one entry, "KORVCon", the name the client has in the
// installation, and returns its bytes. The file is deleted again, so the installation folder holds
// no package before the updater downloads one.
QByteArray packageWith(const QString &folder, const QByteArray &client)
{
    const QString path = folder + "/made.zip";
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // The buffer has to come from malloc: the last argument of zip_source_buffer is 1, which hands
    // ownership to libzip, and libzip releases it with free().
    auto *copy = static_cast<char *>(malloc(size_t(client.size())));
    memcpy(copy, client.constData(), size_t(client.size()));
    zip_file_add(archive, "KORVCon", zip_source_buffer(archive, copy, zip_uint64_t(client.size()), 1), 0);
    // libzip writes the archive here, not in zip_file_add, so the file can be read back only after
    // this call.
    zip_close(archive);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

} // namespace

// The updater's window over the real flow: local HTTPS service, real package, a
// temporary installation folder without a database.
class TestUpdaterWindow : public QObject
{
    Q_OBJECT

    LocalWebService m_service;
    // Created in initTestCase because it needs the service. Declared after m_service, so it is
    // destroyed before the service it was built on.
    std::unique_ptr<PackageServer> m_packages;

    // One installation with its updater. The window is built over dm and both work in dir, so the
    // declaration order matters: destruction runs backwards and takes the window first, then dm,
    // then the folder.
    struct Station
    {
        QTemporaryDir dir;
        std::unique_ptr<UpdaterTdm> dm;
        std::unique_ptr<TfMain> window;
        QStringList reported;
        QList<int> exits;
    };

    void open(Station &s, LocalWebService &service)
    {
        const ConfigFile ini(s.dir.filePath("KORVCon.ini"));
        QVERIFY(service.configure(ini.path()));
        // A stand-in of this build's client: started on the way out, it ends by itself.
        QVERIFY(TestClient::place(s.dir.filePath("KORVCon"), TVersionInfo().fileVersion().code()));
        s.dm = std::make_unique<UpdaterTdm>(ini.path());
        QCOMPARE(s.dm->start(), UpdaterTdm::StartResult::NoDatabase);
        s.window = std::make_unique<TfMain>(s.dir.path(), *s.dm);
        s.window->setWaits(0, 0, 0);
        s.window->setErrorReporter([&s](const QString &text) { s.reported << text; });
        s.window->setExitHandler([&s](int code) { s.exits << code; });
    }

    // The web service offers 1.9.0, whose package holds a stand-in client of that version.
    void offerRelease(Station &s)
    {
        m_packages->serve("KORVCON_01009000.zip",
                          packageWith(s.dir.path(), TestClient::withVersion("01009000")).toStdString());
        // The rows sit in an array within an array. The code 01009000 is both the version offered
        // and part of the package's file name, and the window shows it as 1.9.0.
        m_service.enqueue("/ws/infoVersion.php", {R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"01009000"}]])"});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        m_packages = std::make_unique<PackageServer>(m_service);
        QVERIFY(m_service.start());
    }

    void createdState()
    {
        Station s;
        open(s, m_service);
        TfMain &w = *s.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("fMain"));
        QCOMPARE(w.pos(), QPoint(200, 200));
        QCOMPARE(w.centralWidget()->size(), QSize(373, 182));
        for (QWidget *hidden : std::initializer_list<QWidget *>{
                 namedChild<QLabel>(w, "img_alert"), namedChild<QLabel>(w, "lbl_alert"),
                 namedChild<QLabel>(w, "statusLabel"), namedChild<QProgressBar>(w, "ProgressBar1"),
                 namedChild<QLabel>(w, "readyLabel"), namedChild<QPushButton>(w, "btn_Instalar"),
                 namedChild<QProgressBar>(w, "progressBar"), namedChild<QPushButton>(w, "btn_Abrir"),
                 namedChild<QPushButton>(w, "btn_Close")})
            QVERIFY(hidden->isHidden());
        QVERIFY(!namedChild<QPushButton>(w, "btn_Close")->isEnabled());
        QCOMPARE(namedChild<QLabel>(w, "lbl_alert")->text(), QStringLiteral("ERRO !"));
        QCOMPARE(namedChild<QAction>(w, "mnu_sair")->text(), QStringLiteral("Sai&r"));
        namedChild<QAction>(w, "mnu_sair")->trigger();
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(s.exits, (QList<int>{0, 0}));
        // The way out left the station its client, once.
        QTRY_COMPARE(TestClient::starts(s.dir.path()), QStringList{TVersionInfo().fileVersion().code()});
    }

    void upToDate()
    {
        Station s;
        open(s, m_service);
        const ProgramVersion own = TVersionInfo().fileVersion();
        m_service.enqueue(
            "/ws/infoVersion.php",
            {QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])").arg(own.code()).toStdString()});
        m_service.clearRequests();
        s.window->show();
        QTRY_VERIFY(namedChild<QPushButton>(*s.window, "btn_Close")->isEnabled());
        QCOMPARE(s.window->windowTitle(), QStringLiteral("KORV Contratos - Atualização de Versão"));
        QCOMPARE(namedChild<QLabel>(*s.window, "statusLabel")->text(),
                 QStringLiteral("A versão mais recente (%1) já está instalada").arg(own.text()));
        QVERIFY(namedChild<QLabel>(*s.window, "lbl_alert")->isHidden());
        QVERIFY(namedChild<QPushButton>(*s.window, "btn_Instalar")->isHidden());
        QVERIFY(s.reported.isEmpty());
        s.window->onActivated(); // a later activation does nothing
        QCOMPARE(m_service.requests("/ws/infoVersion.php").size(), size_t(1));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void badReplyReported()
    {
        Station s;
        open(s, m_service);
        m_service.enqueue("/ws/infoVersion.php", {"<html>erro</html>"});
        s.window->show();
        QTRY_VERIFY(namedChild<QPushButton>(*s.window, "btn_Close")->isEnabled());
        QCOMPARE(s.reported.size(), 1);
        QVERIFY(s.reported[0].startsWith("Erro ao acessar: a resposta do serviço web não é JSON"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void downloadInstallAndStart()
    {
        Station s;
        open(s, m_service);
        offerRelease(s);
        TfMain &w = *s.window;
        w.show();
        QTRY_VERIFY(namedChild<QPushButton>(w, "btn_Instalar")->isVisible());
        QCOMPARE(namedChild<QLabel>(w, "statusLabel")->text(),
                 QStringLiteral("Download concluído.")); // no count left running
        QCOMPARE(namedChild<QProgressBar>(w, "ProgressBar1")->value(), 100);
        QVERIFY(namedChild<QLabel>(w, "readyLabel")->isVisible());
        QVERIFY(namedChild<QPushButton>(w, "btn_Close")->isEnabled());
        QVERIFY(w.packageDownloaded());
        QTest::mouseClick(namedChild<QPushButton>(w, "btn_Instalar"), Qt::LeftButton);
        QVERIFY(!namedChild<QPushButton>(w, "btn_Instalar")->isEnabled());
        QCOMPARE(namedChild<QProgressBar>(w, "progressBar")->value(), 100);
        QVERIFY(namedChild<QPushButton>(w, "btn_Abrir")->isVisible());
        QCOMPARE(namedChild<QLabel>(w, "readyLabel")->text(), QStringLiteral("Instalação concluída."));
        QCOMPARE(namedChild<QLabel>(w, "statusLabel")->text(), QStringLiteral("Download concluído."));
        QVERIFY(s.reported.isEmpty());
        QVERIFY(!QFile::exists(s.dir.filePath("KORVCON_01009000.zip"))); // installed: the package went
        namedChild<QPushButton>(w, "btn_Abrir")->click();
        QCOMPARE(TestClient::starts(s.dir.path()), QStringList{"01009000"}); // the new client started and proved it
        QVERIFY(!QFileInfo::exists(s.dir.filePath(".korv-anterior")));
        QVERIFY(s.reported.isEmpty());
        m_packages->remove("KORVCON_01009000.zip");
    }

    // Enter presses the button the window offers, as a click would: "Instalar" once the
    // package is downloaded, then "Acessar", which starts the new client.
    void enterPressesTheOfferedButton()
    {
        Station s;
        open(s, m_service);
        offerRelease(s);
        TfMain &w = *s.window;
        w.show();
        auto *install = w.findChild<QPushButton *>(QStringLiteral("btn_Instalar"));
        auto *access = w.findChild<QPushButton *>(QStringLiteral("btn_Abrir"));
        QVERIFY(install && access);
        QTRY_VERIFY(install->isVisible());
        QTest::keyClick(&w, Qt::Key_Return);
        QTRY_VERIFY(access->isVisible());
        QVERIFY(!install->isEnabled());
        QVERIFY(TestClient::starts(s.dir.path()).isEmpty());
        QTest::keyClick(&w, Qt::Key_Enter);
        QCOMPARE(TestClient::starts(s.dir.path()), QStringList{"01009000"});
        m_packages->remove("KORVCON_01009000.zip");
    }

    // A version question that brings no reply says why, the whole of it in view.
    void webUnreachableSaysWhy()
    {
        Station s;
        open(s, m_service);
        const FailingWebHost failing(m_service, QStringLiteral("stranger"));
        QVERIFY(failing.configure(ConfigFile(s.dir.filePath("KORVCon.ini"))));
        TfMain &w = *s.window;
        w.show();
        QLabel *status = namedChild<QLabel>(w, "statusLabel");
        QTRY_VERIFY(namedChild<QPushButton>(w, "btn_Close")->isEnabled());
        QCOMPARE(status->text(),
                 failing.withPort(QStringLiteral("Erro ao acessar web. Tente novamente mais tarde - certificado do "
                                                 "serviço web não confiável: 127.0.0.1:PORT (emitido por uma "
                                                 "autoridade que a estação não reconhece)")));
        QVERIFY(namedChild<QLabel>(w, "lbl_alert")->isVisible());
        QVERIFY2(
            status->heightForWidth(status->width()) <= status->height(),
            qPrintable(QStringLiteral("%1 > %2").arg(status->heightForWidth(status->width())).arg(status->height())));
        QVERIFY(s.reported.isEmpty());
        if (const QString folder = qEnvironmentVariable("KORV_SHOT_DIR"); !folder.isEmpty())
            QVERIFY(w.grab().save(QDir(folder).filePath("updater-web-unreachable.png")));
    }

    // A release whose client does not start is undone, and the window says so; "Fechar"
    // then ends the updater without starting anything more.
    void rollBackShown_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("shot");
        QTest::newRow("exits at once") << "exit"
                                       << "updater-rollback-exit.png";
        QTest::newRow("never proves its start") << "silent"
                                                << "updater-rollback-silent.png";
    }
    void rollBackShown()
    {
        QFETCH(QString, behaviour);
        QFETCH(QString, shot);
        Station s;
        open(s, m_service);
        const QString own = TVersionInfo().fileVersion().code();
        (void)ConfigFile(s.dir.filePath("KORVCon.ini")).write(Settings::StartProofSeconds, 2);
        QVERIFY(TestClient::setBehaviour(s.dir.path(), {{"01009000", behaviour}}));
        offerRelease(s);
        TfMain &w = *s.window;
        w.show();
        QTRY_VERIFY(namedChild<QPushButton>(w, "btn_Instalar")->isVisible());
        QTest::mouseClick(namedChild<QPushButton>(w, "btn_Instalar"), Qt::LeftButton);
        QVERIFY(namedChild<QPushButton>(w, "btn_Abrir")->isVisible());
        namedChild<QPushButton>(w, "btn_Abrir")->click();
        const QString message = QStringLiteral("A versão 1.9.0 não iniciou nesta estação; a versão %1 foi restaurada")
                                    .arg(TVersionInfo().fileVersion().text());
        QVERIFY2(namedChild<QLabel>(w, "statusLabel")->text().startsWith(message),
                 qPrintable(namedChild<QLabel>(w, "statusLabel")->text()));
        QVERIFY(namedChild<QLabel>(w, "lbl_alert")->isVisible());
        QVERIFY(namedChild<QPushButton>(w, "btn_Abrir")->isHidden());
        QVERIFY(namedChild<QPushButton>(w, "btn_Close")->isEnabled());
        QTRY_COMPARE(TestClient::starts(s.dir.path()), (QStringList{"01009000", own}));
        QCOMPARE(embeddedVersionCode(s.dir.filePath("KORVCon")), own);
        QCOMPARE(ConfigFile(s.dir.filePath("KORVCon.ini")).read(Settings::FailedVersion), QStringLiteral("01009000"));
        if (const QString folder = qEnvironmentVariable("KORV_SHOT_DIR"); !folder.isEmpty())
            QVERIFY(w.grab().save(QDir(folder).filePath(shot)));
        namedChild<QPushButton>(w, "btn_Close")->click();
        QCOMPARE(s.exits, QList<int>{0});
        QCOMPARE(TestClient::starts(s.dir.path()).size(), 2); // the restored client runs already
        m_packages->remove("KORVCON_01009000.zip");
    }

    // A package changed after signing is refused as soon as its download ends: never called
    // ready, removed with its statement, the reason on the window; "Fechar" starts the client
    // that is installed.
    void tamperedRefusedBeforeReady()
    {
        Station s;
        open(s, m_service);
        QByteArray publicKey, secretKey;
        QVERIFY(PackageSignature::makeKeyPair(publicKey, secretKey));
        (void)ConfigFile(s.dir.filePath("KORVCon.ini"))
            .writeString("Installation", "UpdatePublicKey", PackageSignature::toBase64(publicKey));
        const QByteArray package = packageWith(s.dir.path(), TestClient::withVersion("01009000"));
        QFile signedCopy(s.dir.filePath("signed.zip"));
        QVERIFY(signedCopy.open(QIODevice::WriteOnly));
        signedCopy.write(package);
        signedCopy.close();
        m_packages->serve(
            "KORVCON_01009000.zip.release",
            PackageSignature::makeStatement("01009000", PackageSignature::sha256Of(signedCopy.fileName()), secretKey)
                .toStdString());
        signedCopy.remove();
        m_packages->serve("KORVCON_01009000.zip", (package + "tail").toStdString());
        m_service.enqueue("/ws/infoVersion.php", {R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"01009000"}]])"});
        TfMain &w = *s.window;
        w.show();
        QTRY_VERIFY(namedChild<QPushButton>(w, "btn_Close")->isEnabled());
        QCOMPARE(s.reported.size(), 1);
        QVERIFY2(s.reported[0].contains("SHA-256 não confere"), qPrintable(s.reported[0]));
        QVERIFY(namedChild<QPushButton>(w, "btn_Instalar")->isHidden());
        QVERIFY(namedChild<QLabel>(w, "readyLabel")->isHidden()); // never "pronta para ser instalada"
        QVERIFY(namedChild<QLabel>(w, "statusLabel")->text().contains("SHA-256 não confere"));
        for (const char *left : {"KORVCON_01009000.zip", "KORVCON_01009000.zip.release", "KORVCON_01009000.zip.part"})
            QVERIFY2(!QFile::exists(s.dir.filePath(left)), left);
        namedChild<QPushButton>(w, "btn_Close")->click();
        QCOMPARE(s.exits, QList<int>{0});
        QTRY_COMPARE(TestClient::starts(s.dir.path()), QStringList{TVersionInfo().fileVersion().code()});
        m_packages->remove("KORVCON_01009000.zip");
        m_packages->remove("KORVCON_01009000.zip.release");
    }

    // One updater per installation: a second start ends with 1 and leaves the first running.
    void secondCopyRefused()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(TestEnvironment::binaryDir() + "/KORVCON_UPDATE", dir.filePath("KORVCON_UPDATE")));
        const ConfigFile ini(dir.filePath("KORVCon.ini"));
        (void)ini.writeString("Installation", "WebBaseAddress", "https://127.0.0.1:1/");
        (void)ini.writeString("Installation", "WebHostRoot", "https://127.0.0.1:1/");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(dir.filePath("KORVCON_UPDATE"));
        QVERIFY(first.waitForStarted());
        // The first copy answers on its socket once it holds the lock and its window is made.
        const QString name = SingleInstance::nameForExecutable(dir.filePath("KORVCON_UPDATE"));
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance(name).callRunning(200), 30000);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(dir.filePath("KORVCON_UPDATE"));
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }
};

// The widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestUpdaterWindow)
#include "tst_updaterwindow.moc"
