#pragma once

#include "engine/check/CheckReport.h"

#include <QDialog>

#include <atomic>

class QLabel;
class QPushButton;
class QThread;
class QTableWidget;

// "Verificar estação": the station check, its lines appearing as they are known while the
// check runs on a thread of its own (the window and the main window keep answering). With
// an archive path it then writes the diagnostics archive there and says where it is.
// Closing the window while the check runs stops the peers' looks and waits for the thread.
class TfVerificarEstacao : public QDialog
{
    Q_OBJECT
public:
    // `archivePath` empty: the check alone.
    TfVerificarEstacao(QString iniPath, QString archivePath = {}, QWidget *parent = nullptr);
    ~TfVerificarEstacao() override;

    // Starts the check (the first show does it too).
    void start();
    bool isRunning() const;
    const CheckReport &report() const { return m_report; }

signals:
    // The check (and the archive, when asked for) is done.
    void finished();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addLine(const CheckLine &line);
    void finish(const CheckReport &report, const QString &archiveError);
    void stopAndWait();

    QLabel *m_summaryLabel = nullptr; // under way, then the counts (and where the archive went)
    QTableWidget *m_lineTable = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_openFolderButton = nullptr;

    QString m_iniPath;
    QString m_archivePath;
    QThread *m_worker = nullptr;
    std::atomic<bool> m_cancel{false};
    CheckReport m_report;
    bool m_started = false;
};
