#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One line of the station check: what was checked, how it went, what was found and, when
// it did not go well, why.
struct CheckLine
{
    enum class Status {
        Ok,
        Warning,    // works, but something needs a look (a folder others may write, little space)
        Failed,     // does not work
        NotChecked, // not configured on this station
    };
    QString item; // "Arquivo INI", "Base de dados", "Serviço web" ...
    Status status = Status::Ok;
    QString result; // what was found
    QString reason; // why it failed or warns; empty otherwise

    // "OK", "AVISO", "FALHA", "—".
    static QString statusText(Status status);
    // "[FALHA] Serviço web: … — motivo: …", one line.
    QString text() const;
};

// The whole check: its lines in a fixed order and when it ran.
struct CheckReport
{
    QDateTime when;
    QList<CheckLine> lines;

    bool anyFailed() const;
    // A heading with the time, then one line per check.
    QString text() const;
    // The line of `item`, or nullptr.
    const CheckLine *line(const QString &item) const;
};

Q_DECLARE_METATYPE(CheckLine)
Q_DECLARE_METATYPE(CheckReport)
