#include "updater/TfMain.h"

#include "updater/flow/UpdaterTdm.h"

#include "platform/ProcessLauncher.h"
#include "platform/WorkBeside.h"
#include "text/Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

const QString TfMain::DesignCaption = QStringLiteral("fMain");
const QString TfMain::DownloadedText = QStringLiteral("Download concluído.");
const QString TfMain::FlowCaption = QStringLiteral("KORV Contratos - Atualização de Versão");

namespace {

// Waits in a nested event loop, so the window keeps painting but also takes clicks and keys:
// leave() can run before this returns. Zero or less returns at once, without handling events.
void waitWhileRepainting(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shown as they stand; a stored "\r" line break is a line break on screen too.
QString onScreen(QString text)
{
    // The pair goes first; otherwise "a\r\nb" would turn into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The arrow and tray are laid out on a 48-pixel grid and scaled: at size 96 the shaft runs from y
// 20 to y 56.
QPixmap updaterPicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, QColor(0x66, 0xbb, 0x6a));
    fill.setColorAt(1, QColor(0x2e, 0x7d, 0x32));
    painter.setPen(QPen(QColor(0x1b, 0x5e, 0x20), 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size * 0.2, size * 0.2);
    // An arrow into a tray.
    const qreal s = size / 48.0;
    painter.setPen(QPen(Qt::white, 4 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(24 * s, 10 * s), QPointF(24 * s, 28 * s));
    painter.drawPolyline(QPolygonF({QPointF(16 * s, 21 * s), QPointF(24 * s, 29 * s), QPointF(32 * s, 21 * s)}));
    painter.drawPolyline(QPolygonF(
        {QPointF(12 * s, 30 * s), QPointF(12 * s, 37 * s), QPointF(36 * s, 37 * s), QPointF(36 * s, 30 * s)}));
    return pixmap;
}

} // namespace

TfMain::TfMain(QString folder, UpdaterTdm &dm, QWidget *parent)
    : QMainWindow(parent)
    , m_flow(std::move(folder), dm)
    , m_dm(dm)
{
    m_exit = [](int code) {
        // At once, even in the middle of a download: a partial package stays as ".part".
        std::fflush(nullptr);
        std::_Exit(code);
    };
    m_report = [this](const QString &text) { QMessageBox::critical(this, windowTitle(), onScreen(text)); };

    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(DesignCaption);
    setWindowIcon(QIcon(updaterPicture(48)));
    auto *menu = menuBar()->addMenu(QStringLiteral("&Arquivo"));
    QAction *quit = menu->addAction(QStringLiteral("Sai&r"));
    quit->setObjectName(QStringLiteral("mnu_sair"));
    connect(quit, &QAction::triggered, this, &TfMain::leave);

    auto *area = new QWidget(this);
    area->setFixedSize(373, 182);
    setCentralWidget(area);

    auto *picture = new QLabel(area);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(14, 14, 48, 48);
    picture->setPixmap(updaterPicture(48));
    m_alertPicture = new QLabel(area);
    m_alertPicture->setObjectName(QStringLiteral("img_alert"));
    m_alertPicture->setGeometry(76, 12, 24, 24);
    m_alertPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    m_alertLabel = new QLabel(QStringLiteral("ERRO !"), area);
    m_alertLabel->setObjectName(QStringLiteral("lbl_alert"));
    m_alertLabel->setGeometry(106, 14, 120, 20);
    QFont bold = m_alertLabel->font();
    bold.setBold(true);
    m_alertLabel->setFont(bold);
    QPalette red = m_alertLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xc6, 0x28, 0x28));
    m_alertLabel->setPalette(red);

    m_statusLabel = new QLabel(area);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setGeometry(76, 38, 284, 48);
    m_statusLabel->setMaximumWidth(320);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_downloadBar = new QProgressBar(area);
    m_downloadBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_downloadBar->setGeometry(76, 90, 284, 18);
    m_downloadBar->setRange(0, 100);
    m_readyLabel = new QLabel(QStringLiteral("A nova versão está pronta para ser instalada"), area);
    m_readyLabel->setObjectName(QStringLiteral("readyLabel"));
    m_readyLabel->setGeometry(14, 116, 346, 20);
    m_installButton = new QPushButton(QStringLiteral("Instalar"), area);
    m_installButton->setObjectName(QStringLiteral("btn_Instalar"));
    m_installButton->setGeometry(14, 142, 90, 30);
    m_installBar = new QProgressBar(area);
    m_installBar->setObjectName(QStringLiteral("progressBar"));
    m_installBar->setGeometry(112, 148, 110, 18);
    m_installBar->setRange(0, 100);
    m_startButton = new QPushButton(QStringLiteral("Acessar"), area);
    m_startButton->setObjectName(QStringLiteral("btn_Abrir"));
    m_startButton->setGeometry(230, 142, 60, 30);
    m_closeButton = new QPushButton(QStringLiteral("Fecha&r"), area);
    m_closeButton->setObjectName(QStringLiteral("btn_Close"));
    m_closeButton->setGeometry(296, 142, 64, 30);
    m_closeButton->setEnabled(false);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_alertPicture, m_alertLabel, m_statusLabel, m_downloadBar, m_readyLabel,
                                          m_installButton, m_installBar, m_startButton, m_closeButton})
        w->hide();
    connect(m_installButton, &QPushButton::clicked, this, &TfMain::installClicked);
    connect(m_startButton, &QPushButton::clicked, this, &TfMain::startClientClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &TfMain::closeClicked);

    // setUpForm
    move(200, 200);
    m_statusLabel->clear();
    setFixedSize(sizeHint());
}

void TfMain::setWaits(int beforeDownload, int afterDownload, int afterInstall)
{
    m_waitBeforeDownload = beforeDownload;
    m_waitAfterDownload = afterDownload;
    m_waitAfterInstall = afterInstall;
}

bool TfMain::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &TfMain::onActivated);
    return handled;
}

void TfMain::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        leave();
        return;
    }
    // A main window has no default button: Enter presses the button that has the focus, or
    // else "Acessar" once it is offered.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *button = focused && focused->isVisible() ? focused : m_startButton;
        if (button->isVisible() && button->isEnabled()) {
            event->accept();
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TfMain::showAlert()
{
    m_alertPicture->show();
    m_alertLabel->show();
}

Result<void> TfMain::runFlow()
{
    const Result<UpdateFlow::Check> checked = m_flow.check();
    if (!checked)
        return checked.failure();
    const UpdateFlow::Check &check = *checked;
    switch (check.verdict) {
    case UpdateFlow::Verdict::WebUnreachable:
        // The fixed text and why, with the room of every failure's text.
        showOutcome(check.message, {});
        m_statusLabel->repaint();
        break;
    case UpdateFlow::Verdict::WebError:
        m_statusLabel->clear();
        m_statusLabel->show();
        showAlert();
        m_statusLabel->setText(onScreen(check.message));
        break;
    case UpdateFlow::Verdict::UpToDate:
        m_statusLabel->clear();
        m_statusLabel->show();
        m_statusLabel->setText(check.message);
        break;
    case UpdateFlow::Verdict::Download: {
        m_offeredCode = check.vweb;
        m_statusLabel->setText(check.message);
        m_statusLabel->show();
        m_downloadBar->show();
        waitWhileRepainting(m_waitBeforeDownload);
        // Beside the window, verified as soon as it ends: only a package that its signed
        // statement names is ready.
        m_job = Job::Download;
        Result<void> downloaded;
        runBesideWindow([this, &downloaded] {
            int shown = -1;
            downloaded = m_flow.download(m_offeredCode, [this, &shown](int percent) {
                if (percent != shown)
                    toWindow(this, [this, percent] { showDownloadProgress(percent); });
                shown = percent;
            });
        });
        m_job = Job::None;
        if (!downloaded)
            return downloaded;
        m_downloaded = true;
        // The download is over: its running count does not stay beside what follows.
        m_statusLabel->setText(DownloadedText);
        waitWhileRepainting(m_waitAfterDownload);
        m_readyLabel->show();
        m_installButton->show();
        m_installButton->setFocus();
        break;
    }
    }
    return {};
}

void TfMain::onActivated()
{
    // The flow runs once, at the first activation (the caption still the design's).
    if (windowTitle() != DesignCaption)
        return;
    setWindowTitle(FlowCaption);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (const Result<void> done = runFlow(); !done) {
        m_job = Job::None;
        QApplication::restoreOverrideCursor();
        const QString reason = QStringLiteral("Erro ao acessar: ") + done.failure().reason;
        // The window keeps saying why once the box is gone; nothing of the download stays.
        showOutcome(reason, {});
        m_report(reason);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QApplication::restoreOverrideCursor();
    m_dm.disconnect();
    m_closeButton->show();
    m_closeButton->setEnabled(true);
}

void TfMain::showDownloadProgress(int percent)
{
    if (m_job != Job::Download)
        return; // a report that arrives after the download ended says nothing more
    m_downloadBar->setValue(percent);
    m_statusLabel->setText(QStringLiteral("Baixando atualização (%1% concluído)").arg(percent));
}

void TfMain::showInstallProgress(double percent)
{
    if (m_job != Job::Install)
        return;
    m_installBar->setValue(int(std::lround(percent)));
}

void TfMain::installClicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_installButton->setEnabled(false);
    m_installBar->show();
    bool installed = false;
    if (m_downloaded) {
        m_installBar->setValue(0);
        // Beside the window; nothing the user does interrupts it (leave() waits for it).
        m_job = Job::Install;
        Result<void> done;
        runBesideWindow([this, &done] {
            int shown = -1;
            done = m_flow.install(m_offeredCode, [this, &shown](double percent) {
                const int whole = int(std::lround(percent));
                if (whole != shown)
                    toWindow(this, [this, percent] { showInstallProgress(percent); });
                shown = whole;
            });
        });
        m_job = Job::None;
        if (!done) {
            QApplication::restoreOverrideCursor();
            m_downloaded = false; // the refused package is gone
            const QString reason = QStringLiteral("Erro ao instalar: ") + done.failure().reason;
            showOutcome(reason, QStringLiteral("A versão anterior continua instalada."));
            m_report(reason);
            return; // "Fecha&r" is the way on: it starts the client that is installed
        }
        installed = true;
        m_installed = true;
        waitWhileRepainting(200);
        waitWhileRepainting(m_waitAfterInstall);
    }
    if (installed) {
        m_startButton->show();
        m_startButton->setFocus();
        m_readyLabel->setText(QStringLiteral("Instalação concluída."));
    }
    QApplication::restoreOverrideCursor();
}

void TfMain::startClientClicked()
{
    // Shown only after an install (whose package is already gone): the new client starts
    // and must prove it.
    if (!m_installed || m_clientStarted || m_proving)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_startButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("Iniciando a versão %1 ...").arg(ProgramVersion::textOfCode(m_offeredCode)));
    m_statusLabel->repaint();
    m_proving = true;
    const UpdateFlow::Start start = m_flow.startNewClient(m_offeredCode, [](int ms) { waitWhileRepainting(ms); });
    m_proving = false;
    QApplication::restoreOverrideCursor();
    m_installed = false;
    m_clientStarted = true;
    m_closeButton->setEnabled(true);
    if (start.proved) {
        QCoreApplication::exit(0);
        return;
    }
    m_startButton->hide();
    showOutcome(start.message + QStringLiteral(".\n(") + start.reason + QStringLiteral(")"), {});
}

void TfMain::closeClicked()
{
    leave();
}

void TfMain::leave()
{
    if (m_leaving || m_proving || m_job == Job::Install)
        return; // the install ends, or the new client's start is watched: its outcome comes first
    if (m_job == Job::Download) {
        // At once, as before the download went beside the window: the partial package stays
        // as ".part" (truncated by the next try) and the installed client starts.
        m_flow.startClient();
        m_clientStarted = true;
        m_exit(0);
        return;
    }
    m_leaving = true;
    if (!m_clientStarted && m_installed) {
        // The new client proves its start before the updater goes; a failed one is undone.
        startClientClicked();
        m_leaving = false;
        if (!m_clientStarted || m_startButton->isHidden())
            return; // the window says what happened
    }
    if (!m_clientStarted) {
        if (!m_offeredCode.isEmpty())
            m_flow.discardDownload(m_offeredCode); // an abandoned download does not stay
        m_flow.startClient();
        m_clientStarted = true;
    }
    m_exit(0);
    m_leaving = false; // only where the exit handler lets the program go on (tests)
}

void TfMain::closeEvent(QCloseEvent *event)
{
    // The window never closes by itself: leave() may refuse for now, and otherwise the exit
    // handler ends the program.
    event->ignore();
    leave();
}

void TfMain::showOutcome(const QString &text, const QString &notice)
{
    showAlert();
    m_downloadBar->hide();
    m_installBar->hide();
    m_statusLabel->setGeometry(76, 38, 284, notice.isEmpty() ? 100 : 74);
    m_statusLabel->setText(onScreen(text));
    m_statusLabel->show();
    m_readyLabel->setText(notice);
    m_readyLabel->setVisible(!notice.isEmpty());
    m_installButton->hide();
    m_closeButton->show();
    m_closeButton->setEnabled(true);
}
