/*
 * Runs the station check on a worker thread and lists its lines as they arrive; with an archive
 * path it also writes a diagnostics archive. The first showing calls start(), whose thread posts
 * each line to addLine() and the end to finish() through the window's event queue. Widgets and
 * m_report are therefore touched only by the window's thread. The thread object belongs to this
 * class and is deleted either in finish() or, when the window goes first, in stopAndWait().
 */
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
    // NotChecked leaves the switch and gets this grey.
    return QColor(0x60, 0x60, 0x60);
}

} // namespace

TfVerificarEstacao::TfVerificarEstacao(QString iniPath, QString archivePath, QWidget *parent)
    : QDialog(parent)
    , m_iniPath(std::move(iniPath))
    , m_archivePath(std::move(archivePath))
{
    setObjectName(QStringLiteral("fVerificarEstacao"));
    // An empty archive path means a check only; the same test decides later whether an archive is
    // written and reported.
    setWindowTitle(m_archivePath.isEmpty() ? QStringLiteral("Verificar estação")
                                           : QStringLiteral("Gerar arquivo de diagnóstico"));
    resize(760, 400);

    m_summaryLabel = new QLabel(QStringLiteral("Verificando a estação…"), this);
    m_summaryLabel->setObjectName(QStringLiteral("lbl_situacao"));
    m_summaryLabel->setWordWrap(true);
    m_summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_lineTable = new QTableWidget(0, 3, this);
    m_lineTable->setObjectName(QStringLiteral("tb_itens"));
    m_lineTable->setHorizontalHeaderLabels(
        {QStringLiteral("Situação"), QStringLiteral("Item"), QStringLiteral("Resultado")});
    m_lineTable->verticalHeader()->setVisible(false);
    m_lineTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListFocus::apply(m_lineTable);
    m_lineTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lineTable->setShowGrid(false);
    m_lineTable->setWordWrap(true);
    m_lineTable->setTextElideMode(Qt::ElideNone);
    m_lineTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_lineTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_lineTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_lineTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_copyButton = new QPushButton(QStringLiteral("Copiar"), this);
    m_copyButton->setObjectName(QStringLiteral("btn_Copiar"));
    // Enabled in finish(): until then m_report is empty and there is nothing to copy.
    m_copyButton->setEnabled(false);
    connect(m_copyButton, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_report.text()); });
    m_openFolderButton = new QPushButton(QStringLiteral("Abrir pasta"), this);
    m_openFolderButton->setObjectName(QStringLiteral("btn_AbrirPasta"));
    // Shown only once the archive has been written.
    m_openFolderButton->setVisible(false);
    connect(m_openFolderButton, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_archivePath).absolutePath())); });
    auto *closeButton = new QPushButton(QStringLiteral("Fechar"), this);
    closeButton->setObjectName(QStringLiteral("btn_Close"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copyButton);
    buttons->addWidget(m_openFolderButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summaryLabel);
    layout->addWidget(m_lineTable, 1);
    layout->addLayout(buttons);
}

TfVerificarEstacao::~TfVerificarEstacao()
{
    // Must come before the members are destroyed, as the worker uses the paths and m_cancel. Calls
    // still queued for this window are dropped by the QObject destructor.
    stopAndWait();
}

void TfVerificarEstacao::showEvent(QShowEvent *event)
{
    // A window can be shown more than once; m_started keeps the check to the first time.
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
    // The thread has no parent, so it must be deleted by hand, and only after it has ended.
    m_worker = QThread::create([this] {
        // Lines and the end reach the window through its event queue; the window waits for
        // this thread before it goes, so `this` outlives every call made here.
        const CheckReport report = StationCheck(m_iniPath).run(
            [this](const CheckLine &line) {
                // The line is captured by value because the reference is not sure to last until
                // the queue is served. Queued calls from one thread arrive in the order they were
                // posted, so every line is in the table before finish() runs. They also don't make
                // the worker wait, so stopAndWait() can block the window's thread without a
                // deadlock.
                QMetaObject::invokeMethod(
                    this, [this, line] { addLine(line); }, Qt::QueuedConnection);
            },
            &m_cancel);
        QString archiveError;
        // Written on the worker, so a slow disk doesn't freeze the window. A cancelled check
        // writes no archive.
        if (!m_archivePath.isEmpty() && !m_cancel)
            if (const Result<void> written = DiagnosticsArchive::write(m_iniPath, report, m_archivePath); !written)
                archiveError = written.failure().reason;
        QMetaObject::invokeMethod(
            this, [this, report, archiveError] { finish(report, archiveError); }, Qt::QueuedConnection);
    });
    m_worker->setObjectName(QStringLiteral("station check"));
    m_worker->start();
}

void TfVerificarEstacao::addLine(const CheckLine &line)
{
    const int row = m_lineTable->rowCount();
    m_lineTable->insertRow(row);
    auto *status = new QTableWidgetItem(CheckLine::statusText(line.status));
    status->setForeground(colourOf(line.status));
    QFont bold = status->font();
    bold.setBold(true);
    status->setFont(bold);
    // A line with a reason takes two lines in its cell: "Falhou" with the reason "sem acesso"
    // gives "Falhou", then "Motivo: sem acesso".
    const QString result =
        line.reason.isEmpty() ? line.result : line.result + QStringLiteral("\nMotivo: ") + line.reason;
    auto *text = new QTableWidgetItem(result);
    text->setToolTip(result);
    auto *name = new QTableWidgetItem(line.item);
    int column = 0;
    // The order of this list is the order of the column headings. The table takes ownership of
    // each cell.
    for (QTableWidgetItem *cell : {status, name, text}) {
        cell->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_lineTable->setItem(row, column++, cell);
    }
    // Long results wrap: each row as tall as its result needs at the column's width now.
    m_lineTable->resizeRowsToContents();
}

void TfVerificarEstacao::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The result column stretches with the window, so its text wraps differently at each width.
    // The constructor's resize() sends no event while the window is hidden, so the table exists by
    // the first one.
    m_lineTable->resizeRowsToContents();
}

void TfVerificarEstacao::finish(const CheckReport &report, const QString &archiveError)
{
    m_report = report;
    if (m_worker) {
        // The worker posts this call as its last step and may still be winding down. Deleting a
        // QThread that is still running aborts the program, so wait first. The null pointer then
        // tells isRunning() and stopAndWait() that nothing is left to stop.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    int failed = 0;
    int warnings = 0;
    // Ok and NotChecked lines add to neither count. One Ok, one Warning and two Failed lines give
    // "2 falha(s), 1 aviso(s)".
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
            m_openFolderButton->setVisible(true);
        } else {
            text += QStringLiteral("\nO arquivo de diagnóstico não foi gravado: %1").arg(archiveError);
        }
    }
    m_summaryLabel->setText(text);
    m_copyButton->setEnabled(true);
    // Emitted last, so listeners find the summary in place and isRunning() false.
    emit finished();
}

void TfVerificarEstacao::stopAndWait()
{
    if (!m_worker)
        return;
    // Must be set before the wait, which would otherwise last for the whole remaining check.
    m_cancel = true;
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}
