#pragma once

#include "engine/overview/OverviewReader.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The signed-in window's main area: the station's synchronisation state, the orders that
// have not reached the web yet and why, and the unit's data in the local database. It only
// reads (OverviewReader, on a connection of its own); a database failure shows in the area.
class StationOverview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RefreshIntervalMs = 60 * 1000;

    explicit StationOverview(QString iniPath, QWidget *parent = nullptr);

    // "Atualizar agora (F5)" triggers `action` (the window's refresh command) and is
    // enabled while it is.
    void setRefreshAction(QAction *action);

    // Reads the station again and shows it; nothing while the area is hidden.
    void refresh();
    // A run is under way, `percent` done: the last run's result says "Atualizando… N%"
    // until the window refreshes the area at the run's end. Negative: no run.
    void setRunProgress(int percent);
    // The run's latest log line: the hint of "Atualizando… N%" while the run lasts.
    void setRunLine(const QString &line);
    // What the last successful read found.
    const StationOverviewData &data() const { return m_data; }
    // The reason the last read failed, empty when it succeeded.
    const QString &readFailure() const { return m_failure; }

signals:
    // "Ver log": the log viewer at the run that started at `run`.
    void logRequested(const QDateTime &run);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QGroupBox *buildSync();
    QGroupBox *buildOrders();
    QGroupBox *buildUnit();
    void showData(const StationOverviewData &data);
    void showFailure(const QString &reason);
    // The values a failed read leaves out of date.
    QList<QWidget *> staleOnFailure() const;
    void showRunProgress();

    QTimer m_rereadTimer; // every minute while shown ("rereadTimer")

    QLabel *m_failureLabel = nullptr;
    QGroupBox *m_syncBox = nullptr;
    QLabel *m_lastRunLabel = nullptr;
    QLabel *m_resultLabel = nullptr;
    QLabel *m_durationLabel = nullptr;
    QLabel *m_firstErrorLabel = nullptr;
    QLabel *m_updatedLabel = nullptr;
    QLabel *m_syncOnStartLabel = nullptr;
    QLabel *m_syncOnQuitLabel = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QPushButton *m_logButton = nullptr;
    QGroupBox *m_ordersBox = nullptr;
    QTableWidget *m_ordersTable = nullptr;
    QLabel *m_noOrdersLabel = nullptr;
    QGroupBox *m_unitBox = nullptr;
    QLabel *m_unitLabel = nullptr;
    QLabel *m_stationLabel = nullptr;
    QLabel *m_usersLabel = nullptr;
    QLabel *m_clientsLabel = nullptr;
    QLabel *m_productsLabel = nullptr;
    QLabel *m_priceTablesLabel = nullptr;
    QLabel *m_collaboratorsLabel = nullptr;

    QString m_iniPath;
    StationOverviewData m_data;
    QString m_failure;
    QAction *m_refreshAction = nullptr;
    QLabel *m_firstErrorCaption = nullptr;
    int m_runPercent = -1;
};
