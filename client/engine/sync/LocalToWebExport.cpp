#include "engine/sync/LocalToWebExport.h"

#include "engine/db/Tdm.h"
#include "engine/sync/OrderSelection.h"
#include "engine/sync/OrderWebIds.h"
#include "engine/sync/DayStep.h"
#include "engine/sync/RunLogLines.h"
#include "engine/web/WebCall.h"
#include "platform/TerminationDeadline.h"
#include "web/WebReply.h"

#include <QDate>

#include <stdexcept>

namespace {

// The step's day, "yyyy-mm-dd", read the same way whatever the workstation's locale.
QDate dayOf(const QString &text)
{
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        throw std::invalid_argument(QStringLiteral("\"%1\" não é uma data válida").arg(text).toStdString());
    return day;
}

} // namespace

bool exportDay(Tdm &dm, SyncRunState &state, int unitId, const QString &unitKey, const QString &day, int pass)
{
    return runDayStep(dm, state, day, [&] {
        OrderVersions selected;
        ordered_json request;
        request["ID_UNIDADE"] = unitId;
        request["CD_KEY_UNIDADE"] = unitKey.toStdString();
        request["DT_MOV"] = day.toStdString();
        request["NR_PASS"] = pass;
        if (pass == 0) {
            ordered_json orders = changedOrders(dm, dayOf(day), &selected);
            if (!orders.empty())
                request["PEDVEN"] = std::move(orders);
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
            const Result<nlohmann::json> object = WebReply::replyObject(reply, ReplyShape::Ordinary);
            const Result<int> idErro = object ? WebReply::idErro(*object) : Result<int>(object.failure());
            if (!idErro)
                state.fail(RunLogLines::dayError(day, idErro.failure().reason));
            else if (*idErro != 0)
                state.fail(RunLogLines::WebError);
            else
                writeWebIds(dm, *object, selected, &state.ordersSent);
        }
    });
}
