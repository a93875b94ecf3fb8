#include "engine/sync/OrderWebIds.h"

#include "engine/db/Tdm.h"

#include <QSqlDatabase>
#include <QSqlError>

#include "db/DatabaseErrorText.h"
#include <QString>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

QString shortText(const json &value)
{
    QString text = QString::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    return text;
}

Failure fail(Failure::Kind kind, const QString &where, const QString &why)
{
    return Failure::of(kind, QStringLiteral("resposta, %1: %2").arg(where, why));
}

// The element at `position` of an entry, which must be there.
Result<const json *> at(const json &entry, size_t position, const QString &where)
{
    if (position >= entry.size())
        return fail(Failure::Kind::WrongShape, where, QStringLiteral("falta a posição %1").arg(position));
    return &entry[position];
}

// An id: a JSON integer that fits in 32 bits. A text, a fraction or null is no id.
Result<int> idAt(const json &entry, size_t position, const QString &where)
{
    const Result<const json *> found = at(entry, position, where);
    if (!found)
        return found.failure();
    const json &value = **found;
    bool fits = false;
    std::int64_t id = 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        fits = u <= std::uint64_t(std::numeric_limits<int>::max());
        id = std::int64_t(u);
    } else if (value.is_number_integer()) {
        id = value.get<std::int64_t>();
        fits = id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max();
    }
    if (!fits)
        return fail(
            Failure::Kind::WrongType, where,
            QStringLiteral("a posição %1 deveria ser um id inteiro e é %2").arg(position).arg(shortText(value)));
    return int(id);
}

// The order's web id, and its change mark cleared, unless another program wrote the order
// after the export selected it: the mark then stays and the next run sends the new content.
// An order this call did not select (a reply to a pass that sent none) is taken as it is.
const QString kOrderWebId =
    QStringLiteral("UPDATE PEDVEN SET ID_PEDVEN_WPK = :IDPVW, OP_CHANGED_L = 0 WHERE (ID_PEDVEN_L = :IDPVL);");
const QString kSelectedOrderWebId =
    QStringLiteral("UPDATE PEDVEN SET ID_PEDVEN_WPK = :IDPVW, "
                   "OP_CHANGED_L = CASE WHEN RDB$RECORD_VERSION = :RVSEL THEN 0 ELSE OP_CHANGED_L END "
                   "WHERE (ID_PEDVEN_L = :IDPVL);");
const QString kItemWebId =
    QStringLiteral("UPDATE PEDVEN_PRODSERV SET ID_PEDVEN_PRODSERV_WPK = :IDW WHERE ID_PEDVEN_PRODSERV_L = :IDL;");
const QString kReceiptWebId =
    QStringLiteral("UPDATE PEDVEN_RECEBTO SET ID_PEDVEN_RECEBTO_WPK = :IDW WHERE ID_PEDVEN_RECEBTO_L = :IDL;");

// One order's ids, read and checked before anything is written.
struct OrderIds
{
    int localId = 0;
    int webId = 0;
    std::vector<std::pair<int, int>> items;    // local id, web id
    std::vector<std::pair<int, int>> receipts; // local id, web id
};

Result<OrderIds> readEntry(const json &entry, QString name)
{
    if (!entry.is_array())
        return fail(Failure::Kind::WrongShape, name,
                    QStringLiteral("deveria ser uma lista e é %1").arg(shortText(entry)));
    OrderIds ids;
    const Result<int> localId = idAt(entry, 0, name);
    if (!localId)
        return localId.failure();
    ids.localId = *localId;
    name += QStringLiteral(" (pedido %1)").arg(ids.localId);
    const Result<int> webId = idAt(entry, 1, name);
    if (!webId)
        return webId.failure();
    ids.webId = *webId;
    if (entry.size() != 3)
        return ids;
    const json &subEntries = entry[2];
    if (!subEntries.is_array())
        return fail(Failure::Kind::WrongShape, name,
                    QStringLiteral("a posição 2 deveria ser uma lista e é %1").arg(shortText(subEntries)));
    for (size_t i = 0; i < subEntries.size(); ++i) {
        const json &sub = subEntries[i];
        const QString where = QStringLiteral("%1, subentrada %2").arg(name).arg(i);
        if (!sub.is_array())
            return fail(Failure::Kind::WrongShape, where,
                        QStringLiteral("deveria ser uma lista e é %1").arg(shortText(sub)));
        const Result<const json *> kind = at(sub, 0, where);
        if (!kind)
            return kind.failure();
        // Only items and receipts carry web ids; whatever else the web lists is not ours.
        std::vector<std::pair<int, int>> *children = **kind == "PS"   ? &ids.items
                                                     : **kind == "RC" ? &ids.receipts
                                                                      : nullptr;
        if (!children)
            continue;
        const Result<int> childLocalId = idAt(sub, 1, where);
        if (!childLocalId)
            return childLocalId.failure();
        const Result<int> childWebId = idAt(sub, 3, where);
        if (!childWebId)
            return childWebId.failure();
        children->emplace_back(*childLocalId, *childWebId);
    }
    return ids;
}

Result<void> writeChildren(SqlPair &q, const QString &sql, const std::vector<std::pair<int, int>> &children)
{
    if (children.empty())
        return {};
    if (Result<void> prepared = q.prepare(sql); !prepared)
        return prepared;
    for (const auto &[localId, webId] : children) {
        q.bind(QStringLiteral("IDW"), webId);
        q.bind(QStringLiteral("IDL"), localId);
        if (Result<void> written = q.exec(); !written)
            return written;
    }
    return {};
}

// The order's statements, inside the caller's transaction.
Result<void> writeOrderRows(SqlPair &order, SqlPair &items, SqlPair &receipts, const OrderIds &ids,
                            const OrderVersions &selected)
{
    const auto version = selected.constFind(ids.localId);
    if (Result<void> prepared = order.prepare(version == selected.cend() ? kOrderWebId : kSelectedOrderWebId);
        !prepared)
        return prepared;
    order.bind(QStringLiteral("IDPVW"), ids.webId);
    order.bind(QStringLiteral("IDPVL"), ids.localId);
    if (version != selected.cend())
        order.bind(QStringLiteral("RVSEL"), *version);
    if (Result<void> written = order.exec(); !written)
        return written;
    if (Result<void> written = writeChildren(items, kItemWebId, ids.items); !written)
        return written;
    return writeChildren(receipts, kReceiptWebId, ids.receipts);
}

// The order's web id, mark, and its items' and receipts' web ids, in one transaction: a
// process stopped half-way leaves the order either wholly written back or still marked.
Result<void> writeOrder(Tdm &dm, const OrderIds &ids, const OrderVersions &selected)
{
    QSqlDatabase db = dm.connection();
    if (!db.transaction())
        return databaseFailure(db.lastError());
    // Statements are prepared inside the transaction, so that they run in it.
    SqlPair order(dm);
    SqlPair items(dm);
    SqlPair receipts(dm);
    const auto closeAll = [&] {
        order.close();
        items.close();
        receipts.close();
    };
    Result<void> written = writeOrderRows(order, items, receipts, ids, selected);
    closeAll();
    if (written && !db.commit())
        written = databaseFailure(db.lastError());
    if (!written)
        db.rollback();
    return written;
}

} // namespace

Result<void> writeWebIds(Tdm &dm, const json &replyObject, const OrderVersions &selected, int *written)
{
    if (Result<void> connected = dm.connect(); !connected)
        return connected;
    const auto list = replyObject.find("PEDVEN");
    if (list == replyObject.end() || list->is_null())
        return {};
    if (!list->is_array())
        return fail(Failure::Kind::WrongShape, QStringLiteral("PEDVEN"),
                    QStringLiteral("deveria ser uma lista e é %1").arg(shortText(*list)));
    for (size_t i = 0; i < list->size(); ++i) {
        const Result<OrderIds> ids = readEntry((*list)[i], QStringLiteral("PEDVEN[%1]").arg(i));
        if (!ids)
            return ids.failure();
        if (Result<void> done = writeOrder(dm, *ids, selected); !done)
            return done;
        if (written)
            ++*written;
    }
    return {};
}
