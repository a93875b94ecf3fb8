/*
 * Keeps a failed run visible until clear() is called. show() stores the run, its reason and the
 * exact message sent to the bar. The event filter, installed on both the message bar and the
 * status panels, later checks events against that state: a click on the bar opens the log, and a
 * tool tip request over the panels shows the reason.
 */
#include "windows/RunFailureView.h"

#include "windows/MainStatusPanels.h"
#include "windows/StatusPanels.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QTimer>
#include <QToolTip>

RunFailureView::RunFailureView(QLabel &messageBar, StatusPanels &panels,
                               std::function<void(const QString &)> showMessage,
                               std::function<void(const QDateTime &)> openLog, QObject *parent)
    : QObject(parent)
    , m_messageBar(messageBar)
    , m_panels(panels)
    , m_showMessage(std::move(showMessage))
    , m_openLog(std::move(openLog))
{
    m_messageBar.installEventFilter(this);
    m_panels.installEventFilter(this);
}

QString RunFailureView::messageFor(const QString &reason)
{
    const QString text = QStringLiteral("HOUVE FALHA NA ATUALIZAÇÃO");
    return reason.isEmpty() ? text : text + QStringLiteral(" - ") + reason;
}

void RunFailureView::show(const QDateTime &run, const QString &reason)
{
    m_run = run;
    m_reason = reason;
    m_message = messageFor(reason);
    m_showMessage(m_message);
    m_messageBar.setCursor(Qt::PointingHandCursor);
    m_messageBar.setToolTip(QStringLiteral("Clique para ver o log desta atualização"));
}

void RunFailureView::clear()
{
    // With an invalid run the filter lets clicks on the bar through. The bar's text itself is left
    // alone.
    m_run = {};
    m_reason.clear();
    m_message.clear();
    m_messageBar.unsetCursor();
    m_messageBar.setToolTip({});
}

QString RunFailureView::hint() const
{
    return m_reason.isEmpty() ? QString()
                              : m_reason + QStringLiteral("\n(clique duas vezes para ver o log desta atualização)");
}

bool RunFailureView::eventFilter(QObject *watched, QEvent *event)
{
    // The bar also carries other messages, so a click counts only while its text is still exactly
    // the one show() sent.
    if (watched == &m_messageBar && event->type() == QEvent::MouseButtonRelease && m_run.isValid()
        && m_messageBar.isVisible() && m_messageBar.text() == m_message) {
        // The copy survives a clear() or another show() before the log opens, which happens only
        // after this release event has been handled.
        const QDateTime run = m_run;
        QTimer::singleShot(0, parent(), [this, run] { m_openLog(run); });
        return true;
    }
    if (watched == &m_panels && event->type() == QEvent::ToolTip) {
        // Only the failure's hint over the last panel is this view's: every other hint, and
        // the last panel's while no failure shows, is the panels' own.
        auto *help = static_cast<QHelpEvent *>(event);
        // The walk stops at Updated, so positions to the right of that panel also count as it.
        if (hint().isEmpty() || m_panels.panelAt(help->pos().x(), StatusPanel::Updated) != StatusPanel::Updated)
            return false;
        QToolTip::showText(help->globalPos(), hint(), &m_panels);
        return true;
    }
    return false;
}
