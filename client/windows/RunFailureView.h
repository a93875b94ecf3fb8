#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class StatusPanels;

// The last run's failure, where the user meets it: the message bar says it (a click there
// opens the run's log) and the hint of the last status panel keeps it.
class RunFailureView : public QObject
{
public:
    // `showMessage` puts a text in `messageBar` as the window shows its messages; `openLog`
    // opens the log viewer at the run that started at the time given.
    RunFailureView(QLabel &messageBar, StatusPanels &panels, std::function<void(const QString &)> showMessage,
                   std::function<void(const QDateTime &)> openLog, QObject *parent);

    // "HOUVE FALHA NA ATUALIZAÇÃO", followed by the reason when there is one.
    static QString messageFor(const QString &reason);

    void show(const QDateTime &run, const QString &reason);
    void clear();
    // When the failed run started; invalid while no failure is shown.
    const QDateTime &run() const { return m_run; }
    // The hint of the last status panel while it shows the failure.
    QString hint() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel &m_messageBar;
    StatusPanels &m_panels;
    std::function<void(const QString &)> m_showMessage;
    std::function<void(const QDateTime &)> m_openLog;
    QDateTime m_run;
    QString m_reason;
    QString m_message;
};
