#include "engine/sync/OrderWebIds.h"

#include "engine/db/Tdm.h"

#include <QString>

#include <cstdint>
#include <limits>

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
        fail(where, QStringLiteral("a posição %1 deveria ser um id inteiro e é %2").arg(position).arg(shortText(value)));
    return int(id);
}

void writeOrder(Tdm &dm, int localId, int webId)
{
    SqlPair &q = dm.MySQL2;
    q.setSQL(QStringLiteral("UPDATE PEDVEN SET ID_PEDVEN_WPK = :IDPVW, OP_CHANGED_L = 0 WHERE (ID_PEDVEN_L = :IDPVL);"));
    q.setParam(QStringLiteral("IDPVW"), webId);
    q.setParam(QStringLiteral("IDPVL"), localId);
    q.execSQL();
    q.commit();
}

void writeChild(Tdm &dm, const QString &sql, int localId, int webId)
{
    SqlPair &q = dm.MySQL2;
    q.setSQL(sql);
    q.setParam(QStringLiteral("IDW"), webId);
    q.setParam(QStringLiteral("IDL"), localId);
    q.execSQL();
    q.commit();
}

const QString kItemWebId =
    QStringLiteral("UPDATE PEDVEN_PRODSERV SET ID_PEDVEN_PRODSERV_WPK = :IDW WHERE ID_PEDVEN_PRODSERV_L = :IDL;");
const QString kReceiptWebId =
    QStringLiteral("UPDATE PEDVEN_RECEBTO SET ID_PEDVEN_RECEBTO_WPK = :IDW WHERE ID_PEDVEN_RECEBTO_L = :IDL;");

void writeSubEntries(Tdm &dm, const json &subEntries, const QString &entryName)
{
    if (!subEntries.is_array())
        fail(entryName, QStringLiteral("a posição 2 deveria ser uma lista e é %1").arg(shortText(subEntries)));
    for (size_t i = 0; i < subEntries.size(); ++i) {
        const json &sub = subEntries[i];
        const QString where = QStringLiteral("%1, subentrada %2").arg(entryName).arg(i);
        if (!sub.is_array())
            fail(where, QStringLiteral("deveria ser uma lista e é %1").arg(shortText(sub)));
        const json &kind = at(sub, 0, where);
        // Only items and receipts carry web ids; whatever else the web lists is not ours.
        if (kind == "PS")
            writeChild(dm, kItemWebId, idAt(sub, 1, where), idAt(sub, 3, where));
        else if (kind == "RC")
            writeChild(dm, kReceiptWebId, idAt(sub, 1, where), idAt(sub, 3, where));
    }
}

} // namespace

void grava_ids_web(Tdm &dm, const json &replyObject)
{
    dm.conectaire();
    const auto list = replyObject.find("PEDVEN");
    if (list == replyObject.end() || list->is_null())
        return;
    if (!list->is_array())
        fail(QStringLiteral("PEDVEN"), QStringLiteral("deveria ser uma lista e é %1").arg(shortText(*list)));
    for (size_t i = 0; i < list->size(); ++i) {
        const json &entry = (*list)[i];
        QString name = QStringLiteral("PEDVEN[%1]").arg(i);
        if (!entry.is_array())
            fail(name, QStringLiteral("deveria ser uma lista e é %1").arg(shortText(entry)));
        const int localId = idAt(entry, 0, name);
        name += QStringLiteral(" (pedido %1)").arg(localId);
        const int webId = idAt(entry, 1, name);
        writeOrder(dm, localId, webId);
        if (entry.size() == 3)
            writeSubEntries(dm, entry[2], name);
    }
    dm.MySQL2.close();
}
