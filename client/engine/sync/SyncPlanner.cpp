/*
 * Builds the list of steps a synchronisation run will carry out and keeps it in SYNC_PATH, so that
 * an unfinished plan survives to the next run. prepareSync resets the shared run state, plans only
 * when no step is pending, then loads the pending rows into that state. Planning writes export
 * steps from the local orders first, then import steps from the web service's list of days.
 * Trouble travels two ways: a returned failure, or a line given to m_state.fail with an empty
 * result, which prepareSync notices through syncError.
 */
#include "engine/sync/SyncPlanner.h"

#include "engine/sync/RunLogLines.h"
#include "engine/sync/ErrorText.h"
#include "engine/sync/RunStop.h"

#include "engine/prompt/Prompter.h"
#include "engine/web/StationIdentityLoader.h"
#include "engine/db/Tdm.h"
#include "engine/web/WebCall.h"
#include "config/ConfigFile.h"
#include "platform/VersionInfo.h"
#include "text/WallClock.h"
#include "web/DayListReply.h"
#include "web/WebReply.h"

#include <optional>

namespace {

// Days and stamps are wall-clock texts: checked here, never turned into local time.
Result<QString> dayOf(const QString &text)
{
    // Parsing the text and writing it back gives a single form for the day, and a text that is no
    // valid date becomes a BadValue failure instead of reaching the database.
    const std::optional<QDate> day = WallClock::parseDay(text);
    if (!day)
        return Failure::of(Failure::Kind::BadValue, QStringLiteral("\"%1\" não é uma data válida").arg(text));
    return WallClock::dayText(*day);
}

Result<QString> stampOf(const QString &text)
{
    const std::optional<QDateTime> stamp = WallClock::parseStamp(text);
    if (!stamp)
        return Failure::of(Failure::Kind::BadValue, QStringLiteral("\"%1\" não é uma data e hora válida").arg(text));
    return WallClock::stampText(*stamp);
}

// The station identity, read by the identity loader.
} // namespace

SyncPlanner::SyncPlanner(Tdm &dm, SyncRunState &state, Prompter &prompter, const RunStop *stop)
    : m_dm(dm)
    , m_state(state)
    , m_prompter(prompter)
    , m_stop(stop)
{
}

Result<void> SyncPlanner::prepareSync()
{
    // The state is cleared before anything can fail, so a run that ends early does not show the
    // steps, counters or first failure of the previous one.
    m_state.syncSteps.clear();
    m_state.syncStart = QDateTime::currentDateTime();
    m_state.syncError = false;
    m_state.syncNewVersionRequested = false;
    m_state.counters = SyncCounters{};
    m_state.ordersSent = 0;
    m_state.firstFailure.clear();
    m_state.syncPerMax.clear();
    m_state.syncLogText.clear();

    // Station from the INI file, last update, unit from the database.
    const Result<StationIdentity> loaded = loadStationIdentity(m_dm);
    if (!loaded)
        return loaded.failure();
    // Kept in the members because the queries below and the planning methods select this station's
    // rows by m_stationId.
    m_identity = *loaded;
    const StationIdentity &identity = m_identity;
    m_stationId = identity.ID_UNIDADE_ESTACAO;
    m_state.syncLogText =
        m_state.syncStart.toString(SyncRunState::StampFormat) + QStringLiteral(" - ") + identity.NM_ESTACAO;

    int pending = 0;
    {
        // The block has a scope of its own so that the connection is released before planSync,
        // which opens its own and later waits for the network.
        Tdm::ConnectedBlock block(m_dm);
        if (!block.connected())
            return block.failure();
        SqlPair count(m_dm);
        if (Result<void> read =
                count.read(QStringLiteral("SELECT COUNT(*) AS QT FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = :IDUE "
                                          "AND SP.OP_ATIVO = 1 AND SP.OP_EFETIVADO = 0;"),
                           {{QStringLiteral("IDUE"), m_stationId}});
            !read)
            return read;
        pending = count.isEmpty() ? 0 : count.value(QStringLiteral("QT")).toInt();
        count.close();
    }

    // A plan left by an earlier run stands: its steps run, and nothing is asked of the web.
    if (pending == 0)
        if (Result<void> planned = planSync(identity); !planned)
            return planned;
    // Planning recorded its failure in the state and returned normally. Leaving here keeps
    // syncSteps empty, so steps already written to SYNC_PATH are not loaded for this run.
    if (m_state.syncError)
        return {};

    Tdm::ConnectedBlock block(m_dm);
    if (!block.connected())
        return block.failure();
    // The window ends are read as texts: the driver would give local times.
    SqlPair steps(m_dm);
    // The ascending id is the order in which the steps enter the list. planSync fills the lowest
    // reusable ids with exports first, so among reused rows the exports come before the imports.
    if (Result<void> read =
            steps.read(QStringLiteral("SELECT SP.ID_SYNC_PATH, SP.OP_SENTIDO, SP.NR_PASSADA, SP.DT_MOVIMENTO, ")
                           + WallClock::stampColumn(QStringLiteral("SP.HR_FROM")) + QStringLiteral(" AS HR_FROM, ")
                           + WallClock::stampColumn(QStringLiteral("SP.HR_TO"))
                           + QStringLiteral(" AS HR_TO FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = :IDUE "
                                            "AND SP.OP_ATIVO = 1 AND SP.OP_EFETIVADO = 0 ORDER BY SP.ID_SYNC_PATH;"),
                       {{QStringLiteral("IDUE"), m_stationId}});
        !read)
        return read;
    for (bool row = !steps.isEmpty(); row; row = steps.next()) {
        SyncStep step;
        step.DT_MOVIMENTO = WallClock::dayText(steps.value(QStringLiteral("DT_MOVIMENTO")).toDate());
        step.HR_FROM = WallClock::stampOfField(steps.value(QStringLiteral("HR_FROM")));
        step.HR_TO = WallClock::stampOfField(steps.value(QStringLiteral("HR_TO")));
        step.ID_SYNC_PATH = steps.value(QStringLiteral("ID_SYNC_PATH")).toInt();
        step.OP_SENTIDO = steps.value(QStringLiteral("OP_SENTIDO")).toInt();
        step.NR_PASSADA = steps.value(QStringLiteral("NR_PASSADA")).toInt();
        m_state.syncSteps.append(step);
    }
    steps.close();
    return {};
}

// Gives the ids of this station's rows in ascending order, or only the inactive ones when
// spareOnly is set. It opens no connection, so the caller must hold one.
Result<QList<int>> SyncPlanner::stationIds(bool spareOnly)
{
    QList<int> ids;
    SqlPair rows(m_dm);
    if (Result<void> read = rows.read(
            spareOnly ? QStringLiteral("SELECT SP.ID_SYNC_PATH FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = "
                                       ":IDUE AND SP.OP_ATIVO = 0 ORDER BY SP.ID_SYNC_PATH;")
                      : QStringLiteral("SELECT SP.ID_SYNC_PATH FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = "
                                       ":IDUE ORDER BY SP.ID_SYNC_PATH;"),
            {{QStringLiteral("IDUE"), m_stationId}});
        !read)
        return read.failure();
    for (bool row = !rows.isEmpty(); row; row = rows.next())
        ids.append(rows.value(QStringLiteral("ID_SYNC_PATH")).toInt());
    rows.close();
    return ids;
}

// Stores one active step, taking over the first id in m_reusable while there is one and inserting
// a row after that. With ids 4, 5 and 6 reusable, four steps update 4, 5 and 6 and insert one. The
// day must be a text that WallClock::parseDay accepts, because the parsed value is dereferenced
// directly. The caller provides the connection.
Result<void> SyncPlanner::writeStep(int direction, int pass, const QString &day, const QString &from, const QString &to)
{
    SqlParameters step = {{QStringLiteral("OPS"), direction},
                          {QStringLiteral("NRP"), pass},
                          {QStringLiteral("DTMOV"), *WallClock::parseDay(day)},
                          {QStringLiteral("HRFROM"), WallClock::stampParam(from)},
                          {QStringLiteral("HRTO"), WallClock::stampParam(to)}};
    if (!m_reusable.isEmpty()) {
        step.append({QStringLiteral("IDSP"), m_reusable.takeFirst()});
        return m_dm.execute(
            QStringLiteral("UPDATE SYNC_PATH SET OP_SENTIDO = :OPS, NR_PASSADA = :NRP, DT_MOVIMENTO = :DTMOV, "
                           "HR_FROM = :HRFROM, HR_TO = :HRTO, OP_ATIVO = 1, OP_EFETIVADO = 0 "
                           "WHERE ID_SYNC_PATH = :IDSP;"),
            step);
    }
    // The station is bound only here: a reused row already belongs to it, and the UPDATE has no
    // such parameter. The INSERT names neither OP_ATIVO nor OP_EFETIVADO, so a new row takes the
    // table's own values for them.
    step.append({QStringLiteral("IDUE"), m_stationId});
    return m_dm.execute(
        QStringLiteral("INSERT INTO SYNC_PATH (ID_UNIDADE_ESTACAO, OP_SENTIDO, NR_PASSADA, DT_MOVIMENTO, "
                       "HR_FROM, HR_TO) VALUES (:IDUE, :OPS, :NRP, :DTMOV, :HRFROM, :HRTO) "
                       "RETURNING ID_SYNC_PATH;"),
        step);
}

// Replaces the station's whole plan. prepareSync calls it only when no step is pending, since the
// first UPDATE deactivates every row of the station and would discard unfinished steps.
Result<void> SyncPlanner::planSync(const StationIdentity &identity)
{
    // The local half: every row spare, then one export step per day with changed orders.
    {
        Tdm::ConnectedBlock block(m_dm);
        if (!block.connected())
            return block.failure();
        if (Result<void> spare = m_dm.execute(
                QStringLiteral("UPDATE SYNC_PATH SET OP_ATIVO = 0, OP_EFETIVADO = 0 WHERE ID_UNIDADE_ESTACAO = :IDUE;"),
                {{QStringLiteral("IDUE"), m_stationId}});
            !spare)
            return spare;
        Result<QList<int>> every = stationIds(false);
        if (!every)
            return every.failure();
        // All rows are inactive at this point, so each of them may be taken over by an export
        // step.
        m_reusable = std::move(*every);

        QStringList changedDays;
        SqlPair days(m_dm);
        if (Result<void> read =
                days.read(QStringLiteral("SELECT DISTINCT CAST(P.DT_UPDATE AS DATE) AS DIA FROM PEDVEN P "
                                         "WHERE P.OP_STATUS_ATEND > 1 AND P.OP_CHANGED_L = 1 ORDER BY 1;"));
            !read)
            return read;
        for (bool row = !days.isEmpty(); row; row = days.next())
            changedDays.append(WallClock::dayText(days.value(QStringLiteral("DIA")).toDate()));
        // The days are gathered in a list and the query closed before the writes begin on the same
        // connection.
        days.close();
        // Direction 0 is an export, always with pass 0 here. The day 2024-05-03 gets the window
        // 2024-05-03 00:00:01 to 2024-05-03 23:59:59.
        for (const QString &day : changedDays)
            if (Result<void> written =
                    writeStep(0, 0, day, day + QStringLiteral(" 00:00:01"), day + QStringLiteral(" 23:59:59"));
                !written)
                return written;

        // Rows taken by exports are active again, so reading the inactive ones leaves the imports
        // only what is still free. With rows 4, 5 and 6 and two changed days, only 6 remains.
        Result<QList<int>> spare = stationIds(true);
        if (!spare)
            return spare.failure();
        m_reusable = std::move(*spare);
    }

    // The web half, with no connection held while the network is awaited.
    return planImport(identity);
}

// Writes one import step (direction 1) per day of the answer. With a period from 2024-05-01
// 08:30:00 to 2024-05-03 17:10:00, the first day runs from 08:30:00 to 23:59:59, the second from
// 00:00:01 to 23:59:59 and the third from 00:00:01 to 17:10:00. A period within a single day takes
// both ends from the answer.
Result<void> SyncPlanner::writeImportSteps(const DayListReply &answer)
{
    const QString periodStart = answer.perMin.trimmed();
    // Read from the run state, not from the answer, so planImport must set syncPerMax before
    // calling.
    const QString periodEnd = m_state.syncPerMax.trimmed();
    if (Result<void> connected = m_dm.connect(); !connected)
        return connected;
    for (const DayListEntry &element : answer.days) {
        const QString day = element.day.trimmed();
        const int pass = element.pass;
        const Result<QString> date = dayOf(day);
        if (!date)
            return date.failure();
        // The first day starts at the earliest change, the last ends at the latest.
        const Result<QString> from =
            day == periodStart.left(10) ? stampOf(periodStart) : Result<QString>(*date + QStringLiteral(" 00:00:01"));
        if (!from)
            return from.failure();
        const Result<QString> to =
            day == periodEnd.left(10) ? stampOf(periodEnd) : Result<QString>(*date + QStringLiteral(" 23:59:59"));
        if (!to)
            return to.failure();
        if (Result<void> written = writeStep(1, pass, *date, *from, *to); !written)
            return written;
    }
    // Reached only on success. After a failure the connection is closed by the caller's failed
    // lambda.
    m_dm.disconnect();
    return {};
}

// Asks the web service which days to refresh and turns the answer into import steps. Only a stop
// comes back as a failure; an unreachable service, a bad reply or an error code is recorded in
// m_state and the result is empty.
Result<void> SyncPlanner::planImport(const StationIdentity &identity)
{
    const ConfigFile ini(m_dm.iniPath());
    ordered_json request;
    identity.appendIdentityMembers(request);
    request["DT_LAST_UPDT"] = identity.DT_LAST_UPDT.toStdString();
    request["ID_UE"] = ini.read(Settings::StationId);
    request["ID_UDB"] = identity.ID_UNIDADE_DATABASE;
    // The flag is set to 0 only after a reply whose error code is 0, so a request that fails is
    // repeated with the same value.
    request["OP_FA"] = ini.read(Settings::FirstAccess);
    request["NR_V_DSK"] = TVersionInfo().fileVersion().code().toStdString();

    WebCallOptions options;
    options.checkConnection = true;
    options.stop = m_stop;
    const WebCallResult call = callWeb(m_dm, WebEndpoints::DayList, request, options);
    // Returned as a failure, not logged through m_state.fail, so that it passes up through
    // prepareSync with its Stopped kind.
    if (call.outcome == WebCallResult::Outcome::Stopped)
        return RunStop::stopped();
    // An address that is not https:// says so.
    const QString refused = call.refused.isEmpty() ? QString() : QStringLiteral(": ") + call.refused;
    if (call.outcome == WebCallResult::Outcome::Offline) {
        // A refused address has its own explanation, which takes the place of the reason
        // lineWithReason would add.
        m_state.fail(refused.isEmpty() ? call.lineWithReason(RunLogLines::NoConnection)
                                       : RunLogLines::NoConnection + refused);
        return {};
    }
    if (!call.replied()) {
        m_state.fail(refused.isEmpty() ? call.lineWithReason(RunLogLines::WebError) : RunLogLines::WebError + refused);
        return {};
    }
    const std::string &reply = call.text();

    // What cannot be read or written of the list is the run's "Erro: " line.
    const auto failed = [this](const QString &reason) {
        // writeImportSteps may have left the connection open when it failed part-way, so it is
        // closed here.
        m_dm.disconnect();
        m_state.fail(QStringLiteral("Erro: ") + reason);
        return Result<void>();
    };
    const Result<DayListReply> read = readDaysToRefresh(reply);
    if (!read)
        return failed(read.failure().reason);
    const DayListReply &answer = *read;
    const int idErro = answer.idErro;
    // Judged before the general test for a non-zero code, so that an outdated version gets its own
    // log line and the question to the user. Either answer ends the planning; it only decides
    // syncNewVersionRequested.
    if (WebReply::judge(idErro) == ReplyVerdict::Outdated) {
        const bool update = m_prompter.askNewVersion();
        m_state.fail(RunLogLines::Outdated);
        m_state.syncNewVersionRequested = update;
        return {};
    }
    if (idErro != 0) {
        m_state.fail(RunLogLines::webErrorWith(answer.dsErro));
        return {};
    }

    (void)ini.write(Settings::FirstAccess, 0);
    if (answer.qtDias == 0) {
        // A log line and not a failure: syncError stays false, so prepareSync goes on and export
        // steps written earlier still run.
        m_state.appendLog(SyncRunState::NoUpdatesLine);
    } else {
        m_state.syncPerMax = answer.perMax;
        // A step that cannot be written returns from here, before LastUpdate and FirstSync are
        // stored, so the INI file does not record a period whose steps are incomplete.
        if (answer.hasDays)
            if (Result<void> written = writeImportSteps(answer); !written)
                return failed(written.failure().reason);
        (void)ini.write(Settings::LastUpdate, m_state.syncPerMax);
    }
    (void)ini.write(Settings::FirstSync, 0);
    return {};
}
