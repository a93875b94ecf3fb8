#include "engine/sync/SyncRun.h"

#include "engine/sync/RunLogLines.h"
#include "engine/sync/RunOutcomeLog.h"
#include "engine/sync/RunStop.h"
#include "engine/db/Tdm.h"
#include "engine/sync/StationSyncLock.h"
#include "engine/sync/SyncPlanner.h"
#include "engine/sync/SyncStepExecutor.h"
#include "config/ConfigFile.h"

#include <QLocale>
#include <QRegularExpression>
#include <QThread>

#include <array>
#include <optional>

const QString SyncRun::FullResyncMark = QStringLiteral("2006-01-10 00:00:01");

namespace {

// Ties a counter to its wording. The pointer to member lets linhas_contadores read the counters in
// one loop, and each text starts with a space because the number is put straight before it.
struct CounterText
{
    int SyncCounters::*counter;
    const char *one;
    const char *many;
};

// The log's counter lines, in this order.
const std::array<CounterText, 14> kCounterTexts = {{
    {&SyncCounters::USERS, " usuário atualizado", " usuários atualizados"},
    {&SyncCounters::UFS, " estado atualizado", " estados atualizados"},
    {&SyncCounters::CIDADES, " cidade atualizada", " cidades atualizadas"},
    {&SyncCounters::CLIFORS, " cliente atualizado", " clientes atualizados"},
    {&SyncCounters::PARAMS_UNI, " configuração da unidade atualizada", " configurações da unidade atualizadas"},
    {&SyncCounters::PARAMS_USR, " configuração de usuário atualizada", " configurações de usuário atualizadas"},
    {&SyncCounters::PRODSERV_DIVISAO, " Divisão atualizada", " Divisões atualizadas"},
    {&SyncCounters::TABSPRECOS, " Tabela de preço atualizada", " Tabelas de preço atualizadas"},
    {&SyncCounters::PRODSERVS, " Produto/serviço atualizado", " Produtos/serviços atualizados"},
    {&SyncCounters::CLASSGRPS, " Grupo de classificação atualizado", " Grupos de classificação atualizados"},
    {&SyncCounters::CLASSIS, " Classificação atualizada", " Classificações atualizados"},
    {&SyncCounters::CLIFORCLTPS, " Classificação de cliente atualizada", " Classificações cliente atualizadas"},
    {&SyncCounters::ESPECS, " Especialidade atualizada", " Especialidades atualizadas"},
    {&SyncCounters::COLABS, " Colaborador atualizado", " Colaboradores atualizados"},
}};

// The workstation's short date and long time, the time without a zone name.
QString systemDateTimeText(const QDateTime &when)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // A QTime carries no zone, so the zone field is cut from the format together with any brackets
    // and the space before it: "HH:mm:ss tttt" becomes "HH:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), timeFormat.trimmed());
}

// A failure that ends the run (a database error, a step's failure) never leaves the
// connection open.
class ClosedOnExit
{
public:
    explicit ClosedOnExit(Tdm &dm)
        : m_dm(dm)
    {
    }
    ~ClosedOnExit() { m_dm.disconnect(); }

private:
    Tdm &m_dm;
};

// Takes the station for a run; the outcome that refuses the run when it cannot be had.
std::optional<SyncRun::Outcome> reserveStation(StationSyncLock &lock)
{
    // Refusals are logged with an empty state, since the run has not begun and the caller's state
    // has not been reset for it.
    switch (lock.tryLock()) {
    case StationSyncLock::Result::Busy:
        logRunOutcome(SyncRun::Outcome::StationBusy, {});
        return SyncRun::Outcome::StationBusy;
    case StationSyncLock::Result::Unavailable:
        logRunOutcome(SyncRun::Outcome::LockUnavailable, {});
        return SyncRun::Outcome::LockUnavailable;
    case StationSyncLock::Result::Acquired:
        break;
    }
    // No value means that the lock is held and the caller may go on.
    return std::nullopt;
}

} // namespace

// The objects are borrowed, not owned, so they must outlive the run. The observer and the stop may
// both be null.
SyncRun::SyncRun(Tdm &dm, SyncRunState &state, Prompter &prompter, SyncStepExecutor &executor,
                 SyncRunObserver *observer, const RunStop *stop)
    : m_dm(dm)
    , m_state(state)
    , m_prompter(prompter)
    , m_executor(executor)
    , m_observer(observer)
    , m_stop(stop)
{
}

Result<SyncRun::Outcome> SyncRun::execute()
{
    StationSyncLock lock(m_dm.iniPath());
    if (const auto refused = reserveStation(lock))
        return *refused;
    ClosedOnExit closed(m_dm);

    if (m_observer)
        m_observer->runStarted();
    SyncPlanner planner(m_dm, m_state, m_prompter, m_stop);
    Result<void> carried = planner.prepareSync();
    if (carried)
        carried = carryOutSteps(planner.identity());
    const bool stopped = !carried && carried.failure().kind == Failure::Kind::Stopped;
    if (!carried && !stopped)
        return carried.failure();
    if (stopped) {
        m_dm.disconnect();
        m_state.fail(m_stop && m_stop->reason() == RunStop::Reason::User ? RunLogLines::StoppedByUser
                                                                         : RunLogLines::Stopped);
    }
    const StationIdentity identity = planner.identity();

    if (Result<void> finished = finishSync(identity.ID_UNIDADE_ESTACAO, !m_state.syncSteps.isEmpty()); !finished)
        return finished.failure();
    const bool succeeded = !m_state.syncError;
    if (m_observer)
        m_observer->runEnded(succeeded);
    const Outcome outcome = stopped ? Outcome::Stopped : succeeded ? Outcome::Succeeded : Outcome::Failed;
    logRunOutcome(outcome, m_state);
    return outcome;
}

Result<void> SyncRun::carryOutSteps(const StationIdentity &identity)
{
    // The list is walked as planned, whatever a step does to the shared state.
    const QList<SyncStep> steps = m_state.syncError ? QList<SyncStep>() : m_state.syncSteps;
    const int count = int(steps.size());
    if (count > 0 && m_observer)
        m_observer->stepsStarting(count);
    int number = 0;
    for (const SyncStep &step : steps) {
        if (m_state.syncError)
            break; // the first failure skips the rest
        // Between two steps: a safe point.
        if (Result<void> goOn = RunStop::atSafePoint(m_stop); !goOn)
            return goOn;
        ++number;
        if (m_observer)
            m_observer->stepStarted(number, count);
        const Result<bool> done =
            step.OP_SENTIDO == 1 ? m_executor.importStep(identity, step) : m_executor.exportStep(identity, step);
        if (!done)
            return done.failure();
        if (*done) {
            if (Result<void> marked = markStepDone(step.ID_SYNC_PATH); !marked)
                return marked;
        } else if (!m_state.syncError) {
            // A step that fails without saying so still fails the run: the marks must not
            // move past a day that was not carried out.
            m_state.fail(RunLogLines::dayFailed(step.DT_MOVIMENTO));
        }
        QThread::msleep(StepPauseMs);
    }
    return {};
}

Result<void> SyncRun::markStepDone(int syncPathId)
{
    Tdm::ConnectedBlock block(m_dm);
    if (!block.connected())
        return block.failure();
    return m_dm.execute(QStringLiteral("UPDATE SYNC_PATH SET OP_EFETIVADO = 1 WHERE ID_SYNC_PATH = :IDSP;"),
                        {{QStringLiteral("IDSP"), syncPathId}});
}

Result<void> SyncRun::writeParameter(Tdm &dm, const QString &key, const QString &value)
{
    return dm.execute(QStringLiteral("UPDATE OR INSERT INTO PARAMETRO (ID_PARAMETRO, DS_PARAMETRO) "
                                     "VALUES (:IDPAR, :DSPAR) MATCHING (ID_PARAMETRO);"),
                      {{QStringLiteral("IDPAR"), key}, {QStringLiteral("DSPAR"), value}});
}

Result<void> SyncRun::finishSync(int stationId, bool hadSteps)
{
    if (m_state.ordersSent > 0) // the web had nothing new, but the station had
        m_state.syncLogText.replace(QLatin1Char('\r') + SyncRunState::NoUpdatesLine, QString());
    if (hadSteps) {
        for (const QString &line : counterLines(m_state.counters))
            m_state.appendLog(line);
        if (m_state.ordersSent > 0)
            m_state.appendLog(ordersLine(m_state.ordersSent));
    }
    const QDateTime now = QDateTime::currentDateTime();
    m_state.appendLog(finishedLine(now));
    m_state.appendLog(durationLine(m_state.syncStart, now));

    Tdm::ConnectedBlock block(m_dm);
    if (!block.connected())
        return block.failure();
    // Every run leaves its entry, failed or not.
    if (Result<void> logged = m_dm.execute(QStringLiteral("INSERT INTO LOGPROC (DT_LOGPROC, ID_UNIDADE_ESTACAO, "
                                                          "DS_LOGPROC) VALUES (:DTLOG, :IDUE, :DSLOG);"),
                                           {{QStringLiteral("DTLOG"), m_state.syncStart},
                                            {QStringLiteral("IDUE"), stationId},
                                            {QStringLiteral("DSLOG"), m_state.syncLogText}});
        !logged)
        return logged;

    // The marks move only past a run in which every step succeeded.
    if (m_state.syncError)
        return {};
    if (Result<void> written = writeParameter(m_dm, QStringLiteral("pDT_LAST_UPDT_PROCSE"),
                                              m_state.syncStart.toString(SyncRunState::StampFormat));
        !written)
        return written;
    const QString webMark = ConfigFile(m_dm.iniPath()).read(Settings::LastUpdate).trimmed();
    if (!webMark.isEmpty())
        return writeParameter(m_dm, QStringLiteral("pDT_LAST_UPDT"), webMark);
    return {};
}

Result<SyncRun::Outcome> SyncRun::markFullResyncDone(Tdm &dm)
{
    StationSyncLock lock(dm.iniPath());
    if (const auto refused = reserveStation(lock))
        return *refused;
    const int stationId = ConfigFile(dm.iniPath()).read(Settings::StationId);
    Tdm::ConnectedBlock block(dm);
    if (!block.connected())
        return block.failure();
    if (Result<void> written = writeParameter(dm, QStringLiteral("pDT_LAST_UPDT"), FullResyncMark); !written)
        return written.failure();
    if (Result<void> retired = dm.execute(
            QStringLiteral("UPDATE SYNC_PATH SET OP_ATIVO = 0, OP_EFETIVADO = 1 WHERE ID_UNIDADE_ESTACAO = :IDUE;"),
            {{QStringLiteral("IDUE"), stationId}});
        !retired)
        return retired.failure();
    return Outcome::Succeeded;
}

QStringList SyncRun::counterLines(const SyncCounters &counters)
{
    QStringList lines;
    for (const CounterText &text : kCounterTexts) {
        const int count = counters.*(text.counter);
        if (count >= 1)
            lines << QString::number(count) + QString::fromUtf8(count == 1 ? text.one : text.many);
    }
    return lines;
}

QString SyncRun::ordersLine(int orders)
{
    return orders == 1 ? QStringLiteral("1 pedido enviado") : QStringLiteral("%1 pedidos enviados").arg(orders);
}

QString SyncRun::finishedLine(const QDateTime &now)
{
    return QStringLiteral("Finalizado em : ") + systemDateTimeText(now);
}

QString SyncRun::durationLine(const QDateTime &start, const QDateTime &now)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double minutes = qAbs(double(start.msecsTo(now))) / 60000.0;
    return QStringLiteral("Tempo de execução: ") + locale.toString(minutes, 'f', 3) + QStringLiteral(" min.");
}
