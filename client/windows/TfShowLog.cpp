#include "windows/TfShowLog.h"

#include "windows/GeneralImages.h"
#include "windows/ListFocus.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Places as designed on the 454 x 229 client area; the anchored edges keep their distance
// to the window's edges when it grows.
const QRect kList(8, 8, 120, 182);
const QRect kText(136, 8, 309, 182);
const QRect kClose(371, 195, 75, 30);
// The list's share of the width the two panes gain when the window grows.
constexpr double kListShare = 120.0 / (120.0 + 309.0);
// The widest line the list shows: a start with its seconds and the longest outcome (digits
// are the widest characters of the form).
const QString kWidestTime = QStringLiteral("00/00/0000  00:00:00  interrompida");

} // namespace

TfShowLog::TfShowLog(Tdm &dm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("fShowLog"));
    setWindowTitle(QStringLiteral("Log de atualizações"));

    m_runList = new QListWidget(this);
    ListFocus::apply(m_runList);
    m_runList->setObjectName(QStringLiteral("lb1"));
    m_runList->setUniformItemSizes(true);

    m_runList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_runList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_logText = new QPlainTextEdit(this);
    m_logText->setObjectName(QStringLiteral("Memo1"));
    m_logText->setReadOnly(true);
    m_logText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_logText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_closeButton = new QPushButton(GeneralImages::icon(GeneralImages::Exit), QStringLiteral("Fecha&r"), this);
    m_closeButton->setObjectName(QStringLiteral("btn_Close"));
    m_closeButton->setFocusPolicy(Qt::ClickFocus); // not reached with Tab
    m_closeButton->setAutoDefault(false);

    connect(m_runList, &QListWidget::itemSelectionChanged, this, &TfShowLog::showSelectedRun);
    connect(m_closeButton, &QPushButton::clicked, this, &TfShowLog::closeClicked);
    // The window sees every key before its controls do.
    for (QWidget *control :
         {static_cast<QWidget *>(m_runList), static_cast<QWidget *>(m_logText), static_cast<QWidget *>(m_closeButton)})
        control->installEventFilter(this);

    // The list is as wide as a start time and its scroll bar need in the station's font
    // (at least as designed); the window widens by what the list gained.
    m_listWidth =
        qMax(kList.width(), m_runList->fontMetrics().horizontalAdvance(kWidestTime) + 12
                                + m_runList->verticalScrollBar()->sizeHint().width() + 2 * m_runList->frameWidth());
    m_closeWidth = qMax(kClose.width(), m_closeButton->sizeHint().width() + 16);
    m_baseWidth = DesignWidth + (m_listWidth - kList.width());
    resize(m_baseWidth, DesignHeight);
    placeControls();
    setUpForm();
}

void TfShowLog::setUpForm()
{
    // The designed size is the smallest: the window can grow, not shrink.
    setMinimumSize(size());
}

void TfShowLog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TfShowLog::placeControls()
{
    const int dw = qMax(0, width() - m_baseWidth);
    const int dh = height() - DesignHeight;
    // The list grows in height and, in the designed proportion, in width; the text fills
    // the rest; the button stays at the bottom right.
    const int listWidth = m_listWidth + int(dw * kListShare);
    m_runList->setGeometry(kList.left(), kList.top(), listWidth, kList.height() + dh);
    const int textLeft = kList.left() + listWidth + (kText.left() - kList.right() - 1);
    m_logText->setGeometry(textLeft, kText.top(), width() - textLeft - (DesignWidth - kText.right() - 1),
                           kText.height() + dh);
    m_closeButton->setGeometry(width() - (DesignWidth - kClose.right() - 1) - m_closeWidth, kClose.top() + dh,
                               m_closeWidth, kClose.height());
}

Result<void> TfShowLog::loadLogs()
{
    const Result<QList<LogEntry>> read = latestLogs(m_dm, EntryCount);
    if (!read)
        return read.failure();
    const QList<LogEntry> &entries = *read;
    m_runList->clear();
    m_entries.clear();
    m_logText->clear();
    const QStringList texts = listTexts(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto *item = new QListWidgetItem(texts[i], m_runList);
        item->setSizeHint(QSize(item->sizeHint().width(), qMax(15, m_runList->fontMetrics().height() + 2)));
        // A failed run stands out in red.
        if (desfecho(entries[i].DS_LOGPROC) == RunOutcome::Failed)
            item->setForeground(QColor(255, 0, 0));
        m_entries.append(entries[i]);
    }
    if (m_runList->count() > 0)
        m_runList->setCurrentRow(0);
    return {};
}

void TfShowLog::selectRun(const QDateTime &start)
{
    for (qsizetype row = 0; row < m_entries.size(); ++row)
        if (m_entries[row].DT_LOGPROC == start) {
            m_runList->setCurrentRow(int(row));
            return;
        }
}

void TfShowLog::showSelectedRun()
{
    m_logText->clear();
    const int row = m_runList->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    // Stored lines are separated by a carriage return; each shows as a line of its own.
    QString text = m_entries[row].DS_LOGPROC;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_logText->setPlainText(text);
}

void TfShowLog::closeClicked()
{
    reject();
}

void TfShowLog::handleKey(QKeyEvent *key, bool &handled)
{
    handled = false;
    if (key->key() == Qt::Key_Escape) {
        closeClicked();
        handled = true;
    }
}

bool TfShowLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        bool handled = false;
        handleKey(static_cast<QKeyEvent *>(event), handled);
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
