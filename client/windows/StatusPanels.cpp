#include "windows/StatusPanels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

StatusPanels::StatusPanels(int count, QWidget *parent)
    : QStatusBar(parent)
    , m_panels(count)
{
    setSizeGripEnabled(false);
}

int StatusPanels::panelWidth(int index) const
{
    return valid(index) ? m_panels[index].width : 0;
}

void StatusPanels::setPanelWidth(int index, int width)
{
    if (!valid(index))
        return;
    m_panels[index].width = qMax(0, width);
    update();
}

QString StatusPanels::panelText(int index) const
{
    return valid(index) ? m_panels[index].text : QString();
}

void StatusPanels::setPanelText(int index, const QString &text)
{
    if (!valid(index))
        return;
    m_panels[index].text = text;
    update();
}

void StatusPanels::setPanelCentred(int index, bool centred)
{
    if (valid(index))
        m_panels[index].centred = centred;
}

void StatusPanels::setOwnerDrawn(int index, bool ownerDrawn)
{
    if (valid(index))
        m_panels[index].ownerDrawn = ownerDrawn;
}

int StatusPanels::textWidth(const QString &text) const
{
    return fontMetrics().horizontalAdvance(text);
}

void StatusPanels::setPanelTextFitted(int index, const QString &text, int padding)
{
    setPanelText(index, text);
    setPanelWidth(index, textWidth(text) + padding);
}

QRect StatusPanels::panelRect(int index) const
{
    int left = 0;
    for (int i = 0; i < index && i < count(); ++i)
        left += m_panels[i].width;
    return QRect(left, 0, panelWidth(index), height());
}

int StatusPanels::panelAt(int x, int lastIndex) const
{
    const int last = qMin(lastIndex, count() - 1);
    int right = 0;
    for (int i = 0; i <= last; ++i) {
        right += m_panels[i].width;
        if (right >= x)
            return i;
    }
    return last;
}

QSize StatusPanels::sizeHint() const
{
    return QSize(400, fontMetrics().height() + 8);
}

QSize StatusPanels::minimumSizeHint() const
{
    return QSize(0, fontMetrics().height() + 8);
}

void StatusPanels::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Mid);

    int left = 0;
    for (int i = 0; i < count(); ++i) {
        const Panel &panel = m_panels[i];
        if (panel.width <= 0)
            continue;
        const QRect cell(left, 1, panel.width, height() - 2);
        left += panel.width;

        // A lowered panel: dark top-left, light bottom-right edge, 2 pixels between panels.
        const QRect frame = cell.adjusted(0, 0, -2, -1);
        painter.setPen(dark);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(light);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());

        const QRect inner = frame.adjusted(1, 1, 0, 0);
        if (panel.ownerDrawn) {
            if (m_draw) {
                painter.save();
                painter.setClipRect(inner);
                m_draw(painter, i, inner);
                painter.restore();
            }
            continue;
        }
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect textRect = inner.adjusted(3, 0, -3, 0);
        const QString text = fontMetrics().elidedText(panel.text, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, (panel.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, text);
    }
}

void StatusPanels::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked(event->position().toPoint());
    QStatusBar::mouseDoubleClickEvent(event);
}
