/*
 * Looks for damage in the INI file, then in its secrets file, and last asks SecretStore whether it
 * refuses that file; the first problem found ends the check.
 */
#include "engine/station/StationFiles.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"

QString StationFiles::damagedFileMessage(const QString &path, const QString &damage)
{
    return QStringLiteral("O arquivo de configuração está danificado e não pode ser lido por inteiro:\r%1\r(%2)\r\r"
                          "Nada foi gravado nele. Corrija o arquivo ou contate o administrador do sistema.")
        .arg(path, damage);
}

Result<void> StationFiles::check(const QString &iniPath)
{
    // Both files are read before SecretStore is asked, so damage is reported with its path.
    for (const QString &path : {iniPath, SecretStore::pathFor(iniPath)}) {
        const ConfigSnapshot file = ConfigFile(path).read();
        if (file.isDamaged())
            return Failure::of(Failure::Kind::ReadFailed, damagedFileMessage(path, file.damage()));
    }
    if (const QString refused = SecretStore(iniPath).problem(); !refused.isEmpty())
        return Failure::of(Failure::Kind::ReadFailed, refused);
    return {};
}
