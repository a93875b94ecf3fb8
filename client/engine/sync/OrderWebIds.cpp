#include "engine/sync/OrderWebIds.h"

#include "engine/db/Tdm.h"

#include <QSqlDatabase>
#include <QSqlError>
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

[[noreturn]] void fail(const QString &where, const QString &why)
{
    throw ReplyEntryError(QStringLiteral("resposta, %1: %2").arg(where, why).toStdString());
}

// The element at `position` of an entry, which must be there.
const json &at(const json &entry, size_t position, const QString &where)
{
    if (position >= entry.size())
        fail(where, QStringLiteral("falta a posição %1").arg(position));
    return entry[position];
}

// An id: a JSON integer that fits in 32 bits. A text, a fraction or null is no id.
int idAt(const json &entry, size_t position, const QString &where)
{
    const json &value = at(entry, position, where);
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
        fail(where,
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

OrderIds readEntry(const json &entry, QString name)
{
    if (!entry.is_array())
        fail(name, QStringLiteral("deveria ser uma lista e é %1").arg(shortText(entry)));
    OrderIds ids;
    ids.localId = idAt(entry, 0, name);
    name += QStringLiteral(" (pedido %1)").arg(ids.localId);
    ids.webId = idAt(entry, 1, name);
    if (entry.size() != 3)
        return ids;
    const json &subEntries = entry[2];
    if (!subEntries.is_array())
        fail(name, QStringLiteral("a posição 2 deveria ser uma lista e é %1").arg(shortText(subEntries)));
    for (size_t i = 0; i < subEntries.size(); ++i) {
        const json &sub = subEntries[i];
        const QString where = QStringLiteral("%1, subentrada %2").arg(name).arg(i);
        if (!sub.is_array())
            fail(where, QStringLiteral("deveria ser uma lista e é %1").arg(shortText(sub)));
        const json &kind = at(sub, 0, where);
        // Only items and receipts carry web ids; whatever else the web lists is not ours.
        if (kind == "PS")
            ids.items.emplace_back(idAt(sub, 1, where), idAt(sub, 3, where));
        else if (kind == "RC")
            ids.receipts.emplace_back(idAt(sub, 1, where), idAt(sub, 3, where));
    }
    return ids;
}

void writeChildren(SqlPair &q, const QString &sql, const std::vector<std::pair<int, int>> &children)
{
    if (children.empty())
        return;
    q.setSQL(sql);
    for (const auto &[localId, webId] : children) {
        q.setParam(QStringLiteral("IDW"), webId);
        q.setParam(QStringLiteral("IDL"), localId);
        q.execSQL();
    }
}

// The order's web id, mark, and its items' and receipts' web ids, in one transaction: a
// process stopped half-way leaves the order either wholly written back or still marked.
void writeOrder(Tdm &dm, const OrderIds &ids, const OrderVersions &selected)
{
    QSqlDatabase db = dm.Conn();
    if (!db.transaction())
        throw DbError::from(db.lastError());
    // Statements are prepared inside the transaction, so that they run in it.
    SqlPair order(dm);
    SqlPair items(dm);
    SqlPair receipts(dm);
    const auto closeAll = [&] {
        order.close();
        items.close();
        receipts.close();
    };
    try {
        const auto version = selected.constFind(ids.localId);
        order.setSQL(version == selected.cend() ? kOrderWebId : kSelectedOrderWebId);
        order.setParam(QStringLiteral("IDPVW"), ids.webId);
        order.setParam(QStringLiteral("IDPVL"), ids.localId);
        if (version != selected.cend())
            order.setParam(QStringLiteral("RVSEL"), *version);
        order.execSQL();
        writeChildren(items, kItemWebId, ids.items);
        writeChildren(receipts, kReceiptWebId, ids.receipts);
        closeAll();
        if (!db.commit())
            throw DbError::from(db.lastError());
    } catch (...) {
        closeAll();
        db.rollback();
        throw;
    }
}

} // namespace

void writeWebIds(Tdm &dm, const json &replyObject, const OrderVersions &selected, int *written)
{
    dm.connectOrThrow();
    const auto list = replyObject.find("PEDVEN");
    if (list == replyObject.end() || list->is_null())
        return;
    if (!list->is_array())
        fail(QStringLiteral("PEDVEN"), QStringLiteral("deveria ser uma lista e é %1").arg(shortText(*list)));
    for (size_t i = 0; i < list->size(); ++i) {
        writeOrder(dm, readEntry((*list)[i], QStringLiteral("PEDVEN[%1]").arg(i)), selected);
        if (written)
            ++*written;
    }
}
