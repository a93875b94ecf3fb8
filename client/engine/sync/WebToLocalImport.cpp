#include "engine/sync/WebToLocalImport.h"

#include "engine/db/Tdm.h"
#include "engine/sync/ImportApplier.h"
#include "engine/sync/ImportTransaction.h"
#include "engine/sync/UnitParameterFiles.h"
#include "engine/sync/UserVerifiers.h"
#include "engine/sync/DayStep.h"
#include "engine/sync/ErrorText.h"
#include "engine/sync/RunLogLines.h"
#include "engine/sync/RunStop.h"
#include "engine/web/WebCall.h"
#include "web/JsonParts.h"
#include "web/WebReply.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using nlohmann::ordered_json;

namespace {

// Unit-parameter files fetched from the file server into "TMP" for the row that names them.
class DownloadedFiles : public ParameterFiles
{
public:
    DownloadedFiles(const QString &iniPath, SyncRunState &state, int unitId, const RunStop *stop)
        : m_iniPath(iniPath)
        , m_state(state)
        , m_unitId(unitId)
        , m_stop(stop)
    {
    }
    ~DownloadedFiles() override { committed(); }

    Result<QByteArray> fetch(const QString &fileName) override
    {
        // A name from the web never leads outside the download folder.
        if (!UnitParameterFiles::isPlainFileName(fileName))
            return Failure::of(Failure::Kind::BadValue,
                               QStringLiteral("nome de arquivo recusado: \"%1\"").arg(printable(fileName)));
        const QString path = QDir(UnitParameterFiles::downloadFolder()).filePath(fileName);
        QString failure;
        if (const Result<void> fetched =
                UnitParameterFiles::download(FileServer::fromInstallation(m_iniPath), m_unitId, fileName, path);
            !fetched) {
            failure = fetched.failure().reason;
            m_state.fail(QStringLiteral("ERRO DOWNLOAD ARQUIVO "));
        }
        m_localCopy = path; // removed when its row is committed, or when the import ends
        if (Result<void> goOn = RunStop::atSafePoint(m_stop); !goOn)
            return goOn.failure();

        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            QString message = QStringLiteral("não foi possível abrir o arquivo \"%1\"").arg(fileName);
            if (!failure.isEmpty())
                message += QStringLiteral(" (%1)").arg(failure);
            return Failure::of(Failure::Kind::ReadFailed, message);
        }
        return file.readAll();
    }

    void committed() override
    {
        if (!m_localCopy.isEmpty())
            QFile::remove(m_localCopy);
        m_localCopy.clear();
    }

private:
    static QString printable(QString name)
    {
        for (QChar &c : name)
            if (c.unicode() < 32 || c.unicode() == 127)
                c = QLatin1Char('?');
        return name;
    }

    QString m_iniPath;
    SyncRunState &m_state;
    int m_unitId;
    const RunStop *m_stop;
    QString m_localCopy;
};

// The reply object's members: the first element of the reply array, as texts.
Result<ImportApplier::Members> replyObjectOf(std::string_view reply)
{
    const auto elements = JsonParts::arrayElements(reply);
    std::optional<ImportApplier::Members> members;
    try {
        if (elements && !elements->empty())
            members = JsonParts::objectMembers(elements->front());
    } catch (const nlohmann::json::exception &error) {
        return Failure::of(Failure::Kind::NotJson, textOfError(error), QString::fromUtf8(error.what()));
    }
    if (!members)
        return Failure::of(Failure::Kind::WrongShape, QStringLiteral("a resposta não traz o objeto de retorno"));
    return std::move(*members);
}

Result<int> idErroOf(const ImportApplier::Members &object)
{
    const auto found = JsonParts::memberValue(object, "ID_ERRO");
    if (!found)
        return Failure::of(Failure::Kind::MissingMember, QStringLiteral("falta o membro ID_ERRO"));
    ordered_json value;
    try {
        value = ordered_json::parse(*found);
    } catch (const nlohmann::json::exception &error) {
        return Failure::of(Failure::Kind::NotJson, textOfError(error), QString::fromUtf8(error.what()));
    }
    const Result<int> idErro = ImportConversions::toInt(value);
    if (!idErro)
        return idErro.failure().within(QStringLiteral("ID_ERRO"));
    return idErro;
}

// The day's reply, or a failure of kind Stopped when a stop ended the wait for it.
Result<WebCallResult> askForTheDay(Tdm &dm, const ordered_json &request, const RunStop *stop)
{
    WebCallOptions options;
    options.stop = stop;
    WebCallResult call = callWeb(dm, WebEndpoints::WebToLocal, request, options);
    if (call.outcome == WebCallResult::Outcome::Stopped)
        return RunStop::stopped();
    return call;
}

// Applies the reply's rows in the transaction and ends it: every row before a failing one
// stays, unless a user among them still waits for a verifier (see below).
Result<void> applyReply(ImportApplier &applier, ImportTransaction &transaction, UserVerifiers &verifiers,
                        const std::function<void()> &dropReply, const ImportApplier::Members &object)
{
    const Result<void> applied = applier.apply(object);
    dropReply();
    if (!applied && applied.failure().kind == Failure::Kind::Stopped) {
        // Nothing of a stopped day is kept: the transaction rolls back as it goes.
        verifiers.stop();
        return applied;
    }
    if (!applied) {
        // The hashes nobody has begun are not made. Every row before the failing one
        // stays, unless a user among them still waits for a verifier: then the rows
        // since the last commit go back with it (no user is kept without one), and
        // the day, failed, comes again in the next run.
        verifiers.stop();
        const Result<void> finished = transaction.finish();
        if (!finished && finished.failure().kind == Failure::Kind::Stopped)
            return finished;
        return applied; // the row's own failure is the one reported
    }
    return transaction.finish();
}

} // namespace

Result<void> importDay(Tdm &dm, SyncRunState &state, int unitId, const QString &unitKey, const QString &day,
                       const QString &from, const QString &to, int pass, const RunStop *stop,
                       const std::function<void(double)> &progress)
{
    return runDayStep(dm, state, day, [&]() -> Result<void> {
        ordered_json request;
        request["ID_UNIDADE"] = unitId;
        request["CD_KEY_UNIDADE"] = unitKey.toStdString();
        request["DT_MOV"] = day.toStdString();
        request["DT_MOV_FROM"] = from.toStdString();
        request["DT_MOV_TO"] = to.toStdString();
        request["NR_PASS"] = pass;

        Result<WebCallResult> asked = askForTheDay(dm, request, stop);
        if (!asked)
            return asked.failure();
        WebCallResult &call = *asked;
        std::string &reply = call.exchange.reply;

        // The reply stays text; each row is parsed as it is applied, so that a large day is
        // never held as one tree.
        ImportApplier::Members object;
        if (reply.empty()) {
            state.fail(call.lineWithReason(RunLogLines::WebNoReply));
        } else if (!WebReply::isStrictJson(reply)) {
            state.fail(call.lineNaming(RunLogLines::WebNotJson, QStringLiteral("importação do dia %1").arg(day),
                                       WebReply::whyNotJson(reply)));
        } else {
            Result<ImportApplier::Members> members = replyObjectOf(reply);
            if (!members)
                return members.failure();
            object = std::move(*members);
            const Result<int> idErro = idErroOf(object);
            if (!idErro)
                return idErro.failure();
            if (*idErro != 0)
                state.fail(RunLogLines::WebError);
        }
        if (state.syncError)
            return {};

        // The users' verifiers are made on other cores while the rows are applied.
        const Result<QHash<int, QString>> passwords = userPasswords(object);
        if (!passwords)
            return passwords.failure();
        UserVerifiers verifiers(*passwords);
        DownloadedFiles files(dm.iniPath(), state, unitId, stop);
        if (Result<void> connected = dm.connect(); !connected)
            return connected;
        ImportTransaction transaction(dm.connection(), dm.location().lockTimeoutSeconds);
        ImportApplier applier(transaction, state.counters, files);
        applier.setVerifiers(&verifiers);
        applier.setStop(stop);
        QElapsedTimer sinceReport;
        sinceReport.start();
        applier.setOnRow([&](qsizetype applied, qsizetype total) {
            if (sinceReport.elapsed() >= 100 || applied >= total) {
                sinceReport.restart();
                if (progress)
                    progress(total > 0 ? double(applied) / double(total) : 1.0);
            }
        });
        // Users still waiting for their verifiers get them when the transaction ends;
        // the reply is not needed by then.
        const auto dropReply = [&] {
            object = {};
            std::string().swap(reply);
        };
        return applyReply(applier, transaction, verifiers, dropReply, object);
    });
}
