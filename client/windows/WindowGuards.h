#pragma once

#include <QApplication>
#include <QWidget>

// The hourglass for the length of a block, restored however the block ends.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Suspends a widget's repainting for the length of a block.
class UpdatesSuspended
{
public:
    explicit UpdatesSuspended(QWidget *widget)
        : m_widget(widget)
        , m_was(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdatesSuspended()
    {
        m_widget->setUpdatesEnabled(m_was);
        m_widget->update();
    }

private:
    QWidget *m_widget;
    bool m_was;
};
