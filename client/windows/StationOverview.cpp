#include "windows/StationOverview.h"

#include "windows/ListFocus.h"

#include "engine/db/SqlPair.h"
#include "engine/overview/RunLog.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kDayShown = QStringLiteral("dd/MM/yyyy");
const QString kRunShown = QStringLiteral("dd/MM/yyyy HH:mm:ss");

QLabel *value(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("Sim") : QStringLiteral("Não");
}

QString count(int n)
{
    return QLocale().toString(n);
}

} // namespace

StationOverview::StationOverview(QString iniPath, QWidget *parent)
    : QWidget(parent)
    , m_iniPath(std::move(iniPath))
{
    setObjectName(QStringLiteral("pn_VisaoGeral"));
    // The window's bottom bars keep their place while the area is hidden (signed out).
    QSizePolicy keepPlace(QSizePolicy::Expanding, QSizePolicy::Expanding);
    keepPlace.setRetainSizeWhenHidden(true);
    setSizePolicy(keepPlace);

    // Section headings in bold; the style sheet's font does not pass on to the values inside.
    setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);

    lbl_erro = new QLabel(this);
    lbl_erro->setObjectName(QStringLiteral("lbl_erro"));
    lbl_erro->setWordWrap(true);
    lbl_erro->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_erro->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    lbl_erro->hide();
    layout->addWidget(lbl_erro);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(buildSync(), 3);
    top->addWidget(buildUnit(), 2);
    layout->addLayout(top);
    layout->addWidget(buildOrders(), 1);

    tmr_releitura.setInterval(RefreshIntervalMs);
    connect(&tmr_releitura, &QTimer::timeout, this, &StationOverview::refresh);
    hide();
}

QGroupBox *StationOverview::buildSync()
{
    gb_sincronizacao = new QGroupBox(QStringLiteral("Sincronização"), this);
    gb_sincronizacao->setObjectName(QStringLiteral("gb_sincronizacao"));
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    lbl_ultima = value(gb_sincronizacao, "lbl_ultima");
    lbl_resultado = value(gb_sincronizacao, "lbl_resultado");
    lbl_duracao = value(gb_sincronizacao, "lbl_duracao");
    lbl_falha = value(gb_sincronizacao, "lbl_falha");
    lbl_falha->setWordWrap(true);
    lbl_dados_atualizados = value(gb_sincronizacao, "lbl_dados_atualizados");
    lbl_ao_iniciar = value(gb_sincronizacao, "lbl_ao_iniciar");
    lbl_ao_sair = value(gb_sincronizacao, "lbl_ao_sair");
    form->addRow(QStringLiteral("Última atualização:"), lbl_ultima);
    form->addRow(QStringLiteral("Resultado:"), lbl_resultado);
    form->addRow(QStringLiteral("Duração:"), lbl_duracao);
    m_falhaCaption = new QLabel(QStringLiteral("Erro:"), gb_sincronizacao);
    form->addRow(m_falhaCaption, lbl_falha);
    form->addRow(QStringLiteral("Dados atualizados em:"), lbl_dados_atualizados);
    form->addRow(QStringLiteral("Atualizar ao iniciar:"), lbl_ao_iniciar);
    form->addRow(QStringLiteral("Atualizar ao sair:"), lbl_ao_sair);

    btn_atualizar = new QPushButton(QStringLiteral("Atualizar a&gora (F5)"), gb_sincronizacao);
    btn_atualizar->setObjectName(QStringLiteral("btn_atualizar"));
    btn_verlog = new QPushButton(QStringLiteral("&Ver log"), gb_sincronizacao);
    btn_verlog->setObjectName(QStringLiteral("btn_verlog"));
    btn_verlog->setEnabled(false);
    connect(btn_atualizar, &QPushButton::clicked, this, [this] {
        if (m_refreshAction)
            m_refreshAction->trigger();
    });
    connect(btn_verlog, &QPushButton::clicked, this, [this] {
        if (m_data.lastRun.exists)
            emit logRequested(m_data.lastRun.start);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_atualizar);
    buttons->addWidget(btn_verlog);
    buttons->addStretch(1);

    auto *box = new QVBoxLayout(gb_sincronizacao);
    box->addLayout(form);
    box->addStretch(1);
    box->addLayout(buttons);
    return gb_sincronizacao;
}

QGroupBox *StationOverview::buildUnit()
{
    gb_unidade = new QGroupBox(QStringLiteral("Dados da unidade"), this);
    gb_unidade->setObjectName(QStringLiteral("gb_unidade"));
    auto *form = new QFormLayout(gb_unidade);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    lbl_unidade = value(gb_unidade, "lbl_unidade");
    lbl_unidade->setWordWrap(true);
    lbl_estacao = value(gb_unidade, "lbl_estacao");
    lbl_estacao->setWordWrap(true);
    lbl_usuarios = value(gb_unidade, "lbl_usuarios");
    lbl_clientes = value(gb_unidade, "lbl_clientes");
    lbl_produtos = value(gb_unidade, "lbl_produtos");
    lbl_tabelas = value(gb_unidade, "lbl_tabelas");
    lbl_colaboradores = value(gb_unidade, "lbl_colaboradores");
    form->addRow(QStringLiteral("Unidade:"), lbl_unidade);
    form->addRow(QStringLiteral("Estação:"), lbl_estacao);
    form->addRow(QStringLiteral("Usuários:"), lbl_usuarios);
    form->addRow(QStringLiteral("Clientes e fornecedores:"), lbl_clientes);
    form->addRow(QStringLiteral("Produtos e serviços:"), lbl_produtos);
    form->addRow(QStringLiteral("Tabelas de preços:"), lbl_tabelas);
    form->addRow(QStringLiteral("Colaboradores:"), lbl_colaboradores);
    return gb_unidade;
}

QGroupBox *StationOverview::buildOrders()
{
    gb_pedidos = new QGroupBox(QStringLiteral("Pedidos aguardando envio"), this);
    gb_pedidos->setObjectName(QStringLiteral("gb_pedidos"));
    tbl_pedidos = new QTableWidget(0, 4, gb_pedidos);
    tbl_pedidos->setObjectName(QStringLiteral("tbl_pedidos"));
    tbl_pedidos->setHorizontalHeaderLabels(
        {QStringLiteral("Pedido"), QStringLiteral("Dia"), QStringLiteral("Status"), QStringLiteral("Situação")});
    tbl_pedidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFocus::apply(tbl_pedidos);
    tbl_pedidos->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_pedidos->setSelectionMode(QAbstractItemView::SingleSelection);
    tbl_pedidos->setWordWrap(false);
    tbl_pedidos->setAlternatingRowColors(true);
    tbl_pedidos->verticalHeader()->hide();
    QHeaderView *header = tbl_pedidos->horizontalHeader();
    for (int column = 0; column < 3; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    lbl_sem_pedidos = new QLabel(QStringLiteral("Nenhum pedido aguardando envio ao serviço web."), gb_pedidos);
    lbl_sem_pedidos->setObjectName(QStringLiteral("lbl_sem_pedidos"));
    auto *box = new QVBoxLayout(gb_pedidos);
    box->addWidget(lbl_sem_pedidos);
    box->addWidget(tbl_pedidos, 1);
    return gb_pedidos;
}

void StationOverview::setRefreshAction(QAction *action)
{
    m_refreshAction = action;
    const auto follow = [this] { btn_atualizar->setEnabled(m_refreshAction && m_refreshAction->isEnabled()); };
    connect(action, &QAction::changed, this, follow);
    follow();
}

void StationOverview::refresh()
{
    if (isHidden())
        return;
    try {
        StationOverviewData data = OverviewReader(m_iniPath).read();
        m_failure.clear();
        showData(data);
        m_data = std::move(data);
    } catch (const std::exception &error) {
        showFailure(QString::fromUtf8(error.what()));
    }
}

void StationOverview::setRunProgress(int percent)
{
    m_runPercent = percent;
    showRunProgress();
}

void StationOverview::setRunLine(const QString &line)
{
    if (m_runPercent >= 0)
        lbl_resultado->setToolTip(line);
}

void StationOverview::showRunProgress()
{
    if (m_runPercent < 0) {
        lbl_resultado->setToolTip({});
        return;
    }
    lbl_resultado->setText(QStringLiteral("Atualizando… %1%").arg(m_runPercent));
    lbl_resultado->setStyleSheet(QStringLiteral("color: rgb(0, 0, 160); font-weight: bold;"));
}

void StationOverview::showData(const StationOverviewData &data)
{
    // No UpdatesSuspended here: the window may already hold its own redrawing suspended
    // (sign-in), and restoring "disabled" explicitly would leave this area frozen for good.
    lbl_erro->hide();
    for (QWidget *shown : staleOnFailure())
        shown->setEnabled(true);

    const LastRun &run = data.lastRun;
    if (run.exists) {
        lbl_ultima->setText(run.start.toString(kRunShown));
        // A run stopped on purpose did not fail: it is taken up again by the next one.
        const bool stopped = !run.succeeded && run.stopped;
        lbl_resultado->setText(run.succeeded ? QStringLiteral("Concluída")
                               : stopped     ? QStringLiteral("Interrompida")
                                             : QStringLiteral("Falhou"));
        lbl_resultado->setStyleSheet(run.succeeded ? QStringLiteral("color: rgb(13, 130, 36); font-weight: bold;")
                                     : stopped     ? QStringLiteral("color: rgb(170, 100, 0); font-weight: bold;")
                                                   : QStringLiteral("color: rgb(255, 0, 0); font-weight: bold;"));
        lbl_duracao->setText(run.durationSeconds < 0 ? QStringLiteral("-") : durationText(run.durationSeconds));
    } else {
        lbl_ultima->setText(QStringLiteral("Nenhuma atualização registrada nesta estação"));
        lbl_resultado->setText(QStringLiteral("-"));
        lbl_resultado->setStyleSheet(QString());
        lbl_duracao->setText(QStringLiteral("-"));
    }
    const bool failed = run.exists && !run.succeeded;
    lbl_falha->setText(failed ? run.firstError : QString());
    lbl_falha->setVisible(failed);
    m_falhaCaption->setVisible(failed);
    lbl_dados_atualizados->setText(data.lastUpdate.isEmpty() ? QStringLiteral("Sem atualizações") : data.lastUpdate);
    lbl_ao_iniciar->setText(yesNo(data.syncOnStart));
    lbl_ao_sair->setText(yesNo(data.syncOnQuit));
    btn_verlog->setEnabled(run.exists);
    showRunProgress();

    gb_pedidos->setTitle(QStringLiteral("Pedidos aguardando envio (%1)").arg(count(int(data.orders.size()))));
    // Columns fitted to their contents measure themselves again at every cell set: with
    // thousands of orders that is quadratic, so they are fitted once, after the rows.
    QHeaderView *header = tbl_pedidos->horizontalHeader();
    for (int column = 0; column < 3; ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    tbl_pedidos->setRowCount(int(data.orders.size()));
    for (int row = 0; row < data.orders.size(); ++row) {
        const WaitingOrder &waiting = data.orders[row];
        const QDate day = QDate::fromString(waiting.order.day, QStringLiteral("yyyy-MM-dd"));
        const auto cell = [this, row](int column, const QString &text, Qt::Alignment align) {
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(align | Qt::AlignVCenter);
            item->setToolTip(text);
            tbl_pedidos->setItem(row, column, item);
        };
        cell(0, QString::number(waiting.order.localId), Qt::AlignRight);
        cell(1, day.isValid() ? day.toString(kDayShown) : waiting.order.day, Qt::AlignLeft);
        cell(2, QString::number(waiting.order.attendance), Qt::AlignRight);
        cell(3, waiting.reasonText(), Qt::AlignLeft);
        if (waiting.reason == WaitReason::ExportError)
            tbl_pedidos->item(row, 3)->setForeground(QColor(255, 0, 0));
    }
    for (int column = 0; column < 3; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    const bool none = data.orders.isEmpty();
    lbl_sem_pedidos->setVisible(none);
    tbl_pedidos->setVisible(!none);

    lbl_unidade->setText(data.unitName.isEmpty() ? QStringLiteral("-") : data.unitName);
    lbl_estacao->setText(QStringLiteral("%1 - %2").arg(data.stationId, 5, 10, QLatin1Char('0')).arg(data.stationName));
    lbl_usuarios->setText(count(data.users));
    lbl_clientes->setText(count(data.clients));
    lbl_produtos->setText(count(data.products));
    lbl_tabelas->setText(count(data.priceTables));
    lbl_colaboradores->setText(count(data.collaborators));
}

void StationOverview::showFailure(const QString &reason)
{
    m_failure = reason;
    lbl_erro->setText(QStringLiteral("Não foi possível ler a base de dados local: ") + reason);
    lbl_erro->show();
    // What was shown before may no longer hold: it stays greyed until a read succeeds. The
    // refresh button stays as it is: a run may be what brings the database back.
    for (QWidget *shown : staleOnFailure())
        shown->setEnabled(false);
    btn_verlog->setEnabled(false);
}

QList<QWidget *> StationOverview::staleOnFailure() const
{
    return {lbl_ultima,     lbl_resultado, lbl_duracao, lbl_falha, lbl_dados_atualizados,
            lbl_ao_iniciar, lbl_ao_sair,   gb_pedidos,  gb_unidade};
}

void StationOverview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tmr_releitura.start();
}

void StationOverview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    tmr_releitura.stop();
}
