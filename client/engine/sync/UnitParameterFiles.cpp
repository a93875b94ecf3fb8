#include "engine/sync/UnitParameterFiles.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "web/CurlEasy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

FileServer FileServer::fromInstallation(const QString &iniPath)
{
    const InstallSettings settings = InstallSettings::load(ConfigFile(iniPath));
    FileServer server;
    server.host = settings.fileServerHost;
    server.user = settings.fileServerUser;
    server.password = SecretStore(iniPath).read(QString::fromLatin1(SecretStore::FileServerPassword));
    return server;
}

namespace UnitParameterFiles {

namespace {

constexpr long kConnectSeconds = 30;
constexpr long kStalledSeconds = 60;

size_t writeToFile(char *data, size_t size, size_t count, void *target)
{
    auto *file = static_cast<QFile *>(target);
    return size_t(file->write(data, qint64(size * count)));
}

} // namespace

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('/') || c == QLatin1Char('\\')
            || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

QString unitFolder(int unitId)
{
    return QLatin1Char('/') + QStringLiteral("%1").arg(unitId, 5, 10, QLatin1Char('0'));
}

QString downloadFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TMP"));
    QDir().mkpath(folder);
    return folder;
}

void download(const FileServer &server, int unitId, const QString &fileName, const QString &localPath)
{
    if (!isPlainFileName(fileName))
        throw FileDownloadError("nome de arquivo recusado");
    QFile::remove(localPath);
    if (server.host.isEmpty())
        throw FileDownloadError("servidor de arquivos não configurado");

    // One change of folder to the absolute unit folder, then the file, in binary.
    const QByteArray url = "ftp://" + server.host.toUtf8() + "/%2F" + QUrl::toPercentEncoding(unitFolder(unitId).mid(1))
                           + "/" + QUrl::toPercentEncoding(fileName);
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();

    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        throw FileDownloadError(QStringLiteral("não foi possível gravar %1").arg(localPath).toStdString());

    CurlEasy curl({}, CurlEasy::Use::FileServer);
    if (!curl) {
        file.remove();
        throw FileDownloadError("libcurl indisponível");
    }
    CURL *h = curl.handle();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L); // TYPE I
    curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(0));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &file);

    const CURLcode result = curl_easy_perform(h);
    const bool written = file.flush();
    file.close();
    if (result == CURLE_OK && written)
        return;
    file.remove();
    if (result == CURLE_LOGIN_DENIED)
        throw FileDownloadError(LoginRefused);
    const char *reason = curl.errorText()[0] ? curl.errorText() : curl_easy_strerror(result);
    throw FileDownloadError(reason);
}

} // namespace UnitParameterFiles
