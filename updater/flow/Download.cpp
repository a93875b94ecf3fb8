#include "updater/flow/Download.h"

#include "web/CurlEasy.h"
#include "platform/DurableFile.h"

#include <QFile>

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Download {

namespace {

size_t collectHeader(char *data, size_t size, size_t count, void *target)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    static_cast<std::vector<std::string> *>(target)->push_back(line);
    return size * count;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

struct Sink
{
    CURL *handle = nullptr;
    QFile *file = nullptr;
    qint64 expected = 0;
    qint64 received = 0;
    long refusedStatus = 0;
    bool writeFailed = false;
    int writeErrno = 0;
    const Progress *progress = nullptr;
    qint64 handedToDisk = 0; // bytes whose writing to the disk has been started
};

// The disk starts writing what was received every few megabytes, while the rest arrives,
// so that the sync before the rename finds little left to do.
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;

size_t writeBody(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<Sink *>(target);
    long status = 0;
    curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        sink->refusedStatus = status;
        return 0; // abort: nothing of a refused answer reaches the file
    }
    const qint64 bytes = qint64(size * count);
    if (sink->file->write(data, bytes) != bytes) {
        sink->writeFailed = true;
        sink->writeErrno = errno;
        return 0;
    }
    sink->received += bytes;
    if (sink->received - sink->handedToDisk >= kWritebackStep) {
        // Only starts the writing; a failure shows in the sync at the end.
        ::sync_file_range(sink->file->handle(), sink->handedToDisk, sink->received - sink->handedToDisk,
                          SYNC_FILE_RANGE_WRITE);
        sink->handedToDisk = sink->received;
    }
    if (*sink->progress)
        (*sink->progress)(percentOf(sink->received, sink->expected));
    return size * count;
}

QByteArray statusText(long status)
{
    return QStringLiteral("o servidor respondeu com o código HTTP %1 (esperado 200)").arg(status).toUtf8();
}

void common(CURL *h, const QByteArray &url)
{
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that stalls for a minute has failed; a slow but moving one has not.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
}

} // namespace

qint64 expectedSizeFrom(const std::vector<std::string> &headerLines)
{
    for (const std::string &line : headerLines) {
        std::string upper = line;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("CONTENT-LENGTH:") == std::string::npos)
            continue;
        const std::string value = line.substr(line.find(':') + 1);
        size_t i = 0;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        size_t end = value.size();
        while (end > i && (value[end - 1] == ' ' || value[end - 1] == '\t'))
            --end;
        const std::string digits = value.substr(i, end - i);
        if (digits.empty())
            return 0;
        size_t j = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
        if (j == digits.size())
            return 0;
        for (; j < digits.size(); ++j)
            if (!std::isdigit(static_cast<unsigned char>(digits[j])))
                return 0;
        if (digits.size() > 12)
            return 0;
        const long long parsed = std::strtoll(digits.c_str(), nullptr, 10);
        if (parsed > INT_MAX || parsed < INT_MIN)
            return 0;
        return parsed > 0 ? qint64(parsed) : 0;
    }
    return 0;
}

int percentOf(qint64 received, qint64 expected)
{
    const qint64 size = qMax(expected, received);
    if (size <= 0)
        return 100;
    return int(100.0 * double(received) / double(size));
}

QString partialPath(const QString &target)
{
    return target + QStringLiteral(".part");
}

void downloadFile(const QString &url, const QString &target, const QString &caFile, const Progress &progress)
{
    const QByteArray address = url.toUtf8();
    qint64 expected = 0;
    // One handle for the HEAD and the GET: the second request reuses the first's connection.
    CurlEasy curl(caFile);
    if (!curl)
        throw Error("não foi possível iniciar o cliente HTTP");
    CURL *h = curl.handle();
    {
        std::vector<std::string> headers;
        common(h, address);
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        if (curl_easy_perform(h) != CURLE_OK)
            throw Error(QStringLiteral("falha na conexão com %1: %2")
                            .arg(url, QString::fromUtf8(curl.errorText()))
                            .toStdString());
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200)
            throw Error(statusText(status).toStdString());
        // Only the final header block counts (curl hands over every line it received).
        expected = expectedSizeFrom(headers);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, nullptr);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
    }

    QFile file(partialPath(target));
    // Nobody else may change the package between its download and its installation.
    QFile::remove(file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        throw Error(QStringLiteral("não foi possível criar o arquivo %1: %2")
                        .arg(file.fileName(), file.errorString())
                        .toStdString());

    Sink sink;
    sink.handle = h;
    sink.file = &file;
    sink.expected = expected;
    sink.progress = &progress;
    common(h, address);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L); // fewer, larger writes
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // What was received reaches the disk before the package is renamed into place.
    QString syncFailure;
    const bool synced = sink.writeFailed || DurableFile::sync(file, &syncFailure);
    file.close();
    if (sink.refusedStatus != 0)
        throw Error(statusText(sink.refusedStatus).toStdString());
    if (sink.writeFailed)
        throw Error(QStringLiteral("não foi possível gravar o arquivo %1 (%2)")
                        .arg(file.fileName(), DurableFile::reasonFor(sink.writeErrno))
                        .toStdString());
    if (result != CURLE_OK)
        throw Error(
            QStringLiteral("falha ao baixar %1: %2").arg(url, QString::fromUtf8(curl.errorText())).toStdString());
    if (status != 200) // an answer without a body
        throw Error(statusText(status).toStdString());
    if (!synced)
        throw Error(QStringLiteral("não foi possível gravar o arquivo %1 (%2)")
                        .arg(file.fileName(), syncFailure)
                        .toStdString());
    QFile::remove(target);
    if (!QFile::rename(file.fileName(), target))
        throw Error(QStringLiteral("não foi possível gravar o arquivo %1").arg(target).toStdString());
}

} // namespace Download
