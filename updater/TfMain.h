#pragma once

#include "updater/flow/UpdateFlow.h"

#include "failure/Result.h"

#include <QMainWindow>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class UpdaterTdm;

// The updater's window: on its first activation asks for the current version, downloads
// its package with progress, installs it on "Instalar" and starts the new client on
// "Acessar". The work itself is UpdateFlow's; the window only shows it.
class TfMain : public QMainWindow
{
    Q_OBJECT
public:
    static const QString DesignCaption;  // "fMain"
    static const QString FlowCaption;    // "KORV Contratos - Atualização de Versão"
    static const QString DownloadedText; // m_statusLabel once the package is downloaded

    TfMain(QString folder, UpdaterTdm &dm, QWidget *parent = nullptr);

    // How the program ends and how errors are shown (tests replace them).
    void setExitHandler(std::function<void(int)> handler) { m_exit = std::move(handler); }
    void setErrorReporter(std::function<void(const QString &)> reporter) { m_report = std::move(reporter); }
    // The fixed waits of the flow, in ms (download start, after download, after install).
    void setWaits(int beforeDownload, int afterDownload, int afterInstall);

    // The first activation runs the flow (asks, downloads); later ones do nothing.
    void onActivated();
    // Every way out (Fechar, Sair, Esc, the window's close box) leaves the station with a
    // client: one that has not been started yet is started (a newly installed one must
    // first prove that it starts), an abandoned download is removed.
    void leave();

    // The offered package was downloaded and verified: "Instalar" installs it.
    bool packageDownloaded() const { return m_downloaded; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Asks for the current version and downloads its package, showing each step; fails
    // with what ends in "Erro ao acessar: ".
    Result<void> runFlow();
    void showDownloadProgress(int percent);
    void showInstallProgress(double percent);
    void installClicked();
    void startClientClicked();
    void closeClicked();
    void showAlert();
    void showOutcome(const QString &text, const QString &notice);

    QLabel *m_alertPicture = nullptr;
    QLabel *m_alertLabel = nullptr;  // "ERRO !"
    QLabel *m_statusLabel = nullptr; // what the flow is doing or found
    QProgressBar *m_downloadBar = nullptr;
    QLabel *m_readyLabel = nullptr; // "A nova versão está pronta para ser instalada"
    QPushButton *m_installButton = nullptr;
    QProgressBar *m_installBar = nullptr;
    QPushButton *m_startButton = nullptr; // "Acessar"
    QPushButton *m_closeButton = nullptr;

    QString m_offeredCode; // the version code the web service offered
    bool m_downloaded = false;

    UpdateFlow m_flow;
    UpdaterTdm &m_dm;
    std::function<void(int)> m_exit;
    std::function<void(const QString &)> m_report;
    int m_waitBeforeDownload = 2000;
    int m_waitAfterDownload = 4000;
    int m_waitAfterInstall = 400;
    bool m_installed = false;     // new files in place, their client not yet proved
    bool m_clientStarted = false; // a client was started for the station
    bool m_leaving = false;
    bool m_proving = false; // waiting for the new client's proof of start
    // The work under way beside the window.
    enum class Job {
        None,
        Download,
        Install
    };
    Job m_job = Job::None;
};
