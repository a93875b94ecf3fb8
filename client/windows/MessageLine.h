#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>

// A dialog's message line: a label shown in a colour until its timer clears it.
namespace MessageLine {

inline const QColor Red(255, 0, 0);
inline const QColor Blue(0, 0, 255);

// Shows `text` and restarts the timer (stopped, then started).
inline void show(QLabel *label, QTimer &timer, const QString &text, const QColor &colour, bool bold)
{
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setVisible(true);
    timer.stop();
    timer.start();
}

// Empties and hides the label, stops the timer.
inline void clear(QLabel *label, QTimer &timer)
{
    label->clear();
    label->setVisible(false);
    timer.stop();
}

// A label that keeps its place in a layout while hidden.
inline QLabel *create(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lbl_msg"));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->setVisible(false);
    return label;
}

} // namespace MessageLine
