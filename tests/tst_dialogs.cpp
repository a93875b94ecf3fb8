/*
 * Opens the log viewer, password change, configuration and password recovery dialogs in turn,
 * works them with simulated keys and clicks, and checks the widgets, the station database, the INI
 * file and the requests that the local web service received. Tests that need a database build
 * their own Station, while one web service is started for the whole class and its list of requests
 * is emptied before each test. Two orders matter throughout: a scripted reply is queued before the
 * click that sends the request, and a whenModal handler is armed before the call that opens the
 * modal window, because that call returns only when the window has closed. Widgets are looked up
 * by object name, so renaming one in a dialog breaks the tests here.
 */
#include "fixtures/LogViewerParts.h"
#include "fixtures/WindowFixture.h"

#include "websvc/LocalWebService.h"
#include "windows/TfConfig.h"
#include "windows/TfRecuperarSenha.h"
#include "windows/TfShowLog.h"
#include "windows/TfTrocaSenha.h"
#include "config/InstallSettings.h"
#include "security/PasswordVerifier.h"
#include "web/WebApi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace parts = MainWindowParts;

// Lets a ScriptedReply travel inside a QVariant, which the "reply" column of recoveryFailures
// needs. The macro has to stand outside any namespace and before the first use as a column type.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The two paths under which replies are queued and requests counted: this one for what "Aplicar"
// sends, the next for the password recovery.
const std::string kParameters = "/ws/cadParam.php";
const std::string kPasswordMail = "/sendMailRedPassFromDesk.php";
// The current password in clear text. Station::open and the password change tests turn it into a
// verifier, so typing this text is what the dialogs have to accept as the current password.
const QString kCurrent = QStringLiteral("Atual#1");

// Runs `act` on the next modal window once it is up (the caller then opens it modally). A
// modal window still open after `act` is closed, so that a failed check cannot hang the run.
void whenModal(const std::function<void(QWidget *)> &act)
{
    // The timer has no parent and outlives this call, so it frees itself with deleteLater once it
    // has fired for the last time. It ticks only while an event loop runs, which is the one the
    // modal window starts.
    auto *poll = new QTimer;
    poll->setInterval(10);
    // The count is shared because the handler is a copied lambda that goes on running after this
    // function has returned; a local variable would be gone by then.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, act] {
        // Without a modal window the handler waits for the next tick. 500 ticks of 10 ms make
        // about 5 seconds; after that it gives up without calling `act`, and the caller notices
        // because nothing was recorded.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 500)
            return;
        // Stopped before `act` runs: `act` may process events or open a further modal window, and
        // a timer still ticking would then call it a second time.
        poll->stop();
        poll->deleteLater();
        if (!modal)
            return;
        act(modal);
        // The pointers are compared first, so `modal` is used only while it is still the active
        // modal window. If `act` has closed it, nothing more is done.
        if (QApplication::activeModalWidget() == modal && modal->isVisible())
            modal->close();
    });
    poll->start();
}

// A dialog's message line and the timer that clears it, as every dialog names them.
QLabel *messageLine(const QWidget &dialog)
{
    return namedChild<QLabel>(dialog, QStringLiteral("lbl_msg"));
}
QTimer *messageTimer(const QWidget &dialog)
{
    return ownTimer(dialog, QStringLiteral("messageTimer"));
}

// Reads the colour from the label's palette, in the role a QLabel draws its text with, so the
// checks compare exact colours: red (255, 0, 0) for errors, blue (0, 0, 255) for success and
// hints.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

// Builds the reply that accepts a new password: an array of one object with error number 0 and a
// PARAMETROS list whose one item names DS_SENHA. passwordReply(3, "x") gives an item with
// ID_USUARIO_UNIDADE 3 and DS_PARAMETRO "x"; the user number has to be that of the Station's user.
std::string passwordReply(int userId, const std::string &password)
{
    ordered_json item;
    item["OP_OWNER"] = 2;
    item["ID_PARAMETRO"] = 0;
    item["ID_USUARIO_UNIDADE"] = userId;
    item["OP_PARAMETRO"] = "DS_SENHA";
    item["DS_PARAMETRO"] = password;
    item["OP_HAS_FILE"] = 0;
    ordered_json object;
    object["ID_ERRO"] = 0;
    object["DS_ERRO"] = "";
    // array() states that a list of one element is meant. Bare braces around a single JSON value
    // may be taken as the value itself, depending on the compiler.
    object["PARAMETROS"] = ordered_json::array({item});
    return ordered_json::array({object}).dump();
}

} // namespace

// The password change, configuration and password recovery dialogs, driven as a user does,
// against a real station database and the local HTTPS web service.
class TestDialogs : public QObject
{
    Q_OBJECT

    LocalWebService m_service;

    // A main window with its database and INI file, plus one registered user, number 3, whom the
    // configuration and recovery tests work on. The other helpers use what open() has set up, so
    // call open() first and check its result.
    struct Station : WindowFixture
    {
        bool open(LocalWebService &service)
        {
            return WindowFixture::open(
                true, [&](const ConfigFile &ini) { service.configure(ini.path()); },
                [](TestStation &st) {
                    return st.exec(
                        "INSERT INTO USUARIO (ID_USUARIO_UNIDADE, DS_EMAIL, DS_SENHA, NM_USUARIO, OP_STATUS) "
                        "VALUES (3, 'Ana@korv.com.br', ?, 'Ana Souza', 1)",
                        {*PasswordVerifier::make(kCurrent)});
                });
        }
        // Points the station's web addresses at port 1 of the local machine, where a connection is
        // expected to be refused at once instead of running into a timeout. Call it after open(),
        // which configures the same INI file, and before the dialog is used.
        void unreachable() const
        {
            for (const char *key : {"WebBaseAddress", "WebHostRoot", "ProbeAddress"})
                (void)ini().writeString(QString::fromLatin1(InstallSettings::Section), QLatin1String(key),
                                        QStringLiteral("https://127.0.0.1:1/"));
        }
        // The verifier now in the database for user 3. Tests compare it before and after a step to
        // show that a password was not stored, or pass it to PasswordVerifier::verify to show that
        // it was.
        QString stored() const
        {
            return station.scalar("SELECT DS_SENHA FROM USUARIO WHERE ID_USUARIO_UNIDADE = 3").toString();
        }
        // The configuration dialog as its opener leaves it before showing it.
        std::unique_ptr<TfConfig> config(int page = 0)
        {
            // The dialog works on the fixture's database module and window, so the result has to
            // be declared after the Station: locals are destroyed in reverse order, and the dialog
            // then goes first.
            auto dialog = std::make_unique<TfConfig>(*dm, 3, window.get());
            dialog->openAtPage(page);
            return dialog;
        }
        // Configurações on the screen, of a station whose web service cannot be reached;
        // empty when the dialog never showed.
        std::unique_ptr<TfConfig> shownConfig()
        {
            // The addresses are changed before the dialog is built, so that nothing it does can
            // reach the service.
            unreachable();
            auto dialog = config();
            dialog->show();
            return QTest::qWaitForWindowExposed(dialog.get()) ? std::move(dialog) : nullptr;
        }
    };

private slots:
    // Qt Test runs this once before the tests; if a check fails here, the test functions are not
    // run at all.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        QVERIFY(m_service.start());
    }
    // Runs before each test and each data row, so that a count of requests covers that row alone.
    void init() { m_service.clearRequests(); }
    // Runs after each test and data row. A dialog that sets a wait cursor and leaves by a path
    // that doesn't restore it fails here, even if the test's own checks passed.
    void cleanup() { QCOMPARE(QApplication::overrideCursor(), nullptr); }

    // ---------------------------------------------------------------- log viewer

    // With more runs than the list shows at once (a scroll bar), every start time shows
    // whole in the station's font; the list widens with the window, in proportion.
    void logViewerShowsWholeStartTimes()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // The minutes run from 13:10 to 13:39, all different, so no two runs share a minute and
        // the lines keep their short form without seconds.
        for (int run = 0; run < 30; ++run)
            QVERIFY(s.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES (?, 7, ?)",
                                   {QDateTime(QDate(2026, 12, 14), QTime(13, 10 + run % 40)), QStringLiteral("run")}));
        TfShowLog log(*s.dm);
        QVERIFY(log.loadLogs());
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QVERIFY(LogViewerParts::runList(log)->verticalScrollBar()->isVisible());
        QVERIFY(!LogViewerParts::runList(log)->horizontalScrollBar()->isVisible());
        const QFontMetrics metrics = LogViewerParts::runList(log)->fontMetrics();
        // Compares the width of each line's text, plus 6 pixels of allowance, with the width of
        // the list's visible area. The viewport leaves out the scroll bar, so a bar that covers
        // the end of a line makes this false.
        const auto allShowWhole = [&] {
            for (int i = 0; i < LogViewerParts::runList(log)->count(); ++i) {
                const QString text = LogViewerParts::runList(log)->item(i)->text();
                if (metrics.horizontalAdvance(text) + 6 > LogViewerParts::runList(log)->viewport()->width())
                    return false;
            }
            return true;
        };
        QVERIFY(allShowWhole());
        QVERIFY(LogViewerParts::closeButton(log)->width() >= LogViewerParts::closeButton(log)->sizeHint().width());
        // The window opens at its minimum size: the user can enlarge it but never shrink it until
        // start times are cut off.
        QCOMPARE(log.minimumSize(), log.size());

        // Copies of both rectangles, taken before the resize; the checks below are all about how
        // much each part gained.
        const QRect listBefore = LogViewerParts::runList(log)->geometry();
        const QRect textBefore = LogViewerParts::logText(log)->geometry();
        log.resize(log.width() + 200, log.height() + 100);
        // Waits, processing events, until the new layout has taken effect. The checks that follow
        // read the geometry directly and rely on this one having passed.
        QTRY_COMPARE(LogViewerParts::runList(log)->height(), listBefore.height() + 100);
        QVERIFY(LogViewerParts::runList(log)->width() > listBefore.width());
        QVERIFY(LogViewerParts::logText(log)->width() > textBefore.width());
        // The two gains have to add up to the 200 pixels given to the window, so the margins and
        // the gap between list and text keep their width.
        QCOMPARE(LogViewerParts::runList(log)->width() - listBefore.width() + LogViewerParts::logText(log)->width()
                     - textBefore.width(),
                 200);
        QVERIFY(LogViewerParts::runList(log)->width() - listBefore.width()
                < LogViewerParts::logText(log)->width() - textBefore.width()); // the text gains more
        // QRect::right() is the last column inside the rectangle, so 9 more means a gap of 8
        // pixels. With right() at 107 the text starts at 116, and columns 108 to 115 lie between.
        QCOMPARE(LogViewerParts::logText(log)->geometry().left(), LogViewerParts::runList(log)->geometry().right() + 9);
        // The same rule gives the right margin: in a window 600 wide, a button whose right() is
        // 591 leaves 600 - 591 - 1 = 8 pixels.
        QCOMPARE(log.width() - LogViewerParts::closeButton(log)->geometry().right() - 1, 8);
        QVERIFY(allShowWhole());
        // The key is sent to the list, not to the window, so this also shows that the list lets
        // Esc through to the dialog.
        QTest::keyClick(LogViewerParts::runList(log), Qt::Key_Escape);
        QVERIFY(!log.isVisible());
    }

    // Each run's outcome is marked in the list, a failed one in red; runs that started in the
    // same minute show their seconds, so that no two lines read alike.
    void logViewerMarksEachOutcome()
    {
        Station s;
        QVERIFY(s.open(m_service));
        const QDate day(2026, 12, 14);
        // Stored oldest first. The first two share the minute 23:39 and the third has 23:41 to
        // itself; one ended well, one failed on a web reply and one was interrupted, so each kind
        // of mark appears once.
        const QList<QPair<QTime, QString>> runs = {
            {QTime(23, 39, 5),
             QStringLiteral("14/12/2026 23:39:05 - Recepção\rSem atualizações.\rTempo de execução: 0,010 min.")},
            {QTime(23, 39, 40),
             QStringLiteral("14/12/2026 23:39:40 - Recepção\rERRO API WEB (parse json) - importação do dia "
                            "2026-12-14, https://x/ws/refreshaDia_W2L.php: o texto recebido não é "
                            "JSON válido (byte 1)")},
            {QTime(23, 41, 0),
             QStringLiteral("14/12/2026 23:41:00 - Recepção\rAtualização interrompida: o programa foi "
                            "encerrado")},
        };
        for (const auto &[time, text] : runs)
            QVERIFY(s.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES (?, 7, ?)",
                                   {QDateTime(day, time), text}));
        TfShowLog log(*s.dm);
        QVERIFY(log.loadLogs());
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        QStringList shown;
        for (int i = 0; i < LogViewerParts::runList(log)->count(); ++i)
            shown << LogViewerParts::runList(log)->item(i)->text();
        // Newest first, the reverse of the insertion. 23:41 stands alone and shows no seconds,
        // while the two runs of 23:39 show :40 and :05.
        QCOMPARE(shown, (QStringList{"14/12/2026  23:41  interrompida", "14/12/2026  23:39:40  falhou",
                                     "14/12/2026  23:39:05  ok"}));
        // Row 1 is the failed run and has to be red; row 2 ended well and must not be.
        QCOMPARE(LogViewerParts::runList(log)->item(1)->foreground().color(), QColor(255, 0, 0));
        QVERIFY(LogViewerParts::runList(log)->item(2)->foreground().color() != QColor(255, 0, 0));
        const QFontMetrics metrics = LogViewerParts::runList(log)->fontMetrics();
        // Seconds and outcome make these lines longer than a bare start time, so the fit is
        // checked again with them; a failure names the line that is cut.
        for (const QString &text : shown)
            QVERIFY2(metrics.horizontalAdvance(text) + 6 <= LogViewerParts::runList(log)->viewport()->width(),
                     qPrintable(text));
    }

    // ---------------------------------------------------------------- password change

    void passwordChange_data()
    {
        // Each row fills the three fields, then gives the expected message and the field that gets
        // the focus, or, with an empty message, the password handed on.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("accepted"); // the new password the opener gets
        // Two rules are broken at once: fields are empty and the current password is wrong. The
        // expected text is that of the wrong password, while the next row, whose current password
        // is right, gets the message about empty fields.
        QTest::newRow("all empty: the later check wins") << ""
                                                         << ""
                                                         << ""
                                                         << "SENHA ATUAL NÃO CONFERE"
                                                         << "ed_DS_SENHA_ATUAL"
                                                         << "";
        QTest::newRow("new and repeat empty") << kCurrent << ""
                                              << ""
                                              << "INFORME TODOS OS CAMPOS"
                                              << "ed_DS_SENHA_ATUAL"
                                              << "";
        QTest::newRow("new and repeat differ") << kCurrent << "Nova#1"
                                               << "Nova#2"
                                               << "REPITA CORRETAMENTE A NOVA SENHA"
                                               << "ed_DS_SENHA_NOVA_REPEAT"
                                               << "";
        // Again two rules are broken, and here the differing repetition is reported rather than
        // the wrong current password. Together with the first row this fixes the rank of the
        // messages.
        QTest::newRow("wrong current and differ") << "errada"
                                                  << "Nova#1"
                                                  << "Nova#2"
                                                  << "REPITA CORRETAMENTE A NOVA SENHA"
                                                  << "ed_DS_SENHA_NOVA_REPEAT"
                                                  << "";
        QTest::newRow("wrong current") << "errada"
                                       << "Nova#1"
                                       << "Nova#1"
                                       << "SENHA ATUAL NÃO CONFERE"
                                       << "ed_DS_SENHA_ATUAL"
                                       << "";
        // Outer blanks go from all three fields before comparing: "  Nova Senha " and "Nova Senha"
        // count as equal, and " Atual#1  " matches the current password. The blank inside the new
        // password stays.
        QTest::newRow("blanks around are removed") << " Atual#1  "
                                                   << "  Nova Senha "
                                                   << "Nova Senha"
                                                   << ""
                                                   << ""
                                                   << "Nova Senha";
        QTest::newRow("new may equal current") << kCurrent << kCurrent << kCurrent << ""
                                               << "" << kCurrent;
    }
    void passwordChange()
    {
        QFETCH(QString, current);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, accepted);
        TfTrocaSenha dialog;
        // The dialog is given a verifier, not the password, so it has to check the typed text
        // against that.
        dialog.setCurrentPassword(*PasswordVerifier::make(kCurrent));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ALTERAR MINHA SENHA"));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QVERIFY(messageLine(dialog)->isHidden());
        dialog.show();
        // Waits for the window to be active, not just exposed, because the keyboard focus is
        // checked further down and belongs to the active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_ATUAL")->setText(current);
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA")->setText(newPassword);
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA_REPEAT")->setText(repeat);
        // No row expects the focus in this middle field, so when it is later found elsewhere, the
        // dialog itself must have moved it there.
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA")->setFocus();
        QTest::keyClick(namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA"), Qt::Key_Return); // the default button
        QCOMPARE(dialog.entriesAccepted(), message.isEmpty());
        // An accepted row ends here, as the dialog has closed with its result; the checks below
        // are for refused entries, which keep it open.
        if (message.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.newPassword(), accepted);
            return;
        }
        QVERIFY(dialog.isVisible());
        QCOMPARE(messageLine(dialog)->text(), message);
        QVERIFY(messageLine(dialog)->isVisible());
        QCOMPARE(textColour(messageLine(dialog)), QColor(255, 0, 0));
        QVERIFY(messageLine(dialog)->font().bold());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QVERIFY(messageTimer(dialog)->isActive());
        QCOMPARE(messageTimer(dialog)->interval(), 4000);
        // Called directly, so that the row need not wait the 4 seconds. It has to stop the timer
        // as well as hide the line, or an old timer could clear a later message too early.
        dialog.clearMessage();
        QVERIFY(messageLine(dialog)->isHidden());
        QVERIFY(!messageTimer(dialog)->isActive());
    }

    void passwordChangeCancelAndHelp()
    {
        TfTrocaSenha dialog;
        dialog.setCurrentPassword(*PasswordVerifier::make(kCurrent));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Help is shown on the same message line and with the same timer as an error, but not in
        // bold.
        QTest::mouseClick(namedChild<QToolButton>(dialog, "btn_Ajuda"), Qt::LeftButton);
        QCOMPARE(messageLine(dialog)->text(), QStringLiteral("AJUDA AINDA NÃO DISPONÍVEL"));
        QVERIFY(!messageLine(dialog)->font().bold());
        QVERIFY(messageTimer(dialog)->isActive());
        // The entries are filled in correctly, so they would have been accepted; the refused
        // result below is therefore due to Esc alone.
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_ATUAL")->setText(kCurrent);
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA")->setText(QStringLiteral("x"));
        namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA_REPEAT")->setText(QStringLiteral("x"));
        QTest::keyClick(namedChild<QLineEdit>(dialog, "ed_DS_SENHA_NOVA_REPEAT"), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.entriesAccepted());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // ---------------------------------------------------------------- configuration

    void configurationOpener()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // Nobody is signed in yet and no handler is armed, so this call has to come back with a
        // message on the main window's bar and without opening a modal dialog.
        s.window->settingsClicked(0);
        QCOMPARE(parts::messageBar(*s.window)->text(), QStringLiteral("ERRO: USUÁRIO NÃO LOGADO"));

        (void)s.ini().writeString("Preferences", "syncOnQuit", "1");
        // This row and the INI value before it are stored before the dialog opens. They account
        // for the ticks on "cb_opValAutoCD" and "cb_syncOnQuit" in the list checked below.
        QVERIFY(s.station.exec("INSERT INTO PARAMETRO_USR VALUES (40, 3, 'op_ValAuto', '1')"));
        s.signIn(3);
        s.window->move(40, 30);
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // The handler collects plain text and the comparison follows outside it, because a failed
        // QCOMPARE inside a lambda would leave only the lambda. An empty list means that the
        // expected dialog never came up.
        QStringList seen;
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<TfConfig *>(modal);
            if (!dialog)
                return;
            seen << dialog->windowTitle() << QString::number(dialog->x() - s.window->x())
                 << QString::number(dialog->y() - s.window->y()) << QString::number(dialog->width())
                 << QString::number(dialog->height()) << QString::number(dialog->minimumWidth())
                 << QString::number(dialog->minimumHeight())
                 << QString::number(namedChild<QTabWidget>(*dialog, "pc1")->currentIndex())
                 << QString::number(namedChild<QTabWidget>(*dialog, "pc1")->tabBar()->isVisible())
                 << namedChild<QLabel>(*dialog, "lbl_usr_email")->text()
                 << namedChild<QLabel>(*dialog, "lbl_usr_nome")->text()
                 << QString::number(namedChild<QCheckBox>(*dialog, "cb_syncOnQuit")->isChecked())
                 << QString::number(namedChild<QCheckBox>(*dialog, "cb_syncOnStart")->isChecked())
                 << QString::number(namedChild<QCheckBox>(*dialog, "cb_opValAutoCD")->isChecked())
                 << QString::number(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled())
                 << QString::number(dialog->windowIcon().isNull());
            // Closes the dialog, which lets the settingsClicked call below return.
            QTest::keyClick(namedChild<QTreeWidget>(*dialog, "tv1"), Qt::Key_Escape);
        });
        s.window->settingsClicked(1);
        // In the order collected: title, offset (2, 90) from the main window, size 600 x 466,
        // minimum 600 x 390, page 1, tab bar hidden, address, name, the three boxes as 1, 0, 1,
        // "Aplicar" disabled, and 0 because the window icon is not null.
        QCOMPARE(seen, (QStringList{"CONFIGURAÇÕES", "2", "90", "600", "466", "600", "390", "1", "0", "Ana@korv.com.br",
                                    "Ana Souza", "1", "0", "1", "0", "0"}));
        QVERIFY(m_service.requests().empty());
    }

    void pagesAndFilter()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // The dialog is never shown in this test. The checks therefore use the current page, the
        // tree items' own hidden flag and the label's text, which hold without a window on the
        // screen.
        auto dialog = s.config(0);
        QCOMPARE(namedChild<QTabWidget>(*dialog, "pc1")->currentWidget(), namedChild<QWidget>(*dialog, "TabSheet1"));
        // Choosing a tree item turns the page: the second item at the top level leads to
        // TabSheet3.
        namedChild<QTreeWidget>(*dialog, "tv1")
            ->setCurrentItem(namedChild<QTreeWidget>(*dialog, "tv1")->topLevelItem(1));
        QCOMPARE(namedChild<QTabWidget>(*dialog, "pc1")->currentWidget(), namedChild<QWidget>(*dialog, "TabSheet3"));
        // The filter hides the items that don't match instead of removing them, so the items keep
        // their index and emptying the field brings them back.
        QTest::keyClicks(namedChild<QLineEdit>(*dialog, "TreeFilterEdit1"), QStringLiteral("usu"));
        QVERIFY(namedChild<QTreeWidget>(*dialog, "tv1")->topLevelItem(0)->isHidden());
        QVERIFY(!namedChild<QTreeWidget>(*dialog, "tv1")->topLevelItem(1)->isHidden());
        namedChild<QLineEdit>(*dialog, "TreeFilterEdit1")->clear();
        QVERIFY(!namedChild<QTreeWidget>(*dialog, "tv1")->topLevelItem(0)->isHidden());
        QTest::mouseClick(namedChild<QToolButton>(*dialog, "btn_Ajuda"), Qt::LeftButton);
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("AJUDA AINDA NÃO DISPONÍVEL"));
        QCOMPARE(textColour(messageLine(*dialog)), QColor(255, 0, 0));
    }

    // "Ao iniciar" alone: the INI file is written, nothing is sent, success even offline.
    void generalPreferenceOffline()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.unreachable();
        auto dialog = s.config();
        QVERIFY(!namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled()); // loading is no change
        namedChild<QCheckBox>(*dialog, "cb_syncOnStart")->click();
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
        namedChild<QPushButton>(*dialog, "btn_Aplicar")->click();
        // With the addresses out of reach, an attempt to send would end in the connection error
        // that decimalsOffline expects. The success message is what shows that this preference
        // needs no web service.
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("ALTERAÇÕES EFETIVADAS COM SUCESSO"));
        QCOMPARE(textColour(messageLine(*dialog)), QColor(0, 0, 255));
        QVERIFY(!namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
        QVERIFY(dialog->configApplied());
        QVERIFY(m_service.requests().empty());
        QCOMPARE(s.ini().readString("Preferences", "syncOnStart"), QStringLiteral("1"));
        QCOMPARE(s.ini().readString("Preferences", "syncOnQuit"), QStringLiteral("0"));
        QCOMPARE(s.ini().readString("Preferences", "verNVini"), QStringLiteral("0"));
    }

    void decimalsOffline()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.unreachable();
        auto dialog = s.config(1);
        // Unlike the start and quit preferences, this one has to go through the web service, so
        // applying it offline fails and the change stays pending.
        namedChild<QCheckBox>(*dialog, "cb_opValAutoCD")->click();
        namedChild<QPushButton>(*dialog, "btn_Aplicar")->click();
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("ERRO: Sem conexão web. Tente novamente"));
        QCOMPARE(textColour(messageLine(*dialog)), QColor(255, 0, 0));
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled()); // still pending
        QVERIFY(!dialog->configApplied());
        // The entry keeps its changed flag after the failure, which is how the dialog still knows
        // what to send on the next try.
        QVERIFY(dialog->changes().table()[ConfigurationChanges::DecimalsEntry].changed);

        // "Ok" with the failure pending stays open with the message.
        dialog->show();
        // Shown only now, because the next check is about the dialog staying visible after "Ok".
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        namedChild<QPushButton>(*dialog, "btn_Ok")->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("ERRO: Sem conexão web. Tente novamente"));
    }

    void okWithNothingPending()
    {
        Station s;
        QVERIFY(s.open(m_service));
        auto dialog = s.config();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        namedChild<QPushButton>(*dialog, "btn_Ok")->click();
        QVERIFY(!dialog->isVisible());
        // Accepted alone doesn't mean that something was saved: with nothing pending the result is
        // Accepted while configApplied() stays false, so an opener that wants to know about
        // changes has to ask the latter.
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->configApplied());
        QVERIFY(m_service.requests().empty());
    }

    // The password chosen in the change dialog goes out with "Aplicar"; locally only a
    // verifier, and only once the reply lists it.
    void passwordChangeApplied()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // Kept to compare with after each step: confirming the change dialog, a refusal and an
        // empty reply must all leave the stored verifier as it was.
        const QString before = s.stored();
        auto dialog = s.config(1);
        dialog->move(100, 50);
        dialog->show(); // placed from where the dialog is on the screen
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QStringList seen;
        whenModal([&](QWidget *modal) {
            auto *change = qobject_cast<TfTrocaSenha *>(modal);
            if (!change)
                return;
            // Recorded before anything is typed, which is why entriesAccepted() is expected as
            // "0".
            seen << change->windowTitle() << QString::number(change->x() - dialog->x())
                 << QString::number(change->y() - dialog->y()) << QString::number(change->entriesAccepted());
            QTest::keyClicks(namedChild<QLineEdit>(*change, "ed_DS_SENHA_ATUAL"), kCurrent);
            // Typed with a blank on either side and repeated without them. The request checked at
            // the end holds "Nova#Senha9", so the blanks must be gone by then.
            QTest::keyClicks(namedChild<QLineEdit>(*change, "ed_DS_SENHA_NOVA"), QStringLiteral(" Nova#Senha9 "));
            QTest::keyClicks(namedChild<QLineEdit>(*change, "ed_DS_SENHA_NOVA_REPEAT"), QStringLiteral("Nova#Senha9"));
            namedChild<QPushButton>(*change, "btn_GravaCli")->click();
        });
        namedChild<QToolButton>(*dialog, "btn_chanjapass")->click();
        // The change dialog opens 210 to the right of and 230 below the configuration dialog: with
        // that one at (100, 50), it comes up at (310, 280).
        QCOMPARE(seen, (QStringList{"ALTERAR MINHA SENHA", "210", "230", "0"}));
        QCOMPARE(messageLine(*dialog)->text(),
                 QStringLiteral("Clique no botão \"Aplicar\" para efetivar a troca da senha"));
        QCOMPARE(textColour(messageLine(*dialog)), QColor(0, 0, 255));
        // This hint stays for 6 seconds, longer than the 4 seconds of the change dialog's errors.
        QCOMPARE(messageTimer(*dialog)->interval(), 6000);
        QVERIFY(messageTimer(*dialog)->isActive());
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
        QCOMPARE(s.stored(), before); // not stored yet

        // A refusal keeps it pending.
        m_service.enqueue(kParameters, {R"([{"ID_ERRO":3,"DS_ERRO":"Senha fraca"}])"});
        // The message is read straight after the click, so the request and its reply are dealt
        // with inside click(). That is why the reply has to be in the queue beforehand.
        namedChild<QPushButton>(*dialog, "btn_Aplicar")->click();
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("Senha fraca"));
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
        QCOMPARE(s.stored(), before);

        // An empty reply too.
        m_service.enqueue(kParameters, {"", 200, 0, true});
        namedChild<QPushButton>(*dialog, "btn_Aplicar")->click();
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("ERRO API WEB"));
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());

        // This reply reports no error and lists the password for user 3, so now the change is
        // complete and the new verifier is stored.
        m_service.enqueue(kParameters, {passwordReply(3, "Nova#Senha9")});
        namedChild<QPushButton>(*dialog, "btn_Aplicar")->click();
        QCOMPARE(messageLine(*dialog)->text(), QStringLiteral("ALTERAÇÕES EFETIVADAS COM SUCESSO"));
        QVERIFY(dialog->configApplied());
        // Three clicks, three requests: after the refusal and after the empty reply the same
        // change was sent again, without the user typing it anew.
        const auto requests = m_service.requests(kParameters);
        QCOMPARE(requests.size(), size_t(3));
        // Compared as text, and ordered_json keeps the order of the keys, so a change in their
        // order fails here just as a changed value does.
        QCOMPARE(
            ordered_json::parse(requests.back().body)["PARAMETROS"].dump(),
            std::string(R"([{"OP_OWNER":2,"OP_PARAMETRO":"DS_SENHA","DS_PARAMETRO":"Nova#Senha9","OP_HAS_FILE":0}])"));
        // The stored text is a verifier and not the password, so it is checked through verify()
        // rather than by comparing strings.
        QVERIFY(PasswordVerifier::verify(QStringLiteral("Nova#Senha9"), s.stored()));
        QVERIFY(!namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
    }

    // A new password confirmed and then the dialog closed ("Fechar", Esc or the window's
    // close button): the user is asked, and the answer is what happens.
    void closingWithThePasswordPending_data()
    {
        // The rows try all three answers with "Fechar", and then Esc and the window's close button
        // with one answer each. The answers carry the "&" of their shortcut key because they are
        // compared with the button's text as it is.
        QTest::addColumn<QString>("closeWith");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Fechar, Voltar") << "Fechar"
                                        << "&Voltar";
        QTest::newRow("Fechar, Descartar") << "Fechar"
                                           << "&Descartar";
        QTest::newRow("Fechar, Aplicar") << "Fechar"
                                         << "&Aplicar";
        QTest::newRow("Esc, Aplicar") << "Esc"
                                      << "&Aplicar";
        QTest::newRow("close button, Descartar") << "window"
                                                 << "&Descartar";
    }
    void closingWithThePasswordPending()
    {
        QFETCH(QString, closeWith);
        QFETCH(QString, answer);
        Station s;
        QVERIFY(s.open(m_service));
        const QString before = s.stored();
        auto dialog = s.config(1);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Serves one modal window only, the change dialog. The question that comes later needs a
        // handler of its own.
        whenModal([&](QWidget *modal) {
            if (auto *change = qobject_cast<TfTrocaSenha *>(modal)) {
                QTest::keyClicks(namedChild<QLineEdit>(*change, "ed_DS_SENHA_ATUAL"), kCurrent);
                QTest::keyClicks(namedChild<QLineEdit>(*change, "ed_DS_SENHA_NOVA"), QStringLiteral("Nova#Senha9"));
                QTest::keyClicks(namedChild<QLineEdit>(*change, "ed_DS_SENHA_NOVA_REPEAT"),
                                 QStringLiteral("Nova#Senha9"));
                namedChild<QPushButton>(*change, "btn_GravaCli")->click();
            }
        });
        namedChild<QToolButton>(*dialog, "btn_chanjapass")->click();
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());

        // Queued for every row, though only "Aplicar" should use it. With the other answers a
        // request sent by mistake would show up in the count of requests.
        m_service.enqueue(kParameters, {passwordReply(3, "Nova#Senha9")});
        QString question;
        QStringList buttons;
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            question = box->text();
            // All button texts are collected before the click in the next loop, since that click
            // closes the box.
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            for (QAbstractButton *button : box->buttons())
                if (button->text() == answer)
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        // Whichever way is taken, the call blocks while the question is open; the handler armed
        // above answers it.
        if (closeWith == "Fechar")
            QTest::mouseClick(namedChild<QPushButton>(*dialog, "btn_close"), Qt::LeftButton);
        else if (closeWith == "Esc")
            QTest::keyClick(namedChild<QTreeWidget>(*dialog, "tv1"), Qt::Key_Escape);
        else
            dialog->close();

        QVERIFY2(question.startsWith(QStringLiteral("A nova senha ainda não foi aplicada")), qPrintable(question));
        // Sorted, so that the order in which the message box lists its buttons doesn't matter.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"&Aplicar", "&Descartar", "&Voltar"}));
        // Going back leaves all as it was: the dialog open, the change still pending, nothing sent
        // and nothing stored.
        if (answer == "&Voltar") {
            QVERIFY(dialog->isVisible());
            QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
            QVERIFY(m_service.requests(kParameters).empty());
            QCOMPARE(s.stored(), before);
        } else if (answer == "&Descartar") {
            // Discarding closes the dialog as rejected, and the old password stays valid.
            QVERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QVERIFY(m_service.requests(kParameters).empty());
            QCOMPARE(s.stored(), before);
        } else {
            // Applying does the same as the "Aplicar" button and then closes: one request, the new
            // verifier stored and the result Accepted.
            QVERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QVERIFY(dialog->configApplied());
            QCOMPARE(m_service.requests(kParameters).size(), size_t(1));
            QVERIFY(PasswordVerifier::verify(QStringLiteral("Nova#Senha9"), s.stored()));
        }
    }

    // Tab walks through every control of Configurações and back to the filter, never held
    // in the page tree, and the tree's frame shows when it has the focus (its selected row
    // looks the same either way).
    void tabWalksThroughConfiguracoes()
    {
        Station s;
        QVERIFY(s.open(m_service));
        auto dialog = s.shownConfig();
        QVERIFY(dialog);
        // The keyboard focus belongs to the active window, so the dialog is made active before
        // focusWidget() is asked.
        QApplication::setActiveWindow(dialog.get());
        auto *filter = dialog->findChild<QWidget *>(QStringLiteral("TreeFilterEdit1"));
        auto *tree = dialog->findChild<QWidget *>(QStringLiteral("tv1"));
        QVERIFY(filter && tree);
        filter->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), filter);
        // The tree as drawn without the focus, taken before the walk starts, for comparison with
        // its frame later.
        const QImage unfocused = tree->grab().toImage();
        QStringList walked;
        // The walk starts on the filter, so the empty list lets the first step through; after that
        // it ends on coming back to the filter. The limit of 12 steps ends it if the focus gets
        // stuck somewhere.
        for (int i = 0; i < 12 && (walked.isEmpty() || QApplication::focusWidget() != filter); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            // Buttons and check boxes are noted by their label, other widgets by their object
            // name, hence the mix in the expected list.
            walked << (qobject_cast<QAbstractButton *>(now) ? qobject_cast<QAbstractButton *>(now)->text()
                                                            : now->objectName());
            if (now == tree) {
                // Its frame, two lines wide half-way down the left side, turns to the
                // highlight colour.
                const QColor highlight = tree->palette().color(QPalette::Active, QPalette::Highlight);
                const QPoint frame(1, tree->height() / 2);
                QCOMPARE(tree->grab().toImage().pixelColor(frame), highlight);
                // The same pixel must not have had the highlight colour before, otherwise a frame
                // that never changes would pass.
                QVERIFY(unfocused.pixelColor(frame) != highlight);
            }
        }
        // Only the first four stops are checked in order; "Ok" and "Fechar" just have to turn up
        // somewhere in the walk.
        const QStringList expected{"tv1", "Ao iniciar", "Ao sair", "Pesquisar por atualização de versão ao iniciar"};
        QCOMPARE(walked.mid(0, expected.size()), expected);
        QVERIFY2(walked.contains("Ok") && walked.contains("Fecha&r"), qPrintable(walked.join(", ")));
        QCOMPARE(QApplication::focusWidget(), filter); // round the dialog and back
    }

    // Enter presses "Ok" wherever the focus is: the pending change is applied and the
    // dialog closes.
    void enterPressesOk()
    {
        Station s;
        QVERIFY(s.open(m_service));
        auto dialog = s.shownConfig();
        QVERIFY(dialog);
        // A key press of Enter that the focused widget doesn't use goes on to the dialog, which
        // clicks its default button; the whole test rests on "Ok" being that button.
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Ok")->isDefault());
        namedChild<QCheckBox>(*dialog, "cb_syncOnStart")->setFocus();
        // Space ticks the box and makes the change pending; Return, sent to the same box below, is
        // not used by it and reaches "Ok". The station is offline, but this preference is saved
        // without the web.
        QTest::keyClick(namedChild<QCheckBox>(*dialog, "cb_syncOnStart"), Qt::Key_Space);
        QVERIFY(namedChild<QPushButton>(*dialog, "btn_Aplicar")->isEnabled());
        QTest::keyClick(namedChild<QCheckBox>(*dialog, "cb_syncOnStart"), Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(s.ini().readString("Preferences", "syncOnStart"), QStringLiteral("1"));
    }

    // ---------------------------------------------------------------- password recovery

    void recoveryOpener()
    {
        Station s;
        QVERIFY(s.open(m_service));
        s.window->resize(1000, 700);
        s.window->move(20, 10);
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        // Blanks and capitals are there on purpose: the dialog has to open with the address
        // trimmed and in lower case.
        parts::emailEdit(*s.window)->setText(QStringLiteral("  Ana@Korv.COM.br "));
        QStringList seen;
        whenModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<TfRecuperarSenha *>(modal);
            if (!dialog)
                return;
            // The offsets are taken from the centred position, so "0", "0" means centred over the
            // main window. Without a window frame, a main window 1000 wide at x 20 puts the 391
            // wide dialog at 20 + 609 / 2 = 324, in whole numbers.
            const QRect main = s.window->frameGeometry();
            seen << dialog->windowTitle() << namedChild<QLineEdit>(*dialog, "ed_DS_EMAIL")->text()
                 << QString::number(dialog->x() - (main.left() + (main.width() - dialog->width()) / 2))
                 << QString::number(dialog->y() - (main.top() + (main.height() - dialog->height()) / 2))
                 << QString::number(dialog->width()) << QString::number(dialog->height())
                 << QString::number(dialog->minimumSize() == dialog->maximumSize())
                 << QString::number(namedChild<QFrame>(*dialog, "Panel2")->isVisible())
                 << namedChild<QLabel>(*dialog, "lbl_msg1")->text();
            QTest::keyClick(namedChild<QLineEdit>(*dialog, "ed_DS_EMAIL"), Qt::Key_Escape);
        });
        s.window->recoverPasswordClicked();
        QCOMPARE(seen, (QStringList{"RECUPERAR SENHA", "ana@korv.com.br", "0", "0", "391", "172", "1", "0",
                                    "Informe o seu email abaixo e clique no botão \"Recuperar senha\""}));
        QVERIFY(m_service.requests().empty());
    }

    void recoveryFailures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ScriptedReply>("reply"); // queued only when the web is asked
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("webRequests");
        // Fills the column in rows that end before the web service is asked; their count is 0, so
        // it is never queued.
        const ScriptedReply none;
        // A single blank counts as an empty field. This row and the next two are refused on the
        // station itself, without a request.
        QTest::newRow("empty") << " " << none << "INFORME UM EMAIL" << 0;
        QTest::newRow("invalid") << "ana@k.com" << none << "EMAIL INVÁLIDO" << 0;
        QTest::newRow("not local, case matters") << "ana@korv.com.br" << none << "EMAIL NÃO CADASTRADO" << 0;
        QTest::newRow("no reply") << "Ana@korv.com.br" << ScriptedReply{"", 200, 0, true} << "ERRO (API WEB)" << 1;
        QTest::newRow("refused") << "Ana@korv.com.br" << ScriptedReply{R"([{"ID_ERRO":2,"DS_ERRO":"Conta bloqueada"}])"}
                                 << "Conta bloqueada" << 1;
    }
    void recoveryFailures()
    {
        QFETCH(QString, typed);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(int, webRequests);
        Station s;
        QVERIFY(s.open(m_service));
        // A reply is queued only for rows that use it up, so none is left over for a later row.
        if (webRequests)
            m_service.enqueue(kPasswordMail, reply);
        TfRecuperarSenha dialog(*s.dm, s.prompter, s.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        namedChild<QLineEdit>(dialog, "ed_DS_EMAIL")->setText(typed);
        namedChild<QPushButton>(dialog, "btn_Confirma")->click();
        QCOMPARE(messageLine(dialog)->text(), message);
        QVERIFY(messageLine(dialog)->isVisible());
        QCOMPARE(textColour(messageLine(dialog)), QColor(255, 0, 0));
        // Errors in this dialog are red but not bold, unlike those of the password change dialog.
        QVERIFY(!messageLine(dialog)->font().bold());
        QVERIFY(messageTimer(dialog)->isActive());
        // After a failure the entry panel and its button are still there, so the user can correct
        // the address and try again.
        QVERIFY(namedChild<QFrame>(dialog, "Panel1")->isVisible());
        QVERIFY(namedChild<QPushButton>(dialog, "btn_Confirma")->isVisible());
        QCOMPARE(int(m_service.requests(kPasswordMail).size()), webRequests);
        // Expected failures appear on the message line; the prompter is left for unexpected ones,
        // as recoveryUnexpectedError shows.
        QVERIFY(s.prompter.notices.isEmpty());
    }

    void recoverySentWithEnter_data()
    {
        QTest::addColumn<Qt::Key>("closeKey");
        QTest::newRow("notice closed with Esc") << Qt::Key_Escape;
        QTest::newRow("notice closed with Enter") << Qt::Key_Return;
    }
    void recoverySentWithEnter()
    {
        QFETCH(Qt::Key, closeKey);
        Station s;
        QVERIFY(s.open(m_service));
        m_service.enqueue(kPasswordMail, {R"([{"ID_ERRO":0,"DS_ERRO":""}])"});
        TfRecuperarSenha dialog(*s.dm, s.prompter, s.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        namedChild<QLineEdit>(dialog, "ed_DS_EMAIL")->setFocus();
        QTest::keyClicks(namedChild<QLineEdit>(dialog, "ed_DS_EMAIL"), QStringLiteral("Ana@korv.com.br"));
        // Return in the address field sends the request without a click on the button.
        QTest::keyClick(namedChild<QLineEdit>(dialog, "ed_DS_EMAIL"), Qt::Key_Return);
        const auto requests = m_service.requests(kPasswordMail);
        QCOMPARE(requests.size(), size_t(1));
        // The request carries the address in lower case although it was typed with the capital "A"
        // under which the station has it stored.
        QCOMPARE(ordered_json::parse(requests[0].body)["DS_EMAIL"].get<std::string>(), std::string("ana@korv.com.br"));
        // On success the notice takes the place of the entry panel in the same dialog, and the
        // recovery button is both hidden and disabled, so that only closing is left.
        QVERIFY(!namedChild<QFrame>(dialog, "Panel1")->isVisible());
        QVERIFY(namedChild<QFrame>(dialog, "Panel2")->isVisible());
        QCOMPARE(namedChild<QFrame>(dialog, "Panel2")->pos(), QPoint(16, 16));
        QVERIFY(!namedChild<QPushButton>(dialog, "btn_Confirma")->isVisible());
        QVERIFY(!namedChild<QPushButton>(dialog, "btn_Confirma")->isEnabled());
        QCOMPARE(namedChild<QPushButton>(dialog, "btn_close")->text(), QStringLiteral("Fecha&r"));
        QVERIFY(namedChild<QLabel>(dialog, "lbl_msg2a")
                    ->text()
                    .startsWith(QStringLiteral("Foi enviada uma mensagem para o seu email, com instruções \r\n")));
        // Esc closes the notice, and Enter too (its one button is the default).
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, closeKey);
        QVERIFY(!dialog.isVisible());
    }

    void recoveryUnexpectedError()
    {
        Station s;
        QVERIFY(s.open(m_service));
        // A reply of status 500 whose body is not JSON, so there is no error number or text that
        // the message line could show.
        m_service.enqueue(kPasswordMail, {"<html>500</html>", 500});
        TfRecuperarSenha dialog(*s.dm, s.prompter, s.window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        namedChild<QLineEdit>(dialog, "ed_DS_EMAIL")->setText(QStringLiteral("Ana@korv.com.br"));
        namedChild<QPushButton>(dialog, "btn_Confirma")->click();
        // One notice, recorded as title and text joined by "|". Only the beginning is compared, so
        // the detail after the line break may change.
        QCOMPARE(s.prompter.notices.size(), 1);
        QVERIFY(s.prompter.notices[0].startsWith(QStringLiteral("RECUPERAR SENHA|Erro ao redefinir senha\r")));
        // The dialog survives the error with the entry panel in view, ready for another try.
        QVERIFY(dialog.isVisible());
        QVERIFY(namedChild<QFrame>(dialog, "Panel1")->isVisible());
    }
};

// Supplies main() with a QApplication and runs the tests. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
