/*
 * Turns the lines of a station check into readable text and answers questions about them; the
 * report's text is its heading plus each line's own text, whose bracketed word comes from the
 * status.
 */
#include "engine/check/CheckReport.h"

QString CheckLine::statusText(Status status)
{
    switch (status) {
    case Status::Ok:
        return QStringLiteral("OK");
    case Status::Warning:
        return QStringLiteral("AVISO");
    case Status::Failed:
        return QStringLiteral("FALHA");
    case Status::NotChecked:
        return QStringLiteral("—");
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // when a new status is not handled.
    return QString();
}

QString CheckLine::text() const
{
    QString line = QStringLiteral("[%1] %2: %3").arg(statusText(status), item, result);
    if (!reason.isEmpty())
        line += QStringLiteral(" — motivo: ") + reason;
    return line;
}

bool CheckReport::anyFailed() const
{
    for (const CheckLine &line : lines)
        if (line.status == CheckLine::Status::Failed)
            return true;
    return false;
}

QString CheckReport::text() const
{
    QString text =
        QStringLiteral("Verificação da estação em %1\n").arg(when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    for (const CheckLine &line : lines)
        text += line.text() + QLatin1Char('\n');
    return text;
}

// The pointer leads into this report's own list, so it must not outlive the report.
const CheckLine *CheckReport::line(const QString &item) const
{
    for (const CheckLine &line : lines)
        if (line.item == item)
            return &line;
    return nullptr;
}
