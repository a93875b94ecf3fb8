#include "windows/TfVerificarEstacao.h"

#include "windows/ListFocus.h"

#include "engine/check/DiagnosticsArchive.h"
#include "engine/check/StationCheck.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QColor colourOf(CheckLine::Status status)
{
    switch (status) {
    case CheckLine::Status::Ok:
        return QColor(0x1b, 0x7a, 0x2e);
    case CheckLine::Status::Warning:
        return QColor(0xa0, 0x60, 0x00);
    case CheckLine::Status::Failed:
        return QColor(0xc0, 0x10, 0x10);
    case CheckLine::Status::NotChecked:
        break;
    }
    return QColor(0x60, 0x60, 0x60);
}

} // namespace

TfVerificarEstacao::TfVerificarEstacao(QString iniPath, QString archivePath, QWidget *parent)
    : QDialog(parent)
    , m_iniPath(std::move(iniPath))
    , m_archivePath(std::move(archivePath))
{
    setObjectName(QStringLiteral("fVerificarEstacao"));
    setWindowTitle(m_archivePath.isEmpty() ? QStringLiteral("Verificar estação")
                                           : QStringLiteral("Gerar arquivo de diagnóstico"));
    resize(760, 400);

    lbl_situacao = new QLabel(QStringLiteral("Verificando a estação…"), this);
    lbl_situacao->setObjectName(QStringLiteral("lbl_situacao"));
    lbl_situacao->setWordWrap(true);
    lbl_situacao->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tb_itens = new QTableWidget(0, 3, this);
    tb_itens->setObjectName(QStringLiteral("tb_itens"));
    tb_itens->setHorizontalHeaderLabels(
        {QStringLiteral("Situação"), QStringLiteral("Item"), QStringLiteral("Resultado")});
    tb_itens->verticalHeader()->setVisible(false);
    tb_itens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFocus::apply(tb_itens);
    tb_itens->setSelectionBehavior(QAbstractItemView::SelectRows);
    tb_itens->setShowGrid(false);
    tb_itens->setWordWrap(true);
    tb_itens->setTextElideMode(Qt::ElideNone);
    tb_itens->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tb_itens->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tb_itens->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    tb_itens->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btn_Copiar = new QPushButton(QStringLiteral("Copiar"), this);
    btn_Copiar->setObjectName(QStringLiteral("btn_Copiar"));
    btn_Copiar->setEnabled(false);
    connect(btn_Copiar, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_report.text()); });
    btn_AbrirPasta = new QPushButton(QStringLiteral("Abrir pasta"), this);
    btn_AbrirPasta->setObjectName(QStringLiteral("btn_AbrirPasta"));
    btn_AbrirPasta->setVisible(false);
    connect(btn_AbrirPasta, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_archivePath).absolutePath())); });
    btn_Close = new QPushButton(QStringLiteral("Fechar"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_Copiar);
    buttons->addWidget(btn_AbrirPasta);
    buttons->addStretch();
    buttons->addWidget(btn_Close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_situacao);
    layout->addWidget(tb_itens, 1);
    layout->addLayout(buttons);
}

TfVerificarEstacao::~TfVerificarEstacao()
{
    stopAndWait();
}

void TfVerificarEstacao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started)
        start();
}

bool TfVerificarEstacao::isRunning() const
{
    return m_worker && m_worker->isRunning();
}

void TfVerificarEstacao::start()
{
    if (m_started)
        return;
    m_started = true;
    m_worker = QThread::create([this] {
        // Lines and the end reach the window through its event queue; the window waits for
        // this thread before it goes, so `this` outlives every call made here.
        const CheckReport report = StationCheck(m_iniPath).run(
            [this](const CheckLine &line) {
                QMetaObject::invokeMethod(
                    this, [this, line] { addLine(line); }, Qt::QueuedConnection);
            },
            &m_cancel);
        QString archiveError;
        if (!m_archivePath.isEmpty() && !m_cancel)
            DiagnosticsArchive::write(m_iniPath, report, m_archivePath, &archiveError);
        QMetaObject::invokeMethod(
            this, [this, report, archiveError] { finish(report, archiveError); }, Qt::QueuedConnection);
    });
    m_worker->setObjectName(QStringLiteral("station check"));
    m_worker->start();
}

void TfVerificarEstacao::addLine(const CheckLine &line)
{
    const int row = tb_itens->rowCount();
    tb_itens->insertRow(row);
    auto *status = new QTableWidgetItem(CheckLine::statusText(line.status));
    status->setForeground(colourOf(line.status));
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    const QString result =
        line.reason.isEmpty() ? line.result : line.result + QStringLiteral("\nMotivo: ") + line.reason;
    auto *text = new QTableWidgetItem(result);
    text->setToolTip(result);
    auto *name = new QTableWidgetItem(line.item);
    int column = 0;
    for (QTableWidgetItem *cell : {status, name, text}) {
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        tb_itens->setItem(row, column++, cell);
    }
    // Long results wrap: each row as tall as its result needs at the column's width now.
    tb_itens->resizeRowsToContents();
}

void TfVerificarEstacao::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    tb_itens->resizeRowsToContents();
}

void TfVerificarEstacao::finish(const CheckReport &report, const QString &archiveError)
{
    m_report = report;
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    int failed = 0;
    int warnings = 0;
    for (const CheckLine &line : report.lines) {
        failed += line.status == CheckLine::Status::Failed ? 1 : 0;
        warnings += line.status == CheckLine::Status::Warning ? 1 : 0;
    }
    QString text = failed == 0 && warnings == 0
                       ? QStringLiteral("Verificação concluída: nenhum problema encontrado.")
                       : QStringLiteral("Verificação concluída: %1 falha(s), %2 aviso(s).").arg(failed).arg(warnings);
    if (!m_archivePath.isEmpty()) {
        if (archiveError.isEmpty()) {
            text +=
                QStringLiteral("\nArquivo de diagnóstico gravado em: %1").arg(QDir::toNativeSeparators(m_archivePath));
            btn_AbrirPasta->setVisible(true);
        } else {
            text += QStringLiteral("\nO arquivo de diagnóstico não foi gravado: %1").arg(archiveError);
        }
    }
    lbl_situacao->setText(text);
    btn_Copiar->setEnabled(true);
    emit finished();
}

void TfVerificarEstacao::stopAndWait()
{
    if (!m_worker)
        return;
    m_cancel = true;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}
