#include "engine/sync/LocalToWebExport.h"

#include "engine/db/Tdm.h"
#include "engine/sync/OrderSelection.h"
#include "engine/sync/OrderWebIds.h"
#include "engine/sync/DayStep.h"
#include "engine/sync/ErrorText.h"
#include "engine/sync/RunLogLines.h"
#include "engine/web/WebCall.h"
#include "platform/TerminationDeadline.h"
#include "web/WebReply.h"

#include <QDate>

#include <utility>

namespace {

// The step's day, "yyyy-mm-dd", read the same way whatever the workstation's locale.
Result<QDate> dayOf(const QString &text)
{
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return Failure::of(Failure::Kind::BadValue, QStringLiteral("\"%1\" não é uma data válida").arg(text));
    return day;
}

// The reply object and its ID_ERRO, read by the web reply's readers.
Result<std::pair<nlohmann::json, int>> acknowledgementOf(const std::string &reply)
{
    Result<nlohmann::json> object = WebReply::replyObject(reply, ReplyShape::Ordinary);
    if (!object)
        return object.failure();
    const Result<int> idErro = WebReply::idErro(*object);
    if (!idErro)
        return idErro.failure();
    return std::pair<nlohmann::json, int>(std::move(*object), *idErro);
}

} // namespace

Result<void> exportDay(Tdm &dm, SyncRunState &state, int unitId, const QString &unitKey, const QString &day, int pass)
{
    return runDayStep(dm, state, day, [&]() -> Result<void> {
        OrderVersions selected;
        ordered_json request;
        request["ID_UNIDADE"] = unitId;
        request["CD_KEY_UNIDADE"] = unitKey.toStdString();
        request["DT_MOV"] = day.toStdString();
        request["NR_PASS"] = pass;
        if (pass == 0) {
            const Result<QDate> date = dayOf(day);
            if (!date)
                return date.failure();
            Result<ordered_json> orders = changedOrders(dm, *date, &selected);
            if (!orders)
                return orders.failure();
            if (!orders->empty())
                request["PEDVEN"] = std::move(*orders);
            // No connection is held while the web is awaited.
            dm.disconnect();
        }

        // From the post on, the web may store the orders: the program does not end before their
        // web ids are written back, or the next run would send them again as new ones.
        const TerminationDeadline::Hold untilWrittenBack;
        const WebCallResult call = callWeb(dm, WebEndpoints::LocalToWeb, request);
        const std::string &reply = call.text();
        if (!call.replied()) {
            state.fail(call.lineWithReason(RunLogLines::WebError));
        } else if (!WebReply::isStrictJson(reply)) {
            // An answer nobody can read acknowledges nothing: the orders keep their marks.
            state.fail(call.lineNaming(RunLogLines::WebNotJson, QStringLiteral("exportação do dia %1").arg(day),
                                       WebReply::whyNotJson(reply)));
        } else {
            const Result<std::pair<nlohmann::json, int>> acknowledged = acknowledgementOf(reply);
            if (!acknowledged)
                return acknowledged.failure();
            if (acknowledged->second != 0)
                state.fail(RunLogLines::WebError);
            else
                return writeWebIds(dm, acknowledged->first, selected, &state.ordersSent);
        }
        return {};
    });
}
