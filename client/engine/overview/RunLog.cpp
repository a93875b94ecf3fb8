/*
 * Splits a processing log into trimmed, non-empty lines once, then answers questions about the run
 * by matching those lines. The first line is taken as the header, so the searches for failures and
 * for the stop line begin at the second. The order ids are drawn from the failure lines, so a
 * change to what counts as a failure changes them too.
 */
#include "engine/overview/RunLog.h"

#include "engine/sync/RunLogLines.h"

#include <QRegularExpression>

#include <cmath>

RunLog::RunLog(const QString &text)
    : m_lines(text.split(QLatin1Char('\r')))
{
    // Stored logs may also carry "\r\n" or "\n" line ends.
    for (QString &line : m_lines)
        line = line.trimmed();
    // Splitting "\r\n" at "\r" leaves the "\n" on the next line, where trimming removes it; lines
    // left blank go here.
    m_lines.removeAll(QString());
}

bool RunLog::isFailureLine(const QString &line)
{
    // Case-sensitive and tied to the line start; the word boundary keeps a longer word such as
    // "Falhas" from matching.
    static const QRegularExpression failure(QStringLiteral("^(ERRO|Erro|Falha|Versao desatualizada)\\b"));
    return failure.match(line).hasMatch();
}

QStringList RunLog::failureLines() const
{
    QStringList found;
    // The first line is the header (start time and station).
    for (qsizetype i = 1; i < m_lines.size(); ++i)
        if (isFailureLine(m_lines[i]))
            found << m_lines[i];
    return found;
}

QString RunLog::stopLine() const
{
    for (qsizetype i = 1; i < m_lines.size(); ++i)
        if (m_lines[i].startsWith(RunLogLines::StoppedPrefix))
            return m_lines[i];
    return {};
}

double RunLog::durationSeconds() const
{
    static const QRegularExpression elapsed(QStringLiteral("^Tempo de execução:\\s*([0-9]+(?:[.,][0-9]+)?)\\s*min"));
    for (const QString &line : m_lines) {
        const QRegularExpressionMatch match = elapsed.match(line);
        if (match.hasMatch()) {
            bool ok = false;
            const double minutes = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (ok)
                return minutes * 60.0;
        }
    }
    return -1;
}

QHash<int, QString> RunLog::ordersNamedInErrors() const
{
    static const QRegularExpression order(QStringLiteral("\\bpedido (\\d+)\\b"));
    QHash<int, QString> named;
    for (const QString &line : failureLines()) {
        if (!line.startsWith(QLatin1String("ERRO [")))
            continue;
        // One line may name several orders, and each is entered with it; an id already entered
        // keeps its earlier line.
        for (const QRegularExpressionMatch &match : order.globalMatch(line)) {
            const int id = match.captured(1).toInt();
            if (!named.contains(id))
                named.insert(id, line);
        }
    }
    return named;
}

QString durationText(double seconds)
{
    // Rounded before the unit is chosen, so 59.6 becomes "1 min 00 s" and not "60 s". Negative
    // input counts as zero: the -1 of an unknown length would read "0 s" and has to be told apart
    // before the call.
    const qint64 total = qint64(std::llround(std::max(0.0, seconds)));
    if (total < 60)
        return QStringLiteral("%1 s").arg(total);
    if (total < 3600)
        return QStringLiteral("%1 min %2 s").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h %2 min").arg(total / 3600).arg((total % 3600) / 60, 2, 10, QLatin1Char('0'));
}
