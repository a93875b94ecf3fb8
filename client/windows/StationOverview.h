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
    // What the last successful read found.
    const StationOverviewData &data() const { return m_data; }
    // The reason the last read failed, empty when it succeeded.
    const QString &readFailure() const { return m_failure; }

    QTimer tmr_releitura; // every minute while shown

    QLabel *lbl_erro = nullptr;
    QGroupBox *gb_sincronizacao = nullptr;
    QLabel *lbl_ultima = nullptr;
    QLabel *lbl_resultado = nullptr;
    QLabel *lbl_duracao = nullptr;
    QLabel *lbl_falha = nullptr;
    QLabel *lbl_dados_atualizados = nullptr;
    QLabel *lbl_ao_iniciar = nullptr;
    QLabel *lbl_ao_sair = nullptr;
    QPushButton *btn_atualizar = nullptr;
    QPushButton *btn_verlog = nullptr;
    QGroupBox *gb_pedidos = nullptr;
    QTableWidget *tbl_pedidos = nullptr;
    QLabel *lbl_sem_pedidos = nullptr;
    QGroupBox *gb_unidade = nullptr;
    QLabel *lbl_unidade = nullptr;
    QLabel *lbl_estacao = nullptr;
    QLabel *lbl_usuarios = nullptr;
    QLabel *lbl_clientes = nullptr;
    QLabel *lbl_produtos = nullptr;
    QLabel *lbl_tabelas = nullptr;
    QLabel *lbl_colaboradores = nullptr;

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

    QString m_iniPath;
    StationOverviewData m_data;
    QString m_failure;
    QAction *m_refreshAction = nullptr;
    QLabel *m_falhaCaption = nullptr;
    int m_runPercent = -1;
    void showRunProgress();
};
