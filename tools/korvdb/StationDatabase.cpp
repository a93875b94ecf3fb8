#include "korvdb/StationDatabase.h"

#include "db/DatabaseErrorText.h"

#include <QFileInfo>

bool StationDatabase::locate(const QString &iniPath, DatabaseLocation *location, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (iniPath.trimmed().isEmpty())
        return fail(QStringLiteral("informe o arquivo INI da estação com --ini ARQUIVO."));
    if (!QFileInfo(iniPath).isFile())
        return fail(QStringLiteral("arquivo INI não encontrado: %1").arg(iniPath));
    *location = DatabaseLocation::fromIni(iniPath);
    if (location->path.trimmed().isEmpty())
        return fail(QStringLiteral("O arquivo %1 não indica a base de dados (Database/PathDB).").arg(iniPath));
    return true;
}

QString StationDatabase::openFailure(const DatabaseLocation &location, const QString &engineText)
{
    // "I/O error during "open" operation for file …": the file is not there (or cannot be read).
    if (engineText.contains(QStringLiteral("I/O error during"), Qt::CaseInsensitive)
        && engineText.contains(QStringLiteral("open"), Qt::CaseInsensitive))
        return QStringLiteral("base de dados não encontrada: %1").arg(location.attachmentName());
    return databaseMessageText(engineText);
}
