#include "engine/sync/OrderSelection.h"

#include "engine/db/Tdm.h"
#include "engine/sync/OrderColumns.h"
#include "engine/sync/OrderRowReader.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>

#include <list>

using nlohmann::ordered_json;
using namespace OrderColumns;

namespace {

// The orders the step sends: attended (status above 1), marked as changed, last updated on
// the step's day.
const QString kChangedOnTheDay =
    QStringLiteral("((PV.OP_STATUS_ATEND>1) AND (PV.OP_CHANGED_L = 1) AND (CAST(PV.DT_UPDATE AS DATE) = :DTA))");

// The columns of `rows` as its selection lists them, each in the form its kind is read in.
QString selectList(const RowKind &rows)
{
    QStringList list;
    for (const Column &column : rows.columns) {
        const QString field = QStringLiteral("%1.%2").arg(QLatin1String(rows.alias), QLatin1String(column.name));
        const QString stamp = QStringLiteral("LEFT(CAST(%1 AS VARCHAR(32)),19)").arg(field);
        const QString as = QStringLiteral(" AS ") + QLatin1String(column.name);
        switch (column.kind) {
        case Kind::Integer:
        case Kind::Text:
        case Kind::Decimal:
            list << field;
            break;
        case Kind::WebId:
            list << QStringLiteral("COALESCE(%1,0)").arg(field) + as;
            break;
        case Kind::TrimmedText:
            list << QStringLiteral("COALESCE(%1, '')").arg(field) + as;
            break;
        case Kind::Stamp:
            list << stamp + as;
            break;
        case Kind::StampOrEmpty:
            list << QStringLiteral("COALESCE(%1,'')").arg(stamp) + as;
            break;
        }
    }
    return list.join(QStringLiteral(", "));
}

// The day's orders in ascending local id, each row ended by its row version (the
// transaction that last wrote it), which is not sent.
QString orderSelection()
{
    const RowKind &orders = order();
    return QStringLiteral("SELECT %1, %2.RDB$RECORD_VERSION AS RV_PEDVEN FROM %3 %2 WHERE %4 ORDER BY 1 ASC;")
        .arg(selectList(orders), QLatin1String(orders.alias), QLatin1String(orders.table), kChangedOnTheDay);
}

// The children of one kind of every selected order, in one selection: the same rows as the
// selection of each order's children, ordered by order and then as each order's own list,
// so that they are merged into the orders as these are read. The order's id ends the row
// (it is not sent).
QString childSelection(const RowKind &children)
{
    const RowKind &orders = order();
    const QLatin1String alias(children.alias);
    const QLatin1String orderId(orders.columns.front().name);
    return QStringLiteral("SELECT %1, %2.%3 FROM %4 %2 JOIN %5 %6 ON %6.%3 = %2.%3 WHERE %7 ORDER BY %2.%3 ASC, 1 ASC;")
        .arg(selectList(children), alias, orderId, QLatin1String(children.table), QLatin1String(orders.table),
             QLatin1String(orders.alias), kChangedOnTheDay);
}

// How messages name the current row of `rows`: "pedido 17", "item 13", "cancelamento".
QString rowName(const RowKind &rows, const QSqlQuery &query)
{
    QString name = QLatin1String(rows.rowName);
    if (rows.namedById) {
        const QVariant id = query.value(0);
        name += QLatin1Char(' ') + (id.isNull() ? QStringLiteral("?") : id.toString());
    }
    return name;
}

// One kind of child rows of the day's orders, read along with the orders: each order takes
// the rows of its id, which come in the order's place because both are ordered by order id.
class ChildRows
{
public:
    ChildRows(Tdm &dm, const RowKind &kind)
        : m_rows(dm)
        , m_kind(kind)
        , m_orderIdColumn(int(kind.columns.size()))
    {
    }

    // Reads the kind's rows of the day's orders.
    Result<void> read(const QDate &day)
    {
        static const QHash<const RowKind *, QString> selections = [] {
            QHash<const RowKind *, QString> texts;
            for (const RowKind &rows : children())
                texts.insert(&rows, childSelection(rows));
            return texts;
        }();
        if (Result<void> done = m_rows.read(selections.value(&m_kind), {{QStringLiteral("DTA"), day}}); !done)
            return done;
        m_onRow = !m_rows.isEmpty();
        return {};
    }

    // Adds the rows of `orderId` to its order object under the kind's member, when there are any.
    Result<void> addTo(ordered_json &orderObject, qint64 orderId)
    {
        QSqlQuery &q = m_rows.query();
        ordered_json rows = ordered_json::array();
        const QString ofOrder = QStringLiteral(" do pedido ") + QString::number(orderId);
        while (m_onRow && q.value(m_orderIdColumn).toLongLong() == orderId) {
            Result<ordered_json> row = OrderRowReader(q, m_kind.columns, rowName(m_kind, q) + ofOrder).object();
            if (!row)
                return row.failure();
            rows.push_back(std::move(*row));
            m_onRow = m_rows.next();
        }
        if (!rows.empty())
            orderObject[m_kind.member] = std::move(rows);
        return {};
    }

    void close() { m_rows.close(); }

private:
    SqlPair m_rows;
    const RowKind &m_kind;
    int m_orderIdColumn;
    bool m_onRow = false;
};

} // namespace

namespace {

// The day's orders with their children, read on `q` and `children` inside the caller's
// transaction.
Result<ordered_json> readOrders(Tdm &dm, SqlPair &q, std::list<ChildRows> &children, const QDate &day,
                                OrderVersions *versions)
{
    ordered_json orders = ordered_json::array();
    const RowKind &kind = order();
    static const QString selection = orderSelection();
    if (Result<void> done = q.read(selection, {{QStringLiteral("DTA"), day}}); !done)
        return done.failure();
    for (const RowKind &childKind : OrderColumns::children()) {
        children.emplace_back(dm, childKind);
        if (Result<void> done = children.back().read(day); !done)
            return done.failure();
    }
    const int versionColumn = int(kind.columns.size());
    for (bool row = !q.isEmpty(); row; row = q.next()) {
        const OrderRowReader reader(q.query(), kind.columns, rowName(kind, q.query()));
        Result<ordered_json> object = reader.object();
        if (!object)
            return object.failure();
        const Result<qint64> orderId = reader.integer(0); // the order's local id, its key
        if (!orderId)
            return orderId.failure();
        if (versions)
            versions->insert(*orderId, q.query().value(versionColumn).toLongLong());
        for (ChildRows &rows : children)
            if (Result<void> added = rows.addTo(*object, *orderId); !added)
                return added.failure();
        orders.push_back(std::move(*object));
    }
    return orders;
}

} // namespace

Result<ordered_json> changedOrders(Tdm &dm, const QDate &day, OrderVersions *versions)
{
    if (Result<void> connected = dm.connect(); !connected)
        return connected.failure();
    // Every selection of the step reads in one transaction, so that the orders and their
    // children are seen as of one moment (and the driver does not start and commit one
    // transaction per statement, each start a synchronous write of the header page).
    QSqlDatabase db = dm.connection();
    const bool grouped = db.transaction();
    SqlPair q(dm);
    std::list<ChildRows> children;
    const auto closeAll = [&] {
        q.close();
        for (ChildRows &rows : children)
            rows.close();
    };
    Result<ordered_json> orders = readOrders(dm, q, children, day, versions);
    closeAll();
    if (grouped) {
        if (orders)
            db.commit();
        else
            db.rollback();
    }
    return orders;
}
