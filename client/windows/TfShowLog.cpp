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

    lb1 = new QListWidget(this);
    ListFocus::apply(lb1);
    lb1->setObjectName(QStringLiteral("lb1"));
    lb1->setUniformItemSizes(true);

    lb1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lb1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    btn_Close = new QPushButton(GeneralImages::icon(GeneralImages::Exit), QStringLiteral("Fecha&r"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setFocusPolicy(Qt::ClickFocus); // not reached with Tab
    btn_Close->setAutoDefault(false);

    connect(lb1, &QListWidget::itemSelectionChanged, this, &TfShowLog::lb1SelectionChange);
    connect(btn_Close, &QPushButton::clicked, this, &TfShowLog::btn_CloseClick);
    // The window sees every key before its controls do.
    for (QWidget *control :
         {static_cast<QWidget *>(lb1), static_cast<QWidget *>(Memo1), static_cast<QWidget *>(btn_Close)})
        control->installEventFilter(this);

    // The list is as wide as a start time and its scroll bar need in the station's font
    // (at least as designed); the window widens by what the list gained.
    m_listWidth = qMax(kList.width(), lb1->fontMetrics().horizontalAdvance(kWidestTime) + 12
                                          + lb1->verticalScrollBar()->sizeHint().width() + 2 * lb1->frameWidth());
    m_closeWidth = qMax(kClose.width(), btn_Close->sizeHint().width() + 16);
    m_baseWidth = DesignWidth + (m_listWidth - kList.width());
    resize(m_baseWidth, DesignHeight);
    placeControls();
    FormCreate();
}

void TfShowLog::FormCreate()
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
    lb1->setGeometry(kList.left(), kList.top(), listWidth, kList.height() + dh);
    const int textLeft = kList.left() + listWidth + (kText.left() - kList.right() - 1);
    Memo1->setGeometry(textLeft, kText.top(), width() - textLeft - (DesignWidth - kText.right() - 1),
                       kText.height() + dh);
    btn_Close->setGeometry(width() - (DesignWidth - kClose.right() - 1) - m_closeWidth, kClose.top() + dh, m_closeWidth,
                           kClose.height());
}

void TfShowLog::loadLogs()
{
    const QList<LogEntry> entries = latestLogs(m_dm, EntryCount);
    lb1->clear();
    logEntries.clear();
    Memo1->clear();
    const QStringList texts = listTexts(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto *item = new QListWidgetItem(texts[i], lb1);
        item->setSizeHint(QSize(item->sizeHint().width(), qMax(15, lb1->fontMetrics().height() + 2)));
        // A failed run stands out in red.
        if (desfecho(entries[i].DS_LOGPROC) == RunOutcome::Failed)
            item->setForeground(QColor(255, 0, 0));
        logEntries.append(entries[i]);
    }
    if (lb1->count() > 0)
        lb1->setCurrentRow(0);
}

void TfShowLog::selectRun(const QDateTime &start)
{
    for (qsizetype row = 0; row < logEntries.size(); ++row)
        if (logEntries[row].DT_LOGPROC == start) {
            lb1->setCurrentRow(int(row));
            return;
        }
}

void TfShowLog::lb1SelectionChange()
{
    Memo1->clear();
    const int row = lb1->currentRow();
    if (row < 0 || row >= logEntries.size())
        return;
    // Stored lines are separated by a carriage return; each shows as a line of its own.
    QString text = logEntries[row].DS_LOGPROC;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Memo1->setPlainText(text);
}

void TfShowLog::btn_CloseClick()
{
    reject();
}

void TfShowLog::FormKeyDown(QKeyEvent *key, bool &handled)
{
    handled = false;
    if (key->key() == Qt::Key_Escape) {
        btn_CloseClick();
        handled = true;
    }
}

bool TfShowLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        bool handled = false;
        FormKeyDown(static_cast<QKeyEvent *>(event), handled);
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
