/*
 * Exercises the station check and what is built on it, a diagnostics zip, two korvdb commands and
 * a Qt window, against real servers that run on the local machine. The web service and file server
 * are started once and shared, while a test opens its own ReadyStation, changes its INI, secrets,
 * database or peers, and only then runs the check. Results come back as a CheckReport whose lines
 * are looked up by item, as text printed by the command, or as rows of the window's table.
 * Expected wording, line order and wait limits are spelled out here, so a change to any of them in
 * the engine shows up as a failure. The shared web service's clock is put back before every test
 * and data row.
 */
#include "fixtures/FtpServer.h"
#include "fixtures/NamedChild.h"
#include "fixtures/ReadyStation.h"
#include "fixtures/SilentListener.h"
#include "fixtures/SmallDisk.h"

#include "websvc/LocalWebService.h"
#include "windows/TfVerificarEstacao.h"
#include "engine/check/DiagnosticsArchive.h"
#include "engine/check/StationCheck.h"
#include "engine/overview/PendingOrders.h"
#include "config/InstallSettings.h"
#include "log/ProgramLog.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTableWidget>
#include <QtTest>

#include <zip.h>

namespace {

using Status = CheckLine::Status;

// A well-formed release key (32 bytes in base64); only its form is checked.
const char *kReleaseKey = "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=";

QString describe(const CheckReport &report)
{
    return report.text();
}

// Searched for later in reports and in archive entries, so it must stay a text that would not turn
// up there by chance.
const QString kDatabasePassword = QStringLiteral("Db-Segredo-7781");

// One row of PEDVEN that counts as an order waiting to be sent. Its DTHR_PEDVEN day is tied to the
// archive test, which expects "dia 2026-12-01" in the pending orders, and the single row gives the
// counts of 1 that the tests look for.
const char *kOrderSql =
    "INSERT INTO PEDVEN (ID_PEDVEN_L, ID_UNIDADE_DATABASE, ID_PEDVEN_LPK, TP_FRETE, DTHR_PEDVEN, ID_CLIFOR, "
    "OP_TROCO, VL_TROCO_PARA, OP_STATUS, OP_STATUS_ATEND, DT_ADD, DT_UPDATE, OP_CHANGED_L) VALUES (1, 1, 1, 0, "
    "'2026-12-01 10:00:00', 1, 0, 0, 1, 2, '2026-12-01 10:00:00', '2026-12-01 10:00:00', 1)";

// A zip's entries, by name, read back with libzip.
QMap<QString, QByteArray> unzip(const QString &path)
{
    // QMap keeps its keys sorted, so a caller can compare keys() with a fixed list whatever the
    // order of the entries in the zip.
    QMap<QString, QByteArray> entries;
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // An archive that cannot be opened gives an empty map, which then fails the caller's own check
    // for the entries it expects.
    if (!zip)
        return entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &stat) != 0)
            continue;
        // stat.size is the uncompressed length, so the buffer has room for the whole entry.
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        if (zip_file_t *file = zip_fopen_index(zip, zip_uint64_t(index), 0)) {
            zip_fread(file, content.data(), stat.size);
            zip_fclose(file);
        }
        entries.insert(QString::fromUtf8(stat.name), content);
    }
    zip_close(zip);
    return entries;
}

} // namespace

// The station check against a healthy station and against each of the faults support meets:
// a silent or untrusted web service, an expired certificate, a missing database, a clock far
// off, a secrets file others may read, a file server that refuses the login.
class TestStationCheck : public QObject
{
    Q_OBJECT

    // A station served by `service`, with its secrets file and, when given, its file server.
    static void openStation(ReadyStation &ready, const LocalWebService &service, const FtpServer *ftp = nullptr)
    {
        // The station has to be opened first, because the steps below write into the files it
        // provides. QVERIFY leaves the function it stands in with a plain return, which is why
        // this helper returns void and hands the station back through its parameter.
        QVERIFY(ready.openAgainst(service));
        QVERIFY(SecretStore(ready.station.iniPath())
                    .write(QString::fromLatin1(SecretStore::DatabasePassword), kDatabasePassword));
        // Without a file server its settings stay as openAgainst left them.
        if (ftp)
            QVERIFY(ftp->configure(ready.station.iniPath()));
        QVERIFY(ready.ini().write(Settings::UpdatePublicKey, QString::fromLatin1(kReleaseKey)));
    }

    // The station's secrets, as the archive must never hold them.
    QStringList secrets() const
    {
        // Searching for a value proves something only if the station holds it: kDatabasePassword
        // and the release key are put there by openStation, and the archive test places UNIKEY in
        // a log text as well. A new secret given to the station belongs in this list too.
        return {kDatabasePassword, m_ftp.password(), QStringLiteral("UNIKEY"), QStringLiteral("EST-KEY"),
                QString::fromLatin1(kReleaseKey)};
    }

    // Runs the check with a chosen limit on the wait for a peer. The limit is printed in the
    // reason, as in "sem resposta em 5 s", so a test that changes it has to change the expected
    // text with it.
    static CheckReport check(const ReadyStation &ready, int peerSeconds = 5)
    {
        StationCheck::Bounds bounds;
        bounds.peerSeconds = peerSeconds;
        return StationCheck(ready.station.iniPath(), bounds).run();
    }

    static const CheckLine &lineOf(const CheckReport &report, const QString &item)
    {
        static const CheckLine missing{QStringLiteral("(sem linha)"), Status::Failed, {}, {}};
        const CheckLine *line = report.line(item);
        return line ? *line : missing;
    }

    // Both servers live as long as the test object and serve all the tests. A test that needs a
    // different certificate starts a LocalWebService of its own instead of altering this one.
    LocalWebService m_service;
    FtpServer m_ftp;

private slots:
    // Runs once, before the first test. The certificate's validity is set before start(), as it is
    // for the other services here. Ninety days is well beyond the 30 at which the check begins to
    // warn, so a healthy station reports Ok.
    void initTestCase()
    {
        QVERIFY(TestEnvironment::prepareEngine());
        m_service.setCertificateValidity(-3600, 90L * 86400); // far from its end: no warning
        QVERIFY(m_service.start());
        QVERIFY(m_ftp.start());
    }
    // Qt calls this before each test function and each data row. The "clock" row leaves the shared
    // service 20 minutes behind, and without this reset the later tests would find a clock failure
    // they do not expect, such as the window test that counts exactly one.
    void init() { m_service.setClockOffsetSeconds(0); }

    // Every line in its order, each saying what it found.
    void healthyStation()
    {
        ReadyStation ready;
        openStation(ready, m_service, &m_ftp);
        QVERIFY(ready.station.exec(kOrderSql));
        // Collects the lines as the callback delivers them, to compare their number with that of
        // the finished report.
        QList<CheckLine> seen;
        const CheckReport report =
            StationCheck(ready.station.iniPath()).run([&seen](const CheckLine &line) { seen << line; });
        QCOMPARE(seen.size(), report.lines.size());
        QStringList items;
        for (const CheckLine &line : report.lines) {
            items << line.item;
            QVERIFY2(line.status == Status::Ok, qPrintable(describe(report)));
            QVERIFY(line.reason.isEmpty());
        }
        // This order is relied on by position elsewhere: korvdb's output is read at index 2 for
        // the database and 3 for the web service, and the window's table at row 6 for the update
        // address.
        QCOMPARE(items, (QStringList{StationCheck::IniItem, StationCheck::SecretsItem, StationCheck::DatabaseItem,
                                     StationCheck::WebItem, StationCheck::ClockItem, StationCheck::FileServerItem,
                                     StationCheck::UpdateItem, StationCheck::ReleaseKeyItem}));
        QVERIFY(!report.anyFailed());
        // Only the leading zero of the INI's mode is expected, so its exact permissions are left
        // open; the secrets file must be exactly 0600.
        QVERIFY(lineOf(report, StationCheck::IniItem).result.contains("permissões 0"));
        QVERIFY(lineOf(report, StationCheck::SecretsItem).result.contains("permissões 0600"));
        QVERIFY(lineOf(report, StationCheck::SecretsItem).result.contains("DatabasePassword, FileServerPassword"));
        // The secrets line names the keys that are stored, and these two checks make sure their
        // values are not printed with them.
        QVERIFY(!report.text().contains(kDatabasePassword));
        QVERIFY(!report.text().contains(m_ftp.password()));
        const QString database = lineOf(report, StationCheck::DatabaseItem).result;
        QVERIFY2(database.startsWith("abre (Firebird 3."), qPrintable(database));
        QVERIFY2(database.contains("livres no disco"), qPrintable(database));
        QVERIFY2(database.contains("1 pedido(s) aguardando envio (1 vão na próxima sincronização)"),
                 qPrintable(database));
        const QString web = lineOf(report, StationCheck::WebItem).result;
        // The port, the end date and the response time differ from run to run. The first two are
        // matched by shape, and the pattern stops right after "em " so that the time can be
        // anything.
        QVERIFY2(
            QRegularExpression(
                R"(^127\.0\.0\.1:\d+: nome resolvido \(127\.0\.0\.1\); certificado válido para o nome até \d\d/\d\d/\d{4}; resposta HTTP 200 em )")
                .match(web)
                .hasMatch(),
            qPrintable(web));
        // Even with no offset set, a small difference may be measured, so both wordings are
        // accepted. The status was already required to be Ok above.
        QCOMPARE(lineOf(report, StationCheck::ClockItem).result.contains("em relação ao serviço web")
                     || lineOf(report, StationCheck::ClockItem).result == "igual ao do serviço web",
                 true);
        QVERIFY(lineOf(report, StationCheck::FileServerItem).result.contains("acesso com o usuário korv"));
        QVERIFY(lineOf(report, StationCheck::ReleaseKeyItem).result.startsWith("chave pública válida"));
    }

    // Nothing configured beyond the web service: the optional peers say so, and are no failure.
    void optionalPeersNotConfigured()
    {
        ReadyStation ready;
        // Calls openAgainst directly, since openStation would write a release key and the last of
        // the three lines could then not be NotChecked.
        QVERIFY(ready.openAgainst(m_service));
        QVERIFY(ready.ini().write(Settings::UpdateAddress, QString()));
        const CheckReport report = check(ready);
        for (const QString &item :
             {StationCheck::FileServerItem, StationCheck::UpdateItem, StationCheck::ReleaseKeyItem})
            QCOMPARE(lineOf(report, item).status, Status::NotChecked);
        // NotChecked does not count as a failure for the report as a whole.
        QVERIFY2(!report.anyFailed(), qPrintable(describe(report)));
    }

    // Each fault fails its own line, with the reason.
    void faults_data()
    {
        // The "fault" text picks the branch in faults() that breaks the station, and "item" names
        // the line that must then fail. A row whose text has no branch there would leave the
        // station healthy and fail at the status check.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("reason"); // a regular expression
        // The 5 s here is the limit that faults() passes to check().
        QTest::newRow("silent web service") << "silent" << StationCheck::WebItem << "sem resposta em 5 s";
        // The bar is alternation: either wording of the refusal is accepted.
        QTest::newRow("untrusted certificate")
            << "untrusted" << StationCheck::WebItem << "autoridade que a estação não reconhece|verificação recusada";
        QTest::newRow("expired certificate") << "expired" << StationCheck::WebItem << "certificado vencido";
        QTest::newRow("missing database")
            << "no database" << StationCheck::DatabaseItem << "o arquivo da base de dados não existe";
        QTest::newRow("clock 20 minutes ahead") << "clock" << StationCheck::ClockItem << "acerte o relógio da estação";
        QTest::newRow("secrets others may read") << "secrets" << StationCheck::SecretsItem << "chmod 600";
        QTest::newRow("file server refuses the login")
            << "ftp login" << StationCheck::FileServerItem << "usuário ou senha recusados";
        QTest::newRow("malformed release key")
            << "key" << StationCheck::ReleaseKeyItem << "não é uma chave pública válida";
        QTest::newRow("damaged INI") << "ini" << StationCheck::IniItem << "byte nulo na linha";
    }
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, item);
        QFETCH(QString, reason);
        ReadyStation ready;
        // Every row begins with a fully configured station, so what fails afterwards comes from
        // the one thing the branch below changes.
        openStation(ready, m_service, &m_ftp);
        const ConfigFile ini = ready.ini();
        // Both are declared outside the branches so that they are still listening when check()
        // runs further down.
        SilentListener silent;
        LocalWebService other;
        if (fault == "silent") {
            QVERIFY(ini.write(Settings::WebHostRoot, QStringLiteral("https://127.0.0.1:%1/").arg(silent.port())));
        } else if (fault == "untrusted" || fault == "expired") {
            // Valid from three days ago until yesterday, so the certificate has ended but is
            // otherwise well formed.
            if (fault == "expired")
                other.setCertificateValidity(-3 * 86400, -86400);
            QVERIFY(other.start());
            QVERIFY(ini.write(Settings::WebHostRoot, other.hostRoot()));
            // Trusting the other service's authority leaves the date as the only reason to refuse
            // it. The untrusted row skips this step, so the station still knows only the shared
            // service's authority.
            if (fault == "expired")
                QVERIFY(ini.write(Settings::CaFile, other.caFile()));
        } else if (fault == "no database") {
            ready.dm.reset();
            QVERIFY(QFile::remove(ready.station.databasePath()));
        } else if (fault == "clock") {
            m_service.setClockOffsetSeconds(-20 * 60); // the service 20 minutes behind: the station ahead
        } else if (fault == "secrets") {
            // setPermissions replaces the whole set, so the file goes from 0600 to 0604: one read
            // bit for others is enough to fail the line.
            QVERIFY(QFile::setPermissions(SecretStore::pathFor(ready.station.iniPath()),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        } else if (fault == "ftp login") {
            // Only the station's stored password changes. The file server still expects its own,
            // so the connection works and the login is what gets refused.
            QVERIFY(SecretStore(ready.station.iniPath())
                        .write(QString::fromLatin1(SecretStore::FileServerPassword), QStringLiteral("errada")));
        } else if (fault == "key") {
            // Spaces and "ã" are outside the base64 alphabet, so the key already fails on its
            // form.
            QVERIFY(ini.write(Settings::UpdatePublicKey, QStringLiteral("não é base64")));
        } else if (fault == "ini") {
            QFile file(ready.station.iniPath());
            QVERIFY(file.open(QIODevice::Append));
            // The length is given because the text holds a null byte: x, =, 1, null and y make 5,
            // and without the count QByteArray would stop after 3. The file object ends with this
            // block, which flushes the bytes to disk before the check reads the INI.
            file.write(QByteArray("x=1\0y", 5));
        }
        // The file server answers a refused login only after a pause of its own.
        const CheckReport report = check(ready, 5);
        const CheckLine &line = lineOf(report, item);
        QVERIFY2(line.status == Status::Failed, qPrintable(describe(report)));
        QVERIFY2(line.reason.contains(QRegularExpression(reason)), qPrintable(describe(report)));
        QVERIFY(report.anyFailed());
        // Two values are accepted because minutes are whole: a difference measured one second
        // short, 1199 s instead of 1200 s, is 19 minutes.
        if (fault == "clock")
            QVERIFY2(line.result.startsWith("20 min adiantado") || line.result.startsWith("19 min adiantado"),
                     qPrintable(line.result));
        // The clock is compared with that of the web service, so without an accepted answer from
        // it there is nothing to compare and the line must not claim a failure.
        if (fault == "silent" || fault == "untrusted" || fault == "expired")
            QCOMPARE(lineOf(report, StationCheck::ClockItem).status, Status::NotChecked);
        // The other lines are untouched by this fault (a certificate authority of the test
        // service's own also refuses the update address, served by the healthy service).
        const bool ownAuthority = fault == "expired";
        // The INI and secrets rows are left out because those files supply the addresses and
        // passwords that other lines depend on. The clock line is skipped because the web service
        // rows have settled it just above.
        for (const CheckLine &other : report.lines)
            if (other.item != item && other.item != StationCheck::ClockItem && fault != "ini" && fault != "secrets"
                && !(ownAuthority && other.item == StationCheck::UpdateItem))
                QVERIFY2(other.status != Status::Failed, qPrintable(describe(report)));
    }

    // A certificate that ends within 30 days warns, and says when it ends.
    void certificateNearItsEndWarns()
    {
        ReadyStation ready;
        openStation(ready, m_service);
        LocalWebService soon;
        // Five days left is inside the 30-day limit, and the start an hour ago makes the
        // certificate valid now.
        soon.setCertificateValidity(-3600, 5L * 86400);
        QVERIFY(soon.start());
        QVERIFY(ready.ini().write(Settings::WebHostRoot, soon.hostRoot()));
        QVERIFY(ready.ini().write(Settings::CaFile, soon.caFile()));
        // The update address is served by the shared service, whose authority is no longer the one
        // in CaFile. Left in place, its line would fail and break the last check of this test.
        QVERIFY(ready.ini().write(Settings::UpdateAddress, QString()));
        const CheckReport report = check(ready);
        const CheckLine &web = lineOf(report, StationCheck::WebItem);
        QVERIFY2(web.status == Status::Warning, qPrintable(describe(report)));
        QCOMPARE(web.reason, QStringLiteral("o certificado vence em menos de 30 dias"));
        const QString end = QDateTime::currentDateTimeUtc().addDays(5).toString("dd/MM/yyyy");
        QVERIFY2(web.result.contains("certificado válido para o nome até " + end), qPrintable(web.result));
        QVERIFY(!report.anyFailed());
    }

    // Every peer silent (web service, update address, file server, database server): the check
    // still ends, each peer's line failing with its reason.
    void everyPeerSilent()
    {
        ReadyStation ready;
        // The file server is configured first so that its login settings exist; only its host is
        // then turned to a silent port.
        openStation(ready, m_service, &m_ftp);
        SilentListener web;
        SilentListener files;
        SilentListener database;
        const ConfigFile ini = ready.ini();
        const QString silentWeb = QStringLiteral("https://127.0.0.1:%1/").arg(web.port());
        QVERIFY(ini.write(Settings::WebHostRoot, silentWeb) && ini.write(Settings::UpdateAddress, silentWeb));
        QVERIFY(ini.write(Settings::FileServerHost, QStringLiteral("127.0.0.1:%1").arg(files.port())));
        // Firebird takes the port after a slash, where the web and file server settings use a
        // colon.
        QVERIFY(ini.write(Settings::DatabaseHost, QStringLiteral("127.0.0.1/%1").arg(database.port())));
        // The database wait has a setting of its own in the INI, while the 2 s for the web service
        // and file server come from the argument to check().
        QVERIFY(ini.write(Settings::DatabaseReplySeconds, QStringLiteral("2")));
        const CheckReport report = check(ready, 2);
        for (const QString &item : {StationCheck::WebItem, StationCheck::UpdateItem, StationCheck::FileServerItem,
                                    StationCheck::DatabaseItem})
            QVERIFY2(lineOf(report, item).status == Status::Failed, qPrintable(describe(report)));
        QVERIFY(lineOf(report, StationCheck::WebItem).reason.contains("sem resposta em 2 s"));
        QVERIFY(lineOf(report, StationCheck::FileServerItem).reason.contains("sem resposta em 2 s"));
        QVERIFY(lineOf(report, StationCheck::DatabaseItem).reason.contains("não abre"));
    }

    // The administrator's command: the same lines on standard output, 0 or 1.
    void korvdbVerificar()
    {
        ReadyStation ready;
        openStation(ready, m_service, &m_ftp);
        const QString tool = TestEnvironment::binaryDir() + QStringLiteral("/korvdb");
        // The healthy run has to come first: both runs use the same station, and the removed
        // database is not put back.
        for (const bool broken : {false, true}) {
            if (broken)
                QVERIFY(QFile::remove(ready.station.databasePath()));
            QProcess process;
            process.start(tool, {"verificar", "--ini", ready.station.iniPath()});
            QVERIFY(process.waitForFinished(60000));
            const QStringList lines =
                QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            QCOMPARE(process.exitCode(), broken ? 1 : 0);
            // Eight lines are expected in both runs, so a missing database must not cut the check
            // short. The web line, which follows it, still has to be OK.
            QCOMPARE(lines.size(), 8);
            QVERIFY2(lines[2].startsWith(broken ? "[FALHA] Base de dados: " : "[OK] Base de dados: abre"),
                     qPrintable(lines.join('\n')));
            QVERIFY(lines[3].startsWith("[OK] Serviço web: 127.0.0.1:"));
        }
    }
    // The archive: its entries listed, each holding what support asks for, and none of the
    // station's secrets anywhere, even where a text of the station carried one.
    void archiveHoldsWhatSupportNeedsAndNoSecret()
    {
        ReadyStation ready;
        openStation(ready, m_service, &m_ftp);
        QVERIFY(ready.station.exec(kOrderSql));
        // 55 runs of this station (one log naming the unit key) and one of another station.
        for (int run = 1; run <= 55; ++run)
            QVERIFY(
                ready.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES (?, 7, ?)",
                                   {QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(run * 60),
                                    run == 55 ? QStringLiteral("execução %1\rchave UNIKEY recusada").arg(run)
                                              : QStringLiteral("execução %1").arg(run)}));
        // This is the newest row of all, a day after the others, so its absence from the archive
        // shows that rows are chosen by station and not merely by age.
        QVERIFY(ready.station.exec("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, DS_LOGPROC) VALUES "
                                   "('2026-12-02 09:00:00', 8, 'outra estação')"));
        ProgramLog::open(QStringLiteral("tst_stationcheck"), ready.station.iniPath());
        ProgramLog::write("sync", QStringLiteral("a line of the program log"));
        // The log is closed before the archive is written, so that the line is in the file when it
        // gets copied.
        ProgramLog::close();

        const QString zipPath = QDir(ready.station.folder()).filePath("diagnostico.zip");
        const CheckReport report = check(ready);
        const Result<void> written = DiagnosticsArchive::write(ready.station.iniPath(), report, zipPath);
        QVERIFY2(written.ok(), qPrintable(written.failure().reason));
        const QMap<QString, QByteArray> entries = unzip(zipPath);
        // The whole list is compared, so an extra entry fails as well as a missing one. It is in
        // character order, with capitals before small letters and "-" before "/".
        QCOMPARE(entries.keys(),
                 (QStringList{"KORVCon.ini", "contagens.txt", "estacao.txt", "log-processamento.txt", "log/korvcon.log",
                              "pedidos-pendentes.txt", "verificacao.txt", "versoes.txt"}));
        // The archive carries the very report it was given, not the outcome of a second check.
        QCOMPARE(QString::fromUtf8(entries["verificacao.txt"]), report.text());
        const QString ini = QString::fromUtf8(entries["KORVCon.ini"]);
        // A masked setting keeps its name and shows *** for its value, so support can still see
        // that it is filled in.
        QVERIFY2(ini.contains("CD_KEY_UNIDADE_ESTACAO=***") && ini.contains("UpdatePublicKey=***"), qPrintable(ini));
        QVERIFY(ini.contains("PathDB=" + ready.station.databasePath()));
        QVERIFY(entries["log/korvcon.log"].contains("sync: a line of the program log"));
        const QString runs = QString::fromUtf8(entries["log-processamento.txt"]);
        QCOMPARE(runs.count("=== "), 50);
        // The line breaks matter: "execução 5" alone would also match runs 50 to 55, while
        // "execução 5\n" matches run 5 only, which must have been dropped.
        QVERIFY(runs.contains("execução 55") && runs.contains("execução 6\n") && !runs.contains("execução 5\n"));
        QVERIFY(!runs.contains("outra estação"));
        QVERIFY(runs.contains("chave *** recusada"));
        const QString versions = QString::fromUtf8(entries["versoes.txt"]);
        QVERIFY2(versions.contains("Firebird 3.") && versions.contains("Qt: 6.") && versions.contains("KORVCON_UPDATE"),
                 qPrintable(versions));
        const QString station = QString::fromUtf8(entries["estacao.txt"]);
        QVERIFY2(station.contains("pID_UNIDADE=12") && station.contains("Estação: 7 - Recepção")
                     && station.contains(ready.station.databasePath()),
                 qPrintable(station));
        QVERIFY(QString::fromUtf8(entries["pedidos-pendentes.txt"])
                    .contains("será enviado na próxima atualização (dia 2026-12-01)"));
        // The table counts cover the whole database: 55 runs of this station and one of the other
        // make 56, though the log entry shows just 50.
        QVERIFY(QRegularExpression(R"(LOGPROC\s+56\n)").match(QString::fromUtf8(entries["contagens.txt"])).hasMatch());
        QVERIFY(QRegularExpression(R"(PEDVEN\s+1\n)").match(QString::fromUtf8(entries["contagens.txt"])).hasMatch());
        // Looks for every secret in the raw bytes of every entry, so a new entry in the archive is
        // covered without touching this loop.
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            for (const QString &secret : secrets())
                QVERIFY2(!entry.value().contains(secret.toUtf8()), qPrintable(entry.key() + ": " + secret));
        // Once the archive is complete, nothing may remain under the temporary ".part" name.
        QVERIFY(!QFile::exists(zipPath + ".part"));
    }

    // A full disk: no archive, no piece of one, and the reason.
    void archiveOnAFullDisk()
    {
        SmallDisk disk(256 * 1024);
        // Where such a disk cannot be set up the test is skipped with the cause, not failed.
        if (!disk.available())
            QSKIP(qPrintable(disk.problem()));
        ReadyStation ready;
        openStation(ready, m_service);
        const QString zipPath = disk.filePath("diagnostico.zip");
        // Filled just before the write, and only the archive's path lies on this disk, so the
        // station's own files are not affected by the lack of space.
        disk.fill();
        const Result<void> written = DiagnosticsArchive::write(ready.station.iniPath(), check(ready), zipPath);
        QVERIFY(!written);
        QCOMPARE(written.failure().kind, Failure::Kind::WriteFailed);
        QVERIFY(!written.failure().reason.isEmpty());
        // Neither the final name nor the temporary one may exist, so that nobody takes a cut-off
        // file for a usable archive.
        QVERIFY(!QFile::exists(zipPath));
        QVERIFY(!QFile::exists(zipPath + ".part"));
    }

    // The same archive made by the command, which has to report where it was written. The test
    // does not create the "saida" folder in the path. The program log in the zip must mention
    // korvdb, so the command's own run is recorded before the archive is put together.
    void korvdbDiagnostico()
    {
        ReadyStation ready;
        openStation(ready, m_service, &m_ftp);
        const QString zipPath = QDir(ready.station.folder()).filePath("saida/diag.zip");
        QProcess process;
        process.start(TestEnvironment::binaryDir() + QStringLiteral("/korvdb"),
                      {"diagnostico", "--ini", ready.station.iniPath(), "--saida", zipPath});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput())
                    .contains("Arquivo de diagnóstico gravado em: " + zipPath));
        const QMap<QString, QByteArray> entries = unzip(zipPath);
        QVERIFY(entries.contains("verificacao.txt") && entries.contains("log/korvcon.log"));
        QVERIFY(entries["log/korvcon.log"].contains("korvdb"));
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            for (const QString &secret : secrets())
                QVERIFY2(!entry.value().contains(secret.toUtf8()), qPrintable(entry.key() + ": " + secret));
    }

    // The window: the check runs on a thread of its own while the window keeps answering
    // (a timer of the window's thread ticks during it), then its lines and the end.
    void windowRunsBesideTheMainWindow()
    {
        ReadyStation ready;
        openStation(ready, m_service, &m_ftp);
        SilentListener silent; // the update address answers nothing: the check lasts its bound
        QVERIFY(ready.ini().write(Settings::UpdateAddress, QStringLiteral("https://127.0.0.1:%1/").arg(silent.port())));
        TfVerificarEstacao window(ready.station.iniPath());
        // Ticks are counted only while isRunning() holds, since those after the end would say
        // nothing about the window staying responsive during the check.
        int ticks = 0;
        int ticksWhileRunning = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (window.isRunning())
                ++ticksWhileRunning;
        });
        timer.start(50);
        // The spy is attached before show(), which starts the check, so the signal cannot be
        // missed. Its wait() runs the event loop, and that is what lets the timer tick.
        QSignalSpy finished(&window, &TfVerificarEstacao::finished);
        window.show();
        QVERIFY(window.isRunning());
        QVERIFY(finished.wait(60000));
        // A 10 s wait at 50 ms a tick allows about 200 ticks; asking for 5 leaves room for a slow
        // machine yet fails if the window's thread is blocked.
        QVERIFY2(ticksWhileRunning >= 5, qPrintable(QString::number(ticksWhileRunning)));
        QCOMPARE(namedChild<QTableWidget>(window, "tb_itens")->rowCount(), 8);
        // Row 6 is the update address, the only silent peer here, which is why the summary below
        // counts exactly one failure. Column 0 holds the status and column 2 the detail with its
        // reason.
        QCOMPARE(namedChild<QTableWidget>(window, "tb_itens")->item(6, 0)->text(), QStringLiteral("FALHA"));
        QVERIFY(
            namedChild<QTableWidget>(window, "tb_itens")->item(6, 2)->text().contains("Motivo: sem resposta em 10 s"));
        QVERIFY(namedChild<QLabel>(window, "lbl_situacao")
                    ->text()
                    .startsWith("Verificação concluída: 1 falha(s), 0 aviso(s)."));
        QVERIFY(namedChild<QPushButton>(window, "btn_Copiar")->isEnabled());
        // Saves a picture of the finished window only when the environment variable names a
        // folder.
        const QString shots = qEnvironmentVariable("KORV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QVERIFY(window.grab().save(QDir(shots).filePath("verificar-estacao.png")));
    }

    // Closed while the check runs: the window goes at once, the thread with it.
    void windowClosedWhileChecking()
    {
        ReadyStation ready;
        openStation(ready, m_service);
        SilentListener silent;
        QVERIFY(ready.ini().write(Settings::WebHostRoot, QStringLiteral("https://127.0.0.1:%1/").arg(silent.port())));
        // Held by pointer so that the test can destroy the window in the middle of a check. The
        // listener is declared earlier and therefore outlives it.
        auto window = std::make_unique<TfVerificarEstacao>(ready.station.iniPath());
        window->show();
        // Three rows mean that the INI, secrets and database lines are done and the web service,
        // which never answers here, comes next.
        QTRY_VERIFY(namedChild<QTableWidget>(*window, "tb_itens")->rowCount()
                    >= 3); // the files and the database are in
        QVERIFY(window->isRunning());
        window.reset();               // stops the silent look and waits for the thread
        QVERIFY(silent.wasReached()); // the look was under way when the window went
    }

    // The archive from the window: it says where the archive went.
    void windowWritesTheArchive()
    {
        ReadyStation ready;
        openStation(ready, m_service);
        const QString zipPath = QDir(ready.station.folder()).filePath("logs/diag.zip");
        // The second argument makes the window write an archive to that path after the check, and
        // changes its title accordingly.
        TfVerificarEstacao window(ready.station.iniPath(), zipPath);
        QCOMPARE(window.windowTitle(), QStringLiteral("Gerar arquivo de diagnóstico"));
        QSignalSpy finished(&window, &TfVerificarEstacao::finished);
        window.show();
        QVERIFY(finished.wait(60000));
        QVERIFY2(namedChild<QLabel>(window, "lbl_situacao")
                     ->text()
                     .contains("Arquivo de diagnóstico gravado em: " + zipPath),
                 qPrintable(namedChild<QLabel>(window, "lbl_situacao")->text()));
        // The button that opens the folder has to be showing once the archive exists.
        QVERIFY(namedChild<QPushButton>(window, "btn_AbrirPasta")->isVisible());
        QVERIFY(unzip(zipPath).contains("verificacao.txt"));
    }
};

// With Qt Widgets in use this macro creates a QApplication, which the window tests need. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestStationCheck)
#include "tst_stationcheck.moc"
