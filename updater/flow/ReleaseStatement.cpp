#include "updater/flow/ReleaseStatement.h"

#include "updater/flow/Download.h"
#include "updater/flow/PackageSignature.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"

#include <QFile>
#include <QFileInfo>

namespace ReleaseStatement {

QString packageAddress(const QString &iniPath, const QString &code)
{
    QString root = InstallSettings::load(ConfigFile(iniPath)).updateAddress;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/download/korvcon/KORVCON_%1.zip").arg(code);
}

QString publicKey(const QString &iniPath)
{
    return ConfigFile(iniPath).read(Settings::UpdatePublicKey).trimmed();
}

void fetchVerified(const QString &iniPath, const QString &code, const QString &target)
{
    const InstallSettings settings = InstallSettings::load(ConfigFile(iniPath));
    try {
        Download::downloadFile(PackageSignature::statementPathFor(packageAddress(iniPath, code)), target,
                               settings.caFile, {}, settings.webStallSeconds);
    } catch (const Download::Error &error) {
        QFile::remove(target);
        throw PackageSignature::Error(
            QStringLiteral("o pacote da versão %1 não tem declaração de versão assinada (%2: %3); pacotes só com "
                           "assinatura .sig não são mais aceitos; nada foi baixado")
                .arg(code,
                     QFileInfo(PackageSignature::statementPathFor(QStringLiteral("KORVCON_%1.zip").arg(code)))
                         .fileName(),
                     QString::fromUtf8(error.what()))
                .toStdString());
    }
    try {
        PackageSignature::requireCode(PackageSignature::readStatement(target, publicKey(iniPath)), code);
    } catch (const PackageSignature::Error &) {
        QFile::remove(target);
        throw;
    }
}

} // namespace ReleaseStatement
