/*
 * Collects what support needs about one station, such as its configuration, versions, database
 * facts and program logs, as named byte blocks in memory, and packs them into one zip. Writing
 * starts from gathering, which first collects the station's secret values, then builds the entries
 * and passes the content of each one through the same masking. The helpers open database
 * connections of their own and turn a read failure into text inside the archive, so a station with
 * a broken database or a missing file still gets one. Only a failure to produce the zip itself is
 * reported to the caller.
 */
#include "engine/check/DiagnosticsArchive.h"

#include "db/DatabaseErrorText.h"
#include "engine/overview/OwnConnection.h"
#include "engine/overview/PendingOrders.h"

#include "config/ConfigFile.h"
#include "config/InstallSettings.h"
#include "db/DatabaseLocation.h"
#include "log/ProgramLog.h"
#include "platform/VersionInfo.h"
#include "text/Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSysInfo>

#include <zip.h>

#include <algorithm>

namespace {

constexpr int kProcessingLogEntries = 50;

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// A file that can't be opened yields a sentence with the reason in place of its content, so the
// archive shows the failure and the other entries are still built.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return utf8(QStringLiteral("(não foi possível ler %1: %2)\n").arg(path, file.errorString()));
    return file.readAll();
}

// Masks each secret wherever it occurs, comparing UTF-8 bytes. Secrets under three characters are
// skipped, since a value like "12" would star out parts of dates, counts and versions. The list
// must come longest first, as knownSecrets returns it.
QByteArray hidden(QByteArray bytes, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        if (secret.size() >= 3)
            bytes.replace(secret.toUtf8(), "***");
    return bytes;
}

// What the database says about the station: its engine, its last runs, its pending orders,
// its tables' row counts. One read-only connection of its own.
struct DatabaseFacts
{
    // Stays empty when the engine could not be asked; versions() then prints "(desconhecido)".
    QString engine;
    QString processingLog;
    QString pendingOrders;
    QString rowCounts;
};

// The queries run in order and the first essential one to fail ends the reading. What was gathered
// before it is kept, and the texts still empty receive the reason.
DatabaseFacts readDatabase(const QString &iniPath)
{
    DatabaseFacts facts;
    const int stationId = ConfigFile(iniPath).read(Settings::StationId);
    const Result<void> read =
        withOwnConnection(DatabaseLocation::fromIni(iniPath), [&](QSqlDatabase &db) -> Result<void> {
            QSqlQuery query(db);
            // Rows are read once, in order, so the driver need not cache them. This has to be set
            // before the query is executed.
            query.setForwardOnly(true);
            // A failure here is not passed on: the engine version is optional and the reading
            // continues without it.
            if (query.exec(QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"))
                && query.next())
                facts.engine = query.value(0).toString().trimmed();
            query.finish();

            // FIRST with the descending order picks the newest 50 entries of this station, so the
            // text runs from the latest run backwards.
            query.prepare(QStringLiteral("SELECT FIRST %1 L.ID_LOGPROC, L.DT_LOGPROC, L.DS_LOGPROC FROM LOGPROC L "
                                         "WHERE L.ID_UNIDADE_ESTACAO = :IDUE ORDER BY L.ID_LOGPROC DESC")
                              .arg(kProcessingLogEntries));
            query.bindValue(QStringLiteral(":IDUE"), stationId);
            if (!query.exec())
                return databaseFailure(query.lastError());
            while (query.next()) {
                const QVariant text = query.value(2);
                // The log text may arrive as raw bytes, which are decoded as UTF-8, or already as
                // a string.
                QString log =
                    text.typeId() == QMetaType::QByteArray ? QString::fromUtf8(text.toByteArray()) : text.toString();
                // Carriage returns become line feeds so that each log line stands on its own line
                // in the text entry.
                log.replace(QLatin1Char('\r'), QLatin1Char('\n'));
                facts.processingLog +=
                    QStringLiteral("=== %1 (LOGPROC %2)\n%3\n\n")
                        .arg(query.value(1).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")))
                        .arg(query.value(0).toInt())
                        .arg(log);
            }
            query.finish();
            // Tells a station without runs from a failed read. It also keeps the text non-empty,
            // so a later failure does not overwrite it with its reason.
            if (facts.processingLog.isEmpty())
                facts.processingLog = QStringLiteral("Nenhuma execução registrada para a estação %1.\n").arg(stationId);

            const Result<QList<PendingOrder>> pending = ordersAwaitingUpload(db);
            if (!pending)
                return pending.failure();
            facts.pendingOrders = describePendingOrders(*pending);

            // The names are collected before any counting because the same query object runs the
            // counts, and executing it again would drop the list still being read. Views and
            // system tables are left out.
            QStringList tables;
            if (!query.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1")))
                return databaseFailure(query.lastError());
            while (query.next())
                tables << query.value(0).toString();
            query.finish();
            for (const QString &table : tables) {
                // The names come from the database's own catalogue, quoted as identifiers.
                QString quoted = table;
                // Doubling the quotes keeps a name such as A"B one identifier: it is sent as
                // "A""B".
                quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                // A table that can't be counted is left out and the others are still counted. The
                // name is padded to 32 columns, left aligned, so the counts line up.
                if (query.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(quoted)) && query.next())
                    facts.rowCounts += QStringLiteral("%1 %2\n").arg(table, -32).arg(query.value(0).toLongLong());
                query.finish();
            }
            return {};
        });
    if (!read) {
        const QString why =
            QStringLiteral("(a base de dados não pôde ser lida: %1)\n").arg(read.failure().reason.simplified());
        // Only empty texts are filled. If listing the tables fails, for example, the processing
        // log already read stays and the row counts carry the reason.
        for (QString *text : {&facts.processingLog, &facts.pendingOrders, &facts.rowCounts})
            if (text->isEmpty())
                *text = why;
    }
    return facts;
}

// The two installed programs are looked for in the folder of the INI file, while the first line
// describes the running program, which may be another one.
QString versions(const QString &iniPath, const QString &engine)
{
    const QString folder = QFileInfo(iniPath).absolutePath();
    const auto versionOf = [&folder](const char *program) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(program));
        return QFileInfo::exists(path) ? ProgramVersion::textOfCode(embeddedVersionCode(path))
                                       : QStringLiteral("(não encontrado em %1)").arg(folder);
    };
    // The first call fills %1 to %9 in one pass, so a percent sign inside one of those values is
    // not taken for a placeholder. The second call fills %10 and %11.
    return QStringLiteral("Programa que gerou o arquivo: %1 %2\n"
                          "KORVCon (na instalação): %3\n"
                          "KORVCON_UPDATE (na instalação): %4\n"
                          "Motor da base de dados: Firebird %5\n"
                          "Qt: %6 (compilado com %7)\n"
                          "Sistema: %8; núcleo %9 %10; arquitetura %11\n")
        .arg(QCoreApplication::applicationName(), TVersionInfo().fileVersion().text(), versionOf("KORVCon"),
             versionOf("KORVCON_UPDATE"), engine.isEmpty() ? QStringLiteral("(desconhecido)") : engine,
             QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR), QSysInfo::prettyProductName(),
             QSysInfo::kernelType())
        .arg(QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
}

// Of the database password only its presence is told, never its value.
QString identity(const QString &iniPath)
{
    const ConfigSnapshot ini = ConfigFile(iniPath).read();
    const DatabaseLocation location = DatabaseLocation::fromIni(iniPath);
    QString unit = QStringLiteral("(não lida)");
    // No unit read (a database that does not open) leaves "(não lida)".
    (void)withOwnConnection(location, [&](QSqlDatabase &db) -> Result<void> {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT ID_PARAMETRO, DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO IN "
                                      "('pID_UNIDADE', 'pNM_UNIDADE', 'pID_UNIDADE_DATABASE')"))) {
            // Built only when the query ran, so a failed query keeps the initial text. The rows
            // are joined into one line as name=value pairs.
            QStringList parts;
            while (query.next())
                parts << QStringLiteral("%1=%2").arg(query.value(0).toString().trimmed(),
                                                     query.value(1).toString().trimmed());
            unit = parts.join(QStringLiteral(", "));
        }
        query.finish();
        return {};
    });
    return QStringLiteral("Unidade: %1\n"
                          "Estação: %2 - %3\n"
                          "Arquivo INI: %4\n"
                          "Base de dados: %5 (usuário %6%7)\n"
                          "Pasta do log do programa: %8\n")
        .arg(unit, ini.readText(Settings::StationId), ini.read(Settings::StationName),
             QFileInfo(iniPath).absoluteFilePath(), location.attachmentName(), location.user,
             location.password.isEmpty() ? QString() : QStringLiteral(", senha guardada no arquivo de senhas"),
             ProgramLog::folderFor(iniPath));
}

// The program log, oldest file first.
DiagnosticsArchive::Entries programLog(const QString &iniPath)
{
    DiagnosticsArchive::Entries entries;
    const QDir folder(ProgramLog::folderFor(iniPath));
    QStringList names = folder.entryList({QStringLiteral("korvcon*.log")}, QDir::Files);
    // Higher numbers come first: korvcon.2.log, korvcon.1.log, then korvcon.log, which counts as
    // 0.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const auto number = [](const QString &name) {
            return name == QLatin1String("korvcon.log") ? 0 : name.section(QLatin1Char('.'), 1, 1).toInt();
        };
        return number(a) > number(b);
    });
    for (const QString &name : names)
        entries.append({QStringLiteral("log/") + name, readFile(folder.filePath(name))});
    // An explanatory entry stands in when there is no log, so the archive names the folder that
    // was searched.
    if (entries.isEmpty())
        entries.append({QStringLiteral("log/LEIA.txt"),
                        utf8(QStringLiteral("Nenhum log do programa em %1.\n").arg(folder.path()))});
    return entries;
}

} // namespace

// Draws on three sources: the secrets file, the station key in the INI and the unit key in the
// database. Each is optional, so a source that can't be read just adds nothing.
QStringList DiagnosticsArchive::knownSecrets(const QString &iniPath)
{
    QStringList secrets;
    const SecretStore store(iniPath);
    // Every value of the secrets file, whether the file may be used or not.
    QFile raw(store.path());
    // The value begins after the first equals sign, so "a=b=c" gives "b=c". Lines without a name
    // before the sign are skipped, and trimming also drops a trailing carriage return.
    if (raw.open(QIODevice::ReadOnly))
        for (const QByteArray &line : raw.readAll().split('\n'))
            if (const qsizetype equals = line.indexOf('='); equals > 0)
                secrets << QString::fromUtf8(line.mid(equals + 1).trimmed());
    secrets << ConfigFile(iniPath).read(Settings::StationKey).trimmed();
    // A database that does not open has no unit key to hide.
    (void)withOwnConnection(DatabaseLocation::fromIni(iniPath), [&](QSqlDatabase &db) -> Result<void> {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT DS_PARAMETRO FROM PARAMETRO WHERE ID_PARAMETRO = 'pCD_KEY_UNIDADE'"))
            && query.next())
            secrets << query.value(0).toString().trimmed();
        query.finish();
        return {};
    });
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    // Longest first: a secret that holds another is hidden whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

// Masks in two ways: by key name, which catches values missing from the secrets list, and then by
// value, which catches known secrets under other keys or in comment lines. The name test matches
// any part of the key, in any case.
QByteArray DiagnosticsArchive::redactedIni(const QByteArray &ini, const QStringList &secrets)
{
    static const QRegularExpression secretKey(QStringLiteral("key|chave|senha|pass|pwd|secret|segredo|token"),
                                              QRegularExpression::CaseInsensitiveOption);
    QByteArrayList lines = ini.split('\n');
    for (QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && !trimmed.startsWith(';') && !trimmed.startsWith('#')
            && QString::fromUtf8(line.left(equals)).contains(secretKey)) {
            // Splitting at the line feed leaves the carriage return on the line. It is put back
            // after masking, so "Senha=abc" with a CRLF ending becomes "Senha=***" with the same
            // ending.
            const bool crlf = line.endsWith('\r');
            line = line.left(equals + 1) + "***" + (crlf ? "\r" : "");
        }
    }
    return hidden(lines.join('\n'), secrets);
}

DiagnosticsArchive::Entries DiagnosticsArchive::gather(const QString &iniPath, const CheckReport &report)
{
    const QStringList secrets = knownSecrets(iniPath);
    const DatabaseFacts facts = readDatabase(iniPath);
    Entries entries;
    entries.append({QStringLiteral("verificacao.txt"), utf8(report.text())});
    entries.append({QStringLiteral("KORVCon.ini"), redactedIni(readFile(iniPath), secrets)});
    entries.append({QStringLiteral("versoes.txt"), utf8(versions(iniPath, facts.engine))});
    entries.append({QStringLiteral("estacao.txt"), utf8(identity(iniPath))});
    entries.append({QStringLiteral("log-processamento.txt"), utf8(facts.processingLog)});
    entries.append({QStringLiteral("pedidos-pendentes.txt"), utf8(facts.pendingOrders)});
    entries.append({QStringLiteral("contagens.txt"), utf8(facts.rowCounts)});
    entries += programLog(iniPath);
    // The last pass covers the entries that had no masking of their own, such as logs, the check
    // report and database error texts. An entry added to the archive belongs above this loop.
    for (auto &entry : entries)
        entry.second = hidden(entry.second, secrets);
    return entries;
}

// The station number comes from an editable file, so characters outside letters, digits,
// underscore and hyphen are dropped: "12/3" becomes "123" and can't add a folder to the path. The
// time down to the second keeps successive archives apart.
QString DiagnosticsArchive::defaultPath(const QString &iniPath)
{
    QString station = ConfigFile(iniPath).readText(Settings::StationId);
    station.remove(QRegularExpression(QStringLiteral("[^0-9A-Za-z_-]")));
    return QDir(ProgramLog::folderFor(iniPath))
        .filePath(QStringLiteral("diagnostico-estacao%1-%2.zip")
                      .arg(station, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

// The zip is built under a ".part" name and takes its final name only once closed, so a failure
// while packing leaves an earlier archive at zipPath untouched.
Result<void> DiagnosticsArchive::write(const QString &iniPath, const CheckReport &report, const QString &zipPath)
{
    const Entries entries = gather(iniPath, report);
    const QString partial = zipPath + QStringLiteral(".part");
    QFile::remove(partial);
    // Shared exit for failures: removes the partial file, logs the reason and returns it. An open
    // zip handle must be discarded before calling it.
    const auto failed = [&](const QString &why) {
        QFile::remove(partial);
        ProgramLog::write("check", QStringLiteral("diagnostics archive %1 not written: %2").arg(zipPath, why));
        return Result<void>(Failure::of(Failure::Kind::WriteFailed, why));
    };
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return failed(QStringLiteral("não foi possível criar %1").arg(partial));
    for (const auto &entry : entries) {
        // The final 0 leaves the buffer owned by the entry, so libzip does not free it.
        zip_source_t *source = zip_source_buffer(zip, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        if (!source || zip_file_add(zip, entry.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // Once added, a source belongs to the archive. It is freed here only because the
            // adding failed.
            if (source)
                zip_source_free(source);
            // The message is copied first, since it belongs to the handle that the discard
            // destroys.
            const QString why = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            return failed(why);
        }
    }
    // The buffers above live until here: libzip reads them as it closes.
    if (zip_close(zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(zip));
        // A failed close leaves the handle open, so it still has to be discarded.
        zip_discard(zip);
        return failed(QStringLiteral("%1 (disco cheio?)").arg(why));
    }
    // QFile::rename does not replace an existing file, so the old archive has to go first.
    QFile::remove(zipPath);
    if (!QFile::rename(partial, zipPath))
        return failed(QStringLiteral("não foi possível dar o nome %1 ao arquivo").arg(zipPath));
    ProgramLog::write("check",
                      QStringLiteral("diagnostics archive written: %1 (%2 entries)").arg(zipPath).arg(entries.size()));
    return {};
}
