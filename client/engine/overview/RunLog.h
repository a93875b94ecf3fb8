#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What a run's processing log (DS_LOGPROC, lines joined by "\r") says about the run.
class RunLog
{
public:
    explicit RunLog(const QString &text);

    const QStringList &lines() const { return m_lines; }
    // The lines the run wrote when something failed ("ERRO …", "Erro: …", "Falha …",
    // "Versao desatualizada"), in the order they were written.
    QStringList failureLines() const;
    // The line saying the run was stopped at a safe point ("Atualização interrompida…"),
    // empty for a run that went to its end.
    QString stopLine() const;
    // The run's length in seconds from its "Tempo de execução: N min." line; -1 without one.
    double durationSeconds() const;
    // The order ids that the export's failure lines name ("ERRO [dia]: pedido 17: …",
    // "… (pedido 17): …"), each with the first such line.
    QHash<int, QString> ordersNamedInErrors() const;

    static bool isFailureLine(const QString &line);

private:
    QStringList m_lines;
};

// "2 s", "1 min 05 s", "1 h 02 min": a run's length for the user.
QString durationText(double seconds);
