#include "fixtures/FailingWebHost.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/WindowFixture.h"

#include "websvc/LocalWebService.h"
#include "websvc/PackageServer.h"
#include "updater/flow/PackageSignature.h"
#include "windows/TfAbout.h"
#include "windows/TfUpdateV.h"
#include "windows/WebBrowser.h"
#include "engine/update/AboutInfo.h"
#include "config/ConfigFile.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTimer>
#include "text/Rounding.h"

#include <QtTest>

namespace {

// The build part defaults to zero because the codes the service sends have no place for it.
ProgramVersion version(int major, int minor, int release, int build = 0)
{
    ProgramVersion v;
    v.major = major;
    v.minor = minor;
    v.release = release;
    v.build = build;
    return v;
}

// The reply is one object inside two nested arrays, with ID_ERRO 0 for success. The code goes in
// unchecked, so a row can also pass text that is no code. A code is two digits of major, three of
// minor and three of release: 01010000 reads as 1.10.0 and 01002003 as 1.2.3.
QString versionReply(const QString &code)
{
    return QStringLiteral(R"([[{"ID_ERRO":0,"DS_ERRO":"","VERSAO_ATUAL":"%1"}]])").arg(code);
}

// The request body as the window sends it: indented by two spaces, members in order.
QString expectedBody(int unitId, const QString &key, int unitDatabaseId)
{
    // The body is compared as text, so spaces, line breaks and member order all count. The chained
    // arg() calls fill the lowest marker left each time; a key that itself held "%3" would be
    // filled in by the last call.
    return QStringLiteral("{\n  \"ID_LIC\": %1,\n  \"KEY_LIC\": \"%2\",\n  \"ID_UNIDADE_ESTACAO\": 7,\n"
                          "  \"ID_UNIDADE_DATABASE\": %3,\n  \"OP_FIRST_SYNC\": 0,\n  \"ID_MODULO\": 2\n}")
        .arg(unitId)
        .arg(key)
        .arg(unitDatabaseId);
}

// Reads the colour from the label's palette, so only a colour set there is seen, and it must equal
// pure red exactly.
bool isRed(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

// Presses the active modal window's Esc when one appears; records its caption and place.
struct ModalCloser
{
    // The menu commands return only once their window is closed, so the test cannot act on the
    // window itself. This timer fires inside the modal window's own event loop, which is why a
    // closer must exist before the command is called.
    QTimer timer;
    QString caption;
    QPoint position; // the frame's top-left corner
    QPoint client;   // the client area's
    QSize size;
    // Where the window was asked to go. The offscreen platform learns the frame's size
    // only with the first window: a later one may land with its client area there.
    bool placedAt(const QPoint &wanted) const { return position == wanted || client == wanted; }
    // Counts only ticks on which a modal window is up, and never goes back to zero. A second
    // window would be closed at its first tick, so each opening gets a closer of its own.
    int ticks = 0;
    ModalCloser()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // The test for a modal window comes first, so waiting for one does not use up ticks.
            // At 20 ms a tick, the window is read and closed on the fifth tick, about 100 ms after
            // it is first seen.
            if (!modal || ++ticks < 5) // let the window system settle its place first
                return;
            // The values are copied before Esc is sent, since the window may be gone afterwards
            // and the test reads them only after the command has returned.
            caption = modal->windowTitle();
            position = modal->pos();
            client = modal->geometry().topLeft();
            size = modal->size();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        timer.start();
    }
};

} // namespace

class TestVersionWindow : public QObject
{
    Q_OBJECT

    LocalWebService m_service;
    // Declared after the service it is built on, so it is destroyed first and never outlives it.
    std::unique_ptr<PackageServer> m_packages;

    // A ready station that uses the local web service, with or without the unit's rows.
    bool openStation(ReadyStation &s, bool unitParameters, bool online = true)
    {
        if (!s.open(unitParameters) || !m_service.configure(s.station.iniPath()))
            return false;
        if (!online)
            (void)ConfigFile(s.station.iniPath()).writeString("Installation", "ProbeAddress", "https://127.0.0.1:1/");
        return true;
    }

    // The lines a word-wrapped label shows its text on.
    static QStringList wrappedLines(const QLabel *label)
    {
        // A QLabel does not tell where it breaks its text, so the layout is done again with the
        // same text, font and width. The label must already have its final width, or the breaks
        // found here are not those on screen.
        QTextLayout layout(label->text(), label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        // createLine() returns an invalid line once the text is used up, which ends the loop.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, because it
            // decides how many characters the line takes.
            line.setLineWidth(label->width());
            // A wrapped line keeps the space it was broken at; trimming removes it so that a line
            // can be compared with "..." directly.
            lines << label->text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

private slots:
    void initTestCase()
    {
        // When a check fails here, Qt Test skips the test functions, so none of them runs without
        // the engine or the service.
        QVERIFY(TestEnvironment::prepareEngine());
        m_packages = std::make_unique<PackageServer>(m_service);
        QVERIFY(m_service.start());
    }

    // In the station's font: the dots of the first message never wrap alone, and every
    // button shows its caption with room around it, inside the window, none over another.
    void textsAndButtonsFit()
    {
        ReadyStation s;
        QVERIFY(openStation(s, true));
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01010000").toStdString()});
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        w.setInstalledVersion(version(1, 2, 3));
        const QStringList checking = wrappedLines(namedChild<QLabel>(w, "statusLabel"));
        QVERIFY2(!checking.contains(QStringLiteral("...")), qPrintable(checking.join('|')));
        QVERIFY(checking.last().endsWith(QStringLiteral("disponíveis\u00A0...")));
        w.show();
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
        QCOMPARE(int(w.result().outcome), int(VersionCheckOutcome::NewerAvailable));
        QList<QPushButton *> buttons{namedChild<QPushButton>(w, "btn_ver_histrelease"),
                                     namedChild<QPushButton>(w, "btn_Atualizar"),
                                     namedChild<QPushButton>(w, "btn_Close")};
        for (int i = 0; i < buttons.size(); ++i) {
            QPushButton *b = buttons[i];
            QVERIFY2(b->isVisible(), qPrintable(b->text()));
            QVERIFY2(b->width() >= b->sizeHint().width() + TfUpdateV::ButtonPadding, qPrintable(b->text()));
            QVERIFY2(b->geometry().left() >= 10 && b->geometry().right() < w.width() - 9, qPrintable(b->text()));
            if (i > 0)
                QVERIFY2(buttons[i - 1]->geometry().right() < b->geometry().left(), qPrintable(b->text()));
        }
        QVERIFY(w.width() >= 310);
        QCOMPARE(namedChild<QLabel>(w, "statusLabel")->geometry().right(),
                 w.width() - 11); // the message reaches as far as before
        QCOMPARE(w.minimumSize(), w.maximumSize());
    }
    void init() { m_service.clearRequests(); }
    void cleanup() { WebBrowser::setOpener({}); }

    void checkOutcomes_data()
    {
        QTest::addColumn<QString>("reply");       // "-": the connectivity check fails
        QTest::addColumn<bool>("unitParameters"); // PARAMETRO holds the unit's rows
        QTest::addColumn<QString>("installed");   // major.minor.release.build
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message"); // m_statusLabel (prefix for malformed replies)
        QTest::addColumn<QString>("current"); // Label5, empty when not shown
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("offersUpdate");
        QTest::addColumn<QString>("closeCaption");

        using O = VersionCheckOutcome;
        const QString later = "Atualiza&r depois";
        const QString close = "fecha&r";
        QTest::newRow("up to date") << versionReply("01002003") << true << "1.2.3.0" << int(O::UpToDate)
                                    << "A versão instalada é a mais recente."
                                    << "1.2.3" << false << false << close;
        QTest::newRow("newer") << versionReply("01010000") << true << "1.2.3.0" << int(O::NewerAvailable)
                               << "Há uma nova versão disponível."
                               << "1.10.0" << false << true << later;
        // A client newer than the web service's current version is not outdated.
        QTest::newRow("older on the web") << versionReply("01002002") << true << "1.2.3.0" << int(O::InstalledNewer)
                                          << "A versão instalada é mais recente que a do serviço web."
                                          << "1.2.2" << false << false << close;
        QTest::newRow("build part ignored") << versionReply("01002003") << true << "1.2.3.4" << int(O::UpToDate)
                                            << "A versão instalada é a mais recente."
                                            << "1.2.3" << false << false << close;
        QTest::newRow("no connection") << "-" << true << "1.2.3.0" << int(O::NoConnection)
                                       << "Falha ao pesquisar versão (sem conexão)"
                                       << "" << true << false << later;
        QTest::newRow("empty reply") << "" << true << "1.2.3.0" << int(O::EmptyReply) << "Erro ao carregar informações"
                                     << "" << false << false << close;
        QTest::newRow("web error, one line break")
            << R"([[{"ID_ERRO":3,"DS_ERRO":"Licença vencida\\nProcure o suporte"}]])" << true << "1.2.3.0"
            << int(O::WebError) << "Licença vencida\nProcure o suporte"
            << "" << true << false << later;
        QTest::newRow("no unit rows: placeholders") << versionReply("01002003") << false << "1.2.3.0"
                                                    << int(O::UpToDate) << "A versão instalada é a mais recente."
                                                    << "1.2.3" << false << false << close;
        QTest::newRow("version text instead of a code")
            << versionReply("1.2.3") << true << "1.2.3.0" << int(O::BadReply)
            << "Falha ao pesquisar versão: código de versão inválido"
            << "" << true << false << close;
        QTest::newRow("not JSON") << "<html>500</html>" << true << "1.2.3.0" << int(O::BadReply)
                                  << "Falha ao pesquisar versão: a resposta do serviço web não é JSON"
                                  << "" << true << false << close;
        QTest::newRow("no VERSAO_ATUAL") << R"([[{"ID_ERRO":0,"DS_ERRO":""}]])" << true << "1.2.3.0" << int(O::BadReply)
                                         << "Falha ao pesquisar versão: a resposta do serviço web não traz o campo "
                                            "VERSAO_ATUAL"
                                         << "" << true << false << close;
        QTest::newRow("one array only") << R"([{"ID_ERRO":0,"VERSAO_ATUAL":"01002003"}])" << true << "1.2.3.0"
                                        << int(O::BadReply)
                                        << "Falha ao pesquisar versão: a resposta do serviço web não tem o formato"
                                        << "" << true << false << close;
    }
    void checkOutcomes()
    {
        QFETCH(QString, reply);
        QFETCH(bool, unitParameters);
        QFETCH(QString, installed);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(QString, current);
        QFETCH(bool, alert);
        QFETCH(bool, offersUpdate);
        QFETCH(QString, closeCaption);

        ReadyStation s;
        QVERIFY(openStation(s, unitParameters, reply != "-"));
        if (reply != "-")
            m_service.enqueue("/ws/infoVersion.php", {reply.toStdString()});
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        const QStringList parts = installed.split('.');
        w.setInstalledVersion(version(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()));
        QCOMPARE(w.windowTitle(), QStringLiteral("VERIFICAR"));
        QCOMPARE(namedChild<QLabel>(w, "statusLabel")->text(),
                 QStringLiteral("Verificando atualizações disponíveis\u00A0..."));
        w.show();
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
        QCOMPARE(QApplication::overrideCursor(), nullptr); // the hourglass is gone again

        QCOMPARE(int(w.result().outcome), outcome);
        if (outcome == int(VersionCheckOutcome::BadReply))
            QVERIFY2(namedChild<QLabel>(w, "statusLabel")->text().startsWith(message),
                     qPrintable(namedChild<QLabel>(w, "statusLabel")->text()));
        else
            QCOMPARE(namedChild<QLabel>(w, "statusLabel")->text(), message);
        QVERIFY(namedChild<QLabel>(w, "Label2")->isVisible());
        QCOMPARE(namedChild<QLabel>(w, "Label4")->text(), QStringLiteral("1.2.3"));
        QCOMPARE(namedChild<QLabel>(w, "Label5")->isVisible(), !current.isEmpty());
        QCOMPARE(namedChild<QLabel>(w, "Label3")->isVisible(), !current.isEmpty());
        QCOMPARE(namedChild<QLabel>(w, "Label5")->text(), current);
        QCOMPARE(namedChild<QLabel>(w, "lbl_alert")->isVisible(), alert);
        QCOMPARE(namedChild<QLabel>(w, "img_alert")->isVisible(), alert);
        QCOMPARE(namedChild<QLabel>(w, "lbl_alert")->text(), QStringLiteral("ERRO!"));
        QCOMPARE(namedChild<QPushButton>(w, "btn_Atualizar")->isVisible(), offersUpdate);
        if (offersUpdate || outcome == int(VersionCheckOutcome::UpToDate)
            || outcome == int(VersionCheckOutcome::InstalledNewer))
            QCOMPARE(namedChild<QPushButton>(w, "btn_Atualizar")->isEnabled(), offersUpdate);
        QCOMPARE(namedChild<QPushButton>(w, "btn_Close")->text(), closeCaption);
        QCOMPARE(namedChild<QPushButton>(w, "btn_ver_histrelease")->isVisible(),
                 outcome != int(VersionCheckOutcome::NoConnection));
        if (!current.isEmpty()) {
            const bool newer = outcome == int(VersionCheckOutcome::NewerAvailable);
            QCOMPARE(isRed(namedChild<QLabel>(w, "Label2")), newer);
            QCOMPARE(isRed(namedChild<QLabel>(w, "Label4")), newer);
            QCOMPARE(namedChild<QLabel>(w, "Label4")->palette().color(QPalette::WindowText) == QColor(Qt::black),
                     !newer);
            QCOMPARE(namedChild<QLabel>(w, "Label5")->font().bold(), newer);
            QCOMPARE(namedChild<QLabel>(w, "Label3")->font().bold(), newer);
        }
        if (outcome == int(VersionCheckOutcome::WebError))
            QCOMPARE(w.result().message, QStringLiteral("Licença vencida\rProcure o suporte"));

        const auto requests = m_service.requests("/ws/infoVersion.php");
        QCOMPARE(requests.size(), size_t(reply == "-" ? 0 : 1));
        if (!requests.empty()) {
            QCOMPARE(requests[0].method, std::string("POST"));
            QCOMPARE(requests[0].header("Content-Type"), std::string("application/x-www-form-urlencoded"));
            QCOMPARE(QString::fromStdString(requests[0].body),
                     unitParameters ? expectedBody(12, "UNIKEY", 34) : expectedBody(9999, "PADRAO", 9999));
        }
    }

    // An exchange that brings no reply says why after the window's fixed text.
    void emptyReplySaysWhy_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("message");
        QTest::newRow("HTTP 500 without a body") << "status 500"
                                                 << "Erro ao carregar informações - resposta vazia (HTTP 500)";
        QTest::newRow("silent web service") << "silent"
                                            << "Erro ao carregar informações - sem resposta do serviço web em 2 s";
        QTest::newRow("refused certificate") << "stranger"
                                             << "Erro ao carregar informações - certificado do serviço web não "
                                                "confiável: 127.0.0.1:PORT (emitido por uma autoridade que a estação "
                                                "não reconhece)";
    }
    void emptyReplySaysWhy()
    {
        QFETCH(QString, peer);
        QFETCH(QString, message);
        ReadyStation s;
        QVERIFY(openStation(s, true));
        const FailingWebHost failing(m_service, peer);
        QVERIFY(failing.configure(ConfigFile(s.station.iniPath())));
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        w.setInstalledVersion(version(1, 2, 3));
        w.show();
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
        QCOMPARE(int(w.result().outcome), int(VersionCheckOutcome::EmptyReply));
        const QLabel *status = w.findChild<QLabel *>(QStringLiteral("statusLabel"));
        QCOMPARE(status->text(), failing.withPort(message));
        // The whole of it is shown.
        QVERIFY2(
            status->heightForWidth(status->width()) <= status->height(),
            qPrintable(QStringLiteral("%1 > %2").arg(status->heightForWidth(status->width())).arg(status->height())));
        if (const QString folder = qEnvironmentVariable("KORV_SHOT_DIR"); !folder.isEmpty())
            QVERIFY(w.grab().save(
                QDir(folder).filePath(QStringLiteral("version-window-%1.png")
                                          .arg(QString(peer).replace(QLatin1Char(' '), QLatin1Char('-'))))));
    }

    void secondActivationSendsNothing()
    {
        ReadyStation s;
        QVERIFY(openStation(s, true));
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01002003").toStdString()});
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        w.show();
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!w.isActiveWindow());
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        w.onActivated();
        QCOMPARE(m_service.requests("/ws/infoVersion.php").size(), size_t(1));
    }

    // A version that did not start on this station is not offered again; the window says why.
    // Another code is offered as usual.
    void failedVersionNotOffered_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("offersUpdate");
        QTest::newRow("the failed code") << "01009000" << false;
        QTest::newRow("another code") << "01009001" << true;
    }
    void failedVersionNotOffered()
    {
        QFETCH(QString, offered);
        QFETCH(bool, offersUpdate);
        ReadyStation s;
        QVERIFY(openStation(s, true));
        (void)ConfigFile(s.station.iniPath()).write(Settings::FailedVersion, "01009000");
        m_service.enqueue("/ws/infoVersion.php", {versionReply(offered).toStdString()});
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        w.setInstalledVersion(version(1, 2, 3));
        w.show();
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
        QCOMPARE(namedChild<QPushButton>(w, "btn_Atualizar")->isVisible(), offersUpdate);
        if (offersUpdate) {
            QCOMPARE(namedChild<QLabel>(w, "statusLabel")->text(), QStringLiteral("Há uma nova versão disponível."));
            QCOMPARE(ConfigFile(s.station.iniPath()).read(Settings::FailedVersion), QString()); // forgotten
        } else {
            QCOMPARE(int(w.result().outcome), int(VersionCheckOutcome::FailedBefore));
            QCOMPARE(namedChild<QLabel>(w, "statusLabel")->text(),
                     QStringLiteral("A versão 1.9.0 não iniciou nesta estação e foi desfeita; ela não "
                                    "é oferecida de novo até que o serviço web ofereça outra versão."));
            QCOMPARE(namedChild<QPushButton>(w, "btn_Close")->text(), QStringLiteral("fecha&r"));
        }
    }

    void handOver_data()
    {
        QTest::addColumn<bool>("updaterPresent");
        QTest::addColumn<QString>("statement"); // "": the station has no key; "good", "missing", "other code"
        QTest::newRow("updater starts") << true << "";
        QTest::newRow("no updater") << false << "";
        QTest::newRow("signed release verified") << true << "good";
        QTest::newRow("signed release without its statement") << true << "missing";
        QTest::newRow("statement of another code") << true << "other code";
    }
    void handOver()
    {
        QFETCH(bool, updaterPresent);
        QFETCH(QString, statement);
        ReadyStation s;
        QVERIFY(openStation(s, true));
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01009000").toStdString()});
        if (!statement.isEmpty()) {
            QByteArray publicKey, secretKey;
            QVERIFY(PackageSignature::makeKeyPair(publicKey, secretKey));
            const ConfigFile ini(s.station.iniPath());
            (void)ini.writeString("Installation", "UpdatePublicKey", PackageSignature::toBase64(publicKey));
            (void)ini.writeString("Installation", "UpdateAddress", m_service.hostRoot());
            if (statement != "missing")
                m_packages->serve("KORVCON_01009000.zip.release",
                                  PackageSignature::makeStatement(statement == "good" ? "01009000" : "01008000",
                                                                  QByteArray(32, 'a'), secretKey)
                                      .toStdString());
        }
        const bool handsOver = statement.isEmpty() || statement == "good";
        QTemporaryDir folder;
        const QString marker = folder.filePath("updater-started");
        if (updaterPresent) {
            QFile script(folder.filePath("KORVCON_UPDATE"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        w.setInstalledVersion(version(1, 2, 3));
        w.setProgramFolder(folder.path());
        int terminations = 0;
        connect(&w, &TfUpdateV::terminationRequested, [&] { ++terminations; });
        w.show();
        QTRY_VERIFY(namedChild<QPushButton>(w, "btn_Atualizar")->isVisible());
        namedChild<QPushButton>(w, "btn_Atualizar")->click();
        m_packages->remove("KORVCON_01009000.zip.release");
        QVERIFY(!namedChild<QPushButton>(w, "btn_Atualizar")->isVisible());
        if (!handsOver) {
            // An update that cannot be verified does not close the client: it says why.
            QCOMPARE(terminations, 0);
            QVERIFY(w.isVisible());
            QVERIFY(namedChild<QPushButton>(w, "btn_Close")->isVisible());
            QVERIFY(namedChild<QLabel>(w, "lbl_alert")->isVisible());
            QCOMPARE(prompter.notices.size(), 1);
            QVERIFY2(prompter.notices[0].contains(statement == "missing"
                                                      ? "não tem declaração de versão assinada"
                                                      : "é da versão 01008000, não da versão 01009000"),
                     qPrintable(prompter.notices[0]));
            QVERIFY(!QFile::exists(marker));
            return;
        }
        QVERIFY(!namedChild<QPushButton>(w, "btn_Close")->isVisible());
        QCOMPARE(terminations, 1); // the client ends whether the updater started or not
        QVERIFY(!w.isVisible());
        if (updaterPresent) {
            QTRY_VERIFY(QFile::exists(marker));
            QFile started(marker);
            QVERIFY(started.open(QIODevice::ReadOnly));
            QCOMPARE(started.readAll().trimmed(), QByteArray("0")); // no arguments
            QVERIFY(prompter.notices.isEmpty());
        } else {
            QCOMPARE(prompter.notices, QStringList{"PESQUISAR ATUALIZAÇÃO|" + TfUpdateV::StartFailedMessage});
        }
    }

    void escapeAndCloseButton()
    {
        ReadyStation s;
        QVERIFY(openStation(s, true));
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01002003").toStdString()});
        CannedPrompter prompter;
        TfUpdateV w(*s.dm, prompter);
        QVERIFY(w.width() >= 310); // wider when the station's font needs it for the buttons
        // Only the width adapts to the font; the height is fixed.
        QCOMPARE(w.height(), 232);
        QCOMPARE(w.minimumSize(), w.maximumSize());
        w.show();
        QTRY_COMPARE(w.windowTitle(), QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // The main window's help menu: the version window and the About window centred
    // horizontally at +120, over the window even when it fills the screen; closing either
    // leaves the client running.
    void openedFromTheMainWindow()
    {
        WindowFixture f;
        QVERIFY(f.open(true, [&](const ConfigFile &ini) { m_service.configure(ini.path()); }));
        m_service.enqueue("/ws/infoVersion.php", {versionReply("01002003").toStdString()});
        f.window->move(40, 30);
        f.window->resize(1000, 600);
        {
            ModalCloser closer;
            f.window->aboutClicked();
            QCOMPARE(closer.caption, QStringLiteral("Sobre o Sistema"));
            QCOMPARE(closer.size, QSize(460, 271));
            QVERIFY(closer.placedAt(f.window->pos() + QPoint(f.window->width() / 2 - 230, 120)));
        }
        {
            ModalCloser closer;
            f.window->versionWindowClicked();
            QCOMPARE(closer.caption, QStringLiteral("PESQUISAR ATUALIZAÇÃO"));
            QVERIFY(closer.placedAt(
                f.window->pos()
                + QPoint(roundHalfEven(f.window->width() * 0.5) - roundHalfEven(closer.size.width() * 0.5), 120)));
        }
        {
            ModalCloser closer; // panel 0's double-click is the About command
            f.window->statusPanelDoubleClicked(f.bar()->panelRect(0).center());
            QCOMPARE(closer.caption, QStringLiteral("Sobre o Sistema"));
        }
        QVERIFY(f.window->exits.isEmpty());
    }

    void about_data()
    {
        QTest::addColumn<QString>("companyId"); // empty: no row
        QTest::addColumn<QString>("unitId");
        QTest::addColumn<QString>("shownCompanyId");
        QTest::addColumn<QString>("shownUnitId");
        QTest::addColumn<bool>("names");
        QTest::newRow("empty PARAMETRO") << ""
                                         << ""
                                         << "000"
                                         << "000" << false;
        QTest::newRow("7 and 1234") << "7"
                                    << "1234"
                                    << "007"
                                    << "1234" << true;
        QTest::newRow("negative") << "-5"
                                  << "12"
                                  << "-005"
                                  << "012" << true;
    }
    void about()
    {
        QFETCH(QString, companyId);
        QFETCH(QString, unitId);
        QFETCH(QString, shownCompanyId);
        QFETCH(QString, shownUnitId);
        QFETCH(bool, names);
        ReadyStation s;
        QVERIFY(s.open(false));
        const QString insert = "INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) VALUES (?, ?)";
        if (!companyId.isEmpty())
            QVERIFY(s.station.exec(insert, {"pID_EMPRESA", companyId}));
        if (!unitId.isEmpty())
            QVERIFY(s.station.exec(insert, {"pID_UNIDADE", unitId}));
        if (names) {
            QVERIFY(s.station.exec(insert, {"pNM_EMPRESA", "Empresa Ação Ltda"}));
            QVERIFY(s.station.exec(insert, {"pNM_UNIDADE", "Unidade São João"}));
        }
        CannedPrompter prompter;
        TfAbout w(*s.dm, prompter, version(1, 2, 3, 9));
        QCOMPARE(w.windowTitle(), QStringLiteral("Sobre o Sistema"));
        QCOMPARE(w.size(), QSize(460, 271));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(namedChild<QLabel>(w, "lbl_versao")->text(), QStringLiteral("Versão: 1.2.3"));
        // The facts are read beside the window and arrive a moment later.
        QTRY_COMPARE(namedChild<QLabel>(w, "lbl_estacao")->text(), QStringLiteral("Recepção"));
        QCOMPARE(namedChild<QLabel>(w, "lbl_id_licenciada")->text(), shownCompanyId);
        QCOMPARE(namedChild<QLabel>(w, "lbl_id_unidade")->text(), shownUnitId);
        QCOMPARE(namedChild<QLabel>(w, "lbl_licenciada")->text(), names ? "Empresa Ação Ltda" : "(nome não informado)");
        QCOMPARE(namedChild<QLabel>(w, "lbl_unidade")->text(), names ? "Unidade São João" : "(nome não informado)");
        QCOMPARE(namedChild<QPushButton>(w, "btn_Close")->text(), QStringLiteral("Fecha&r"));
        QCOMPARE(namedChild<QPushButton>(w, "btn_Close")->toolTip(), QStringLiteral("Fecha esta janela"));
        w.show();
        QCOMPARE(namedChild<QPushButton>(w, "btn_Close")->geometry().bottomRight() + QPoint(16, 10),
                 QPoint(w.width() - 1, w.height() - 1));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void stationNameMissing()
    {
        ReadyStation s;
        QVERIFY(s.open(false));
        QFile ini(s.station.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        // Renaming the key makes the station's name disappear while the rest of the file stays as
        // it was. The station is already open by then, so load() has to notice the changed file.
        text.replace(QByteArray("NM_ESTACAO"), QByteArray("OUTRA_CHAVE"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
        ini.close();
        QCOMPARE(AboutInfo::load(*s.dm, version(1, 0, 0)).stationName, QStringLiteral("(não informado)"));
    }

    void releaseHistory_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("setting"); // ReleaseHistoryAddress
        QTest::addColumn<bool>("opens");
        QTest::newRow("about, default address") << "about"
                                                << "" << true;
        QTest::newRow("version, setting") << "version"
                                          << "https://docs.example/hist.php" << true;
        QTest::newRow("version, browser fails") << "version"
                                                << "" << false;
        QTest::newRow("about, browser fails") << "about"
                                              << "https://docs.example/hist.php" << false;
    }
    void releaseHistory()
    {
        QFETCH(QString, window);
        QFETCH(QString, setting);
        QFETCH(bool, opens);
        ReadyStation s;
        QVERIFY(openStation(s, true));
        if (!setting.isEmpty())
            (void)ConfigFile(s.station.iniPath()).writeString("Installation", "ReleaseHistoryAddress", setting);
        QStringList opened;
        WebBrowser::setOpener([&](const QUrl &url) {
            opened << url.toString();
            return opens;
        });
        CannedPrompter prompter;
        if (window == "about") {
            TfAbout w(*s.dm, prompter);
            namedChild<QPushButton>(w, "btn_ver_histrelease")->click();
        } else {
            TfUpdateV w(*s.dm, prompter); // not shown: no check is made
            namedChild<QPushButton>(w, "btn_ver_histrelease")->click();
            QCOMPARE(QApplication::overrideCursor(), nullptr);
        }
        const QString address = setting.isEmpty() ? m_service.hostRoot() + "vhistory.php" : setting;
        QCOMPARE(opened, QStringList{address});
        QCOMPARE(prompter.notices.size(), opens ? 0 : 1);
        if (!opens)
            QVERIFY(prompter.notices[0].contains(address));
        QVERIFY(m_service.requests("/ws/infoVersion.php").empty());
    }
};

// Creates the application object and runs the slots. The moc file has to be included after the
// class because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestVersionWindow)
#include "tst_versionwindow.moc"
