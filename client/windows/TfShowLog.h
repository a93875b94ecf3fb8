#pragma once

#include "engine/sync/ProcessingLogReader.h"
#include "failure/Result.h"

#include <QDialog>
#include <QList>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class Tdm;

// The processing log viewer: the most recent synchronisation runs of the database by
// their start time, and the full log of the run selected. It only reads.
class TfShowLog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DesignWidth = 454;
    static constexpr int DesignHeight = 229;
    static constexpr int EntryCount = 50;

    TfShowLog(Tdm &dm, QWidget *parent = nullptr);

    // Fills the list with the newest runs and selects the first. Fails when the database
    // cannot be read.
    Result<void> loadLogs();
    // Selects the run that started at `start`, when it is listed.
    void selectRun(const QDateTime &start);

    // The runs listed, in the list's order.
    const QList<LogEntry> &runs() const { return m_entries; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSelectedRun();
    void closeClicked();
    void setUpForm();
    void placeControls();
    void handleKey(QKeyEvent *key, bool &handled);

    QListWidget *m_runList = nullptr;
    QPlainTextEdit *m_logText = nullptr;
    QPushButton *m_closeButton = nullptr;
    // The entry of each item of the list, in the same order.
    QList<LogEntry> m_entries;

    Tdm &m_dm;
    int m_listWidth = 0;  // the list's width at the window's smallest
    int m_closeWidth = 0; // the button's width, its caption and picture with room around
    int m_baseWidth = 0;  // the window's smallest width
};
