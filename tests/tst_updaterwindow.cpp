#include "fixtures/TestStation.h"

#include "updater/TfMain.h"
#include "updater/flow/UpdaterTdm.h"
#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"

#include "config/ConfigFile.h"
#include "platform/VersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {

QByteArray packageWith(const QString &folder, const QByteArray &client)
{
    const QString path = folder + "/made.zip";
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    auto *copy = static_cast<char *>(malloc(size_t(client.size())));
    memcpy(copy, client.constData(), size_t(client.size()));
    zip_file_add(archive, "KORVCon", zip_source_buffer(archive, copy, zip_uint64_t(client.size()), 1), 0);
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
    std::unique_ptr<PackageServer> m_packages;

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
        QVERIFY(QFile::copy(TestEnvironment::binaryDir() + "/KORVCon", s.dir.filePath("KORVCon")));
        s.dm = std::make_unique<UpdaterTdm>(ini.path());
        QCOMPARE(s.dm->DataModuleCreate(), UpdaterTdm::StartResult::NoDatabase);
        s.window = std::make_unique<TfMain>(s.dir.path(), *s.dm);
        s.window->setWaits(0, 0, 0);
        s.window->setErrorReporter([&s](const QString &text) { s.reported << text; });
        s.window->setExitHandler([&s](int code) { s.exits << code; });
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
        for (QWidget *hidden :
             std::initializer_list<QWidget *>{w.img_alert, w.lbl_alert, w.Label1, w.ProgressBar1, w.lbl_aviso,
                                              w.btn_Instalar, w.ProgressBar4, w.btn_Abrir, w.btn_Close})
            QVERIFY(hidden->isHidden());
        QVERIFY(!w.btn_Close->isEnabled());
        QCOMPARE(w.lbl_alert->text(), QStringLiteral("ERRO !"));
        QCOMPARE(w.MenuItem2->text(), QStringLiteral("Sai&r"));
        w.MenuItem2->trigger();
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(s.exits, (QList<int>{0, 0}));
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
        QTRY_VERIFY(s.window->btn_Close->isEnabled());
        QCOMPARE(s.window->windowTitle(), QStringLiteral("KORV Contratos - Atualização de Versão"));
        QCOMPARE(s.window->Label1->text(),
                 QStringLiteral("A versão mais recente (%1) já está instalada").arg(own.text()));
        QVERIFY(s.window->lbl_alert->isHidden());
        QVERIFY(s.window->btn_Instalar->isHidden());
        QVERIFY(s.reported.isEmpty());
        s.window->FormActivate(); // a later activation does nothing
        QCOMPARE(m_service.requests("/ws/infoVersion.php").size(), size_t(1));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void badReplyReported()
    {
        Station s;
        open(s, m_service);
        m_service.enqueue("/ws/infoVersion.php", {"<html>erro</html>"});
        s.window->show();
        QTRY_VERIFY(s.window->btn_Close->isEnabled());
        QCOMPARE(s.reported.size(), 1);
        QVERIFY(s.reported[0].startsWith("Erro ao acessar: a resposta do serviço web não é JSON"));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void downloadInstallAndStart()
    {
        Station s;
        open(s, m_service);
        const QString marker = s.dir.filePath("started");
        m_packages->serve(
            "KORVCON_01009000.zip",
            packageWith(s.dir.path(), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8()).toStdString());
        m_service.enqueue("/ws/infoVersion.php", {R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"01009000"}]])"});
        TfMain &w = *s.window;
        w.show();
        QTRY_VERIFY(w.btn_Instalar->isVisible());
        QCOMPARE(w.Label1->text(), QStringLiteral("Download concluído.")); // no count left running
        QCOMPARE(w.ProgressBar1->value(), 100);
        QVERIFY(w.lbl_aviso->isVisible());
        QVERIFY(w.btn_Close->isEnabled());
        QVERIFY(w.ARR_BAIXOU[0]);
        QTest::mouseClick(w.btn_Instalar, Qt::LeftButton);
        QVERIFY(!w.btn_Instalar->isEnabled());
        QCOMPARE(w.ProgressBar4->value(), 100);
        QVERIFY(w.btn_Abrir->isVisible());
        QCOMPARE(w.lbl_aviso->text(), QStringLiteral("Instalação concluída."));
        QCOMPARE(w.Label1->text(), QStringLiteral("Download concluído."));
        QVERIFY(s.reported.isEmpty());
        w.btn_Abrir->click();
        QVERIFY(!QFile::exists(s.dir.filePath("KORVCON_01009000.zip")));
        QTRY_VERIFY(QFile::exists(marker)); // the new client was started
        m_packages->remove("KORVCON_01009000.zip");
    }
};

QTEST_MAIN(TestUpdaterWindow)
#include "tst_updaterwindow.moc"
