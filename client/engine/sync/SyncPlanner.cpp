#include "engine/sync/SyncPlanner.h"

#include "engine/prompt/Prompter.h"
#include "engine/web/StationIdentityLoader.h"
#include "engine/db/Tdm.h"
#include "engine/web/WebAccess.h"
#include "config/ConfigFile.h"
#include "platform/VersionInfo.h"
#include "web/WebReply.h"

#include <stdexcept>

namespace {

const QString kDay = QStringLiteral("yyyy-MM-dd");
const QString kStamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kLogStamp = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// Year-month-day texts are read the same way whatever the workstation's locale.
QDate dayOf(const QString &text)
{
    const QDate day = QDate::fromString(text.trimmed(), kDay);
    if (!day.isValid())
        throw std::runtime_error(QStringLiteral("\"%1\" is not a valid date").arg(text).toStdString());
    return day;
}

QDateTime stampOf(const QString &text)
{
    const QDateTime stamp = QDateTime::fromString(text.trimmed(), kStamp);
    if (!stamp.isValid())
        throw std::runtime_error(QStringLiteral("\"%1\" is not a valid date and time").arg(text).toStdString());
    return stamp;
}

QString textOf(const nlohmann::json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

SyncPlanner::SyncPlanner(Tdm &dm, SyncRunState &state, Prompter &prompter)
    : m_dm(dm)
    , m_state(state)
    , m_prompter(prompter)
{
}

void SyncPlanner::prepara_sync()
{
    m_state.syncSteps.clear();
    m_state.syncStart = QDateTime::currentDateTime();
    m_state.syncError = false;
    m_state.syncNewVersionRequested = false;
    m_state.counters = SyncCounters{};
    m_state.syncPerMax.clear();
    m_state.syncLogText.clear();

    // Station from the INI file, last update, unit from the database.
    m_identity = carrega_datainfo(m_dm);
    const datainfo &identity = m_identity;
    m_stationId = identity.ID_UNIDADE_ESTACAO;
    m_state.syncLogText = m_state.syncStart.toString(kLogStamp) + QStringLiteral(" - ") + identity.NM_ESTACAO;

    int pending = 0;
    {
        Tdm::ConnectedBlock block(m_dm);
        m_dm.MySQL1.setSQL(QStringLiteral("SELECT COUNT(*) AS QT FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = :IDUE "
                                          "AND SP.OP_ATIVO = 1 AND SP.OP_EFETIVADO = 0;"));
        m_dm.MySQL1.setParam(QStringLiteral("IDUE"), m_stationId);
        m_dm.MySQL1.open();
        pending = m_dm.MySQL1.isEmpty() ? 0 : m_dm.MySQL1.field(QStringLiteral("QT")).toInt();
        m_dm.MySQL1.close();
    }

    // A plan left by an earlier run stands: its steps run, and nothing is asked of the web.
    if (pending == 0)
        planeja_sync(identity);
    if (m_state.syncError)
        return;

    {
        Tdm::ConnectedBlock block(m_dm);
        m_dm.MySQL1.setSQL(QStringLiteral(
            "SELECT SP.ID_SYNC_PATH, SP.OP_SENTIDO, SP.NR_PASSADA, SP.DT_MOVIMENTO, SP.HR_FROM, SP.HR_TO "
            "FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = :IDUE AND SP.OP_ATIVO = 1 AND SP.OP_EFETIVADO = 0 "
            "ORDER BY SP.ID_SYNC_PATH;"));
        m_dm.MySQL1.setParam(QStringLiteral("IDUE"), m_stationId);
        m_dm.MySQL1.open();
        for (bool row = !m_dm.MySQL1.isEmpty(); row; row = m_dm.MySQL1.next()) {
            dados_dayarrd step;
            step.DT_MOVIMENTO = m_dm.MySQL1.field(QStringLiteral("DT_MOVIMENTO")).toDate().toString(kDay);
            step.HR_FROM = m_dm.MySQL1.field(QStringLiteral("HR_FROM")).toDateTime().toString(kStamp);
            step.HR_TO = m_dm.MySQL1.field(QStringLiteral("HR_TO")).toDateTime().toString(kStamp);
            step.ID_SYNC_PATH = m_dm.MySQL1.field(QStringLiteral("ID_SYNC_PATH")).toInt();
            step.OP_SENTIDO = m_dm.MySQL1.field(QStringLiteral("OP_SENTIDO")).toInt();
            step.NR_PASSADA = m_dm.MySQL1.field(QStringLiteral("NR_PASSADA")).toInt();
            m_state.syncSteps.append(step);
        }
        m_dm.MySQL1.close();
    }
}

QList<int> SyncPlanner::ids_da_estacao(bool spareOnly)
{
    QList<int> ids;
    m_dm.MySQL1.setSQL(spareOnly ? QStringLiteral("SELECT SP.ID_SYNC_PATH FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = "
                                                  ":IDUE AND SP.OP_ATIVO = 0 ORDER BY SP.ID_SYNC_PATH;")
                                 : QStringLiteral("SELECT SP.ID_SYNC_PATH FROM SYNC_PATH SP WHERE SP.ID_UNIDADE_ESTACAO = "
                                                  ":IDUE ORDER BY SP.ID_SYNC_PATH;"));
    m_dm.MySQL1.setParam(QStringLiteral("IDUE"), m_stationId);
    m_dm.MySQL1.open();
    for (bool row = !m_dm.MySQL1.isEmpty(); row; row = m_dm.MySQL1.next())
        ids.append(m_dm.MySQL1.field(QStringLiteral("ID_SYNC_PATH")).toInt());
    m_dm.MySQL1.close();
    return ids;
}

void SyncPlanner::grava_passo(int direction, int pass, const QDate &day, const QDateTime &from, const QDateTime &to)
{
    SqlPair &q = m_dm.MySQL2;
    if (!m_reusable.isEmpty()) {
        q.setSQL(QStringLiteral("UPDATE SYNC_PATH SET OP_SENTIDO = :OPS, NR_PASSADA = :NRP, DT_MOVIMENTO = :DTMOV, "
                                "HR_FROM = :HRFROM, HR_TO = :HRTO, OP_ATIVO = 1, OP_EFETIVADO = 0 "
                                "WHERE ID_SYNC_PATH = :IDSP;"));
        q.setParam(QStringLiteral("IDSP"), m_reusable.takeFirst());
    } else {
        q.setSQL(QStringLiteral("INSERT INTO SYNC_PATH (ID_UNIDADE_ESTACAO, OP_SENTIDO, NR_PASSADA, DT_MOVIMENTO, "
                                "HR_FROM, HR_TO) VALUES (:IDUE, :OPS, :NRP, :DTMOV, :HRFROM, :HRTO) "
                                "RETURNING ID_SYNC_PATH;"));
        q.setParam(QStringLiteral("IDUE"), m_stationId);
    }
    q.setParam(QStringLiteral("OPS"), direction);
    q.setParam(QStringLiteral("NRP"), pass);
    q.setParam(QStringLiteral("DTMOV"), day);
    q.setParam(QStringLiteral("HRFROM"), from);
    q.setParam(QStringLiteral("HRTO"), to);
    q.execSQL();
    q.commit();
    q.close();
}

void SyncPlanner::planeja_sync(const datainfo &identity)
{
    // The local half: every row spare, then one export step per day with changed orders.
    {
        Tdm::ConnectedBlock block(m_dm);
        m_dm.MySQL2.setSQL(QStringLiteral("UPDATE SYNC_PATH SET OP_ATIVO = 0, OP_EFETIVADO = 0 "
                                          "WHERE ID_UNIDADE_ESTACAO = :IDUE;"));
        m_dm.MySQL2.setParam(QStringLiteral("IDUE"), m_stationId);
        m_dm.MySQL2.execSQL();
        m_dm.MySQL2.commit();
        m_dm.MySQL2.close();
        m_reusable = ids_da_estacao(false);

        QList<QDate> changedDays;
        m_dm.MySQL1.setSQL(QStringLiteral("SELECT DISTINCT CAST(P.DT_UPDATE AS DATE) AS DIA FROM PEDVEN P "
                                          "WHERE P.OP_STATUS_ATEND > 1 AND P.OP_CHANGED_L = 1 ORDER BY 1;"));
        m_dm.MySQL1.open();
        for (bool row = !m_dm.MySQL1.isEmpty(); row; row = m_dm.MySQL1.next())
            changedDays.append(m_dm.MySQL1.field(QStringLiteral("DIA")).toDate());
        m_dm.MySQL1.close();
        for (const QDate &day : changedDays)
            grava_passo(0, 0, day, QDateTime(day, QTime(0, 0, 1)), QDateTime(day, QTime(23, 59, 59)));

        m_reusable = ids_da_estacao(true);
    }

    // The web half, with no connection held while the network is awaited.
    if (!checa_conexao_web(m_dm)) {
        m_state.fail(QStringLiteral("Falha ao atualizar (sem conexão web)"));
        return;
    }
    planeja_importacao(identity);
}

void SyncPlanner::planeja_importacao(const datainfo &identity)
{
    const ConfigFile ini(m_dm.iniPath());
    ordered_json request;
    identity.appendIdentityMembers(request);
    request["DT_LAST_UPDT"] = identity.DT_LAST_UPDT.toStdString();
    request["ID_UE"] = ini.readInteger(QStringLiteral("InfoDispositivo"), QStringLiteral("ID_UNIDADE_ESTACAO"), 0);
    request["ID_UDB"] = identity.ID_UNIDADE_DATABASE;
    request["OP_FA"] = ini.readInteger(QStringLiteral("Preferences"), QStringLiteral("FirstAccess"), 1);
    request["NR_V_DSK"] = TVersionInfo().fileVersion().code().toStdString();

    const WebAddresses addresses = enderecos_web(m_dm);
    const std::string reply = posta_api(addresses.underBase(Endpoint::DayList), request, addresses.caFile);
    if (reply.empty()) {
        m_state.fail(QStringLiteral("ERRO API WEB"));
        return;
    }

    try {
        const nlohmann::json object = WebReply::replyObject(reply, ReplyShape::Ordinary);
        const int idErro = WebReply::idErro(object);
        if (WebReply::judge(idErro) == ReplyVerdict::Outdated) {
            const bool update = m_prompter.askNewVersion();
            m_state.fail(QStringLiteral("Versao desatualizada"));
            m_state.syncNewVersionRequested = update;
            return;
        }
        if (idErro != 0) {
            m_state.fail(QStringLiteral("ERRO API WEB: ") + WebReply::dsErro(object));
            return;
        }

        ini.writeString(QStringLiteral("Preferences"), QStringLiteral("FirstAccess"), QStringLiteral("0"));
        if (WebReply::integer(object, "QT_DIAS_REFRESHAR") == 0) {
            m_state.appendLog(QStringLiteral("Sem atualizações."));
        } else {
            m_state.syncPerMax = WebReply::text(object, "DT_PER_MAX");
            const QString periodStart = WebReply::text(object, "DT_PER_MIN").trimmed();
            const QString periodEnd = m_state.syncPerMax.trimmed();
            const auto days = object.find("DIAS_REFRESHAR");
            if (days != object.end()) {
                m_dm.conectaire();
                for (const nlohmann::json &element : *days) {
                    const QString day = textOf(element.at(0)).trimmed();
                    const int pass = element.at(1).is_string() ? textOf(element.at(1)).toInt() : element.at(1).get<int>();
                    const QDate date = dayOf(day);
                    // The first day starts at the earliest change, the last ends at the latest.
                    const QDateTime from = day == periodStart.left(10) ? stampOf(periodStart)
                                                                        : QDateTime(date, QTime(0, 0, 1));
                    const QDateTime to = day == periodEnd.left(10) ? stampOf(periodEnd) : QDateTime(date, QTime(23, 59, 59));
                    grava_passo(1, pass, date, from, to);
                }
                m_dm.desconectaire();
            }
            ini.writeString(QStringLiteral("Controls"), QStringLiteral("pDT_LAST_UPDT"), m_state.syncPerMax);
        }
        ini.writeString(QStringLiteral("Controls"), QStringLiteral("FirstSync"), QStringLiteral("0"));
    } catch (const std::exception &error) {
        m_dm.MySQL2.close();
        m_dm.desconectaire();
        m_state.fail(QStringLiteral("Erro: ") + QString::fromUtf8(error.what()));
    }
}
