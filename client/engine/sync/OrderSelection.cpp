#include "engine/sync/OrderSelection.h"

#include "engine/db/Tdm.h"
#include "engine/sync/OrderRowReader.h"

#include <QSqlDatabase>

using nlohmann::ordered_json;

namespace {

const QString kOrders = QStringLiteral(
    "SELECT PV.ID_PEDVEN_L, COALESCE(PV.ID_PEDVEN_WPK,0) AS ID_PEDVEN_WPK, PV.ID_UNIDADE_DATABASE, PV.ID_PEDVEN_LPK, "
    "PV.TP_FRETE, LEFT(CAST(PV.DTHR_PEDVEN AS VARCHAR(32)),19) AS DTHR_PEDVEN, "
    "COALESCE(LEFT(CAST(PV.DT_FINALIZACAO AS VARCHAR(32)),19),'') AS DT_FINALIZACAO, PV.ID_CLIFOR, "
    "COALESCE(PV.DS_FORMA_PAGTO_PREV, '') AS DS_FORMA_PAGTO_PREV, PV.OP_TROCO, PV.VL_TROCO_PARA, PV.OP_STATUS, "
    "PV.OP_STATUS_ATEND, COALESCE(PV.DS_OBSERVACOES, '') AS DS_OBSERVACOES, "
    "LEFT(CAST(PV.DT_ADD AS VARCHAR(32)),19) AS DT_ADD, PV.RDB$RECORD_VERSION AS RV_PEDVEN FROM PEDVEN PV "
    "WHERE ((OP_STATUS_ATEND>1) AND (PV.OP_CHANGED_L = 1) AND (CAST(PV.DT_UPDATE AS DATE) = :DTA)) ORDER BY 1 ASC;");

// The children of every selected order, in one selection per kind of row: the same rows as
// the selection of each order's children, ordered by order and then as each order's own
// list, so that they are merged into the orders as these are read. The order's id ends the
// row (it is not sent).
const QString kOrderCondition =
    QStringLiteral("((PV.OP_STATUS_ATEND>1) AND (PV.OP_CHANGED_L = 1) AND (CAST(PV.DT_UPDATE AS DATE) = :DTA))");

const QString kItems =
    QStringLiteral(
        "SELECT PP.ID_PEDVEN_PRODSERV_L, PP.ID_PEDVEN_PRODSERV_LPK, "
        "COALESCE(PP.ID_PEDVEN_PRODSERV_WPK,0) AS ID_PEDVEN_PRODSERV_WPK, PP.ID_PRODSERV, PP.QT_VENDA, PP.VL_UNITARIO, "
        "PP.VL_TOTAL, PP.VL_DESCONTO, PP.VL_TOTAL_FINAL, PP.ID_PEDVEN_L FROM PEDVEN_PRODSERV PP "
        "JOIN PEDVEN PV ON PV.ID_PEDVEN_L = PP.ID_PEDVEN_L WHERE %1 ORDER BY PP.ID_PEDVEN_L ASC, 1 ASC;")
        .arg(kOrderCondition);

const QString kReceipts =
    QStringLiteral("SELECT PR.ID_PEDVEN_RECEBTO_L, PR.ID_PEDVEN_RECEBTO_LPK, "
                   "COALESCE(PR.ID_PEDVEN_RECEBTO_WPK,0) AS ID_PEDVEN_RECEBTO_WPK,    PR.TP_TRANSACAO, "
                   "PR.ID_FORMAPAGTO, PR.VL_PAGTO, "
                   "PR.ID_PEDVEN_L FROM PEDVEN_RECEBTO PR JOIN PEDVEN PV ON PV.ID_PEDVEN_L = PR.ID_PEDVEN_L WHERE %1 "
                   "ORDER BY PR.ID_PEDVEN_L ASC, 1 ASC;")
        .arg(kOrderCondition);

const QString kCancellations =
    QStringLiteral("SELECT COALESCE(LEFT(CAST(PC.DT_CANCELAMENTO AS VARCHAR(32)),19),'') AS DT_CANCELAMENTO, "
                   "PC.ID_USUARIO_UNIDADE, PC.DS_MOTIVO, PC.ID_PEDVEN_L FROM PEDVEN_CANCEL PC "
                   "JOIN PEDVEN PV ON PV.ID_PEDVEN_L = PC.ID_PEDVEN_L WHERE %1 ORDER BY PC.ID_PEDVEN_L ASC, 1 ASC;")
        .arg(kOrderCondition);

// The SELECT lists above, in their order (the order selection then ends with the row's
// version, the children's selections with their order's id; neither is sent).
const QStringList kOrderColumns = {
    QStringLiteral("ID_PEDVEN_L"),     QStringLiteral("ID_PEDVEN_WPK"),  QStringLiteral("ID_UNIDADE_DATABASE"),
    QStringLiteral("ID_PEDVEN_LPK"),   QStringLiteral("TP_FRETE"),       QStringLiteral("DTHR_PEDVEN"),
    QStringLiteral("DT_FINALIZACAO"),  QStringLiteral("ID_CLIFOR"),      QStringLiteral("DS_FORMA_PAGTO_PREV"),
    QStringLiteral("OP_TROCO"),        QStringLiteral("VL_TROCO_PARA"),  QStringLiteral("OP_STATUS"),
    QStringLiteral("OP_STATUS_ATEND"), QStringLiteral("DS_OBSERVACOES"), QStringLiteral("DT_ADD")};
const QStringList kItemColumns = {QStringLiteral("ID_PEDVEN_PRODSERV_L"),
                                  QStringLiteral("ID_PEDVEN_PRODSERV_LPK"),
                                  QStringLiteral("ID_PEDVEN_PRODSERV_WPK"),
                                  QStringLiteral("ID_PRODSERV"),
                                  QStringLiteral("QT_VENDA"),
                                  QStringLiteral("VL_UNITARIO"),
                                  QStringLiteral("VL_TOTAL"),
                                  QStringLiteral("VL_DESCONTO"),
                                  QStringLiteral("VL_TOTAL_FINAL")};
const QStringList kReceiptColumns = {QStringLiteral("ID_PEDVEN_RECEBTO_L"),   QStringLiteral("ID_PEDVEN_RECEBTO_LPK"),
                                     QStringLiteral("ID_PEDVEN_RECEBTO_WPK"), QStringLiteral("TP_TRANSACAO"),
                                     QStringLiteral("ID_FORMAPAGTO"),         QStringLiteral("VL_PAGTO")};
const QStringList kCancellationColumns = {QStringLiteral("DT_CANCELAMENTO"), QStringLiteral("ID_USUARIO_UNIDADE"),
                                          QStringLiteral("DS_MOTIVO")};

constexpr int kAmount = 2;
constexpr int kQuantity = 3;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

ordered_json orderObject(const OrderRowReader &row)
{
    ordered_json order;
    order["ID_PEDVEN_L"] = row.integer("ID_PEDVEN_L");
    order["ID_PEDVEN_WPK"] = row.integer("ID_PEDVEN_WPK");
    order["ID_UNIDADE_DATABASE"] = row.integer("ID_UNIDADE_DATABASE");
    order["ID_PEDVEN_LPK"] = row.integer("ID_PEDVEN_LPK");
    order["TP_FRETE"] = row.integer("TP_FRETE");
    order["DTHR_PEDVEN"] = utf8(row.text("DTHR_PEDVEN"));
    order["DT_FINALIZACAO"] = utf8(row.text("DT_FINALIZACAO"));
    order["ID_CLIFOR"] = row.integer("ID_CLIFOR");
    order["DS_FORMA_PAGTO_PREV"] = utf8(row.trimmedText("DS_FORMA_PAGTO_PREV"));
    order["OP_TROCO"] = row.integer("OP_TROCO");
    order["VL_TROCO_PARA"] = utf8(row.decimal("VL_TROCO_PARA", kAmount));
    order["OP_STATUS"] = row.integer("OP_STATUS");
    order["OP_STATUS_ATEND"] = row.integer("OP_STATUS_ATEND");
    order["DS_OBSERVACOES"] = utf8(row.trimmedText("DS_OBSERVACOES"));
    order["DT_ADD"] = utf8(row.text("DT_ADD"));
    return order;
}

ordered_json itemObject(const OrderRowReader &row)
{
    ordered_json item;
    item["ID_PEDVEN_PRODSERV_L"] = row.integer("ID_PEDVEN_PRODSERV_L");
    item["ID_PEDVEN_PRODSERV_LPK"] = row.integer("ID_PEDVEN_PRODSERV_LPK");
    item["ID_PEDVEN_PRODSERV_WPK"] = row.integer("ID_PEDVEN_PRODSERV_WPK");
    item["ID_PRODSERV"] = row.integer("ID_PRODSERV");
    item["QT_VENDA"] = utf8(row.decimal("QT_VENDA", kQuantity));
    item["VL_UNITARIO"] = utf8(row.decimal("VL_UNITARIO", kAmount));
    item["VL_TOTAL"] = utf8(row.decimal("VL_TOTAL", kAmount));
    item["VL_DESCONTO"] = utf8(row.decimal("VL_DESCONTO", kAmount));
    item["VL_TOTAL_FINAL"] = utf8(row.decimal("VL_TOTAL_FINAL", kAmount));
    return item;
}

ordered_json receiptObject(const OrderRowReader &row)
{
    ordered_json receipt;
    receipt["ID_PEDVEN_RECEBTO_L"] = row.integer("ID_PEDVEN_RECEBTO_L");
    receipt["ID_PEDVEN_RECEBTO_LPK"] = row.integer("ID_PEDVEN_RECEBTO_LPK");
    receipt["ID_PEDVEN_RECEBTO_WPK"] = row.integer("ID_PEDVEN_RECEBTO_WPK");
    receipt["TP_TRANSACAO"] = row.integer("TP_TRANSACAO");
    receipt["ID_FORMAPAGTO"] = row.integer("ID_FORMAPAGTO");
    receipt["VL_PAGTO"] = utf8(row.decimal("VL_PAGTO", kAmount));
    return receipt;
}

ordered_json cancellationObject(const OrderRowReader &row)
{
    ordered_json cancellation;
    cancellation["DT_CANCELAMENTO"] = utf8(row.text("DT_CANCELAMENTO"));
    cancellation["ID_USUARIO_UNIDADE"] = row.integer("ID_USUARIO_UNIDADE");
    cancellation["DS_MOTIVO"] = utf8(row.text("DS_MOTIVO"));
    return cancellation;
}

// One kind of child rows of the day's orders, read along with the orders: each order takes
// the rows of its id, which come in the order's place because both are ordered by order id.
class ChildRows
{
public:
    ChildRows(SqlPair &pair, const QString &sql, const QDate &day, const QStringList &columns, const char *member,
              QString rowName, const char *idColumn)
        : m_pair(pair)
        , m_columns(columns)
        , m_member(member)
        , m_rowName(std::move(rowName))
        , m_idColumn(idColumn)
        , m_orderIdColumn(int(columns.size()))
    {
        m_pair.setSQL(sql);
        m_pair.setParam(QStringLiteral("DTA"), day);
        m_pair.open();
        m_onRow = !m_pair.isEmpty();
    }

    // Adds the rows of `orderId` to its order object under the member, when there are any.
    template <typename MakeObject>
    void addTo(ordered_json &order, qint64 orderId, MakeObject makeObject)
    {
        QSqlQuery &q = m_pair.query();
        ordered_json rows = ordered_json::array();
        const QString ofOrder = QStringLiteral(" do pedido ") + QString::number(orderId);
        while (m_onRow && q.value(m_orderIdColumn).toLongLong() == orderId) {
            QString name = m_rowName;
            if (m_idColumn) {
                const QVariant id = q.value(int(m_columns.indexOf(QLatin1String(m_idColumn))));
                name += QLatin1Char(' ') + (id.isNull() ? QStringLiteral("?") : id.toString());
            }
            rows.push_back(makeObject(OrderRowReader(q, m_columns, name + ofOrder)));
            m_onRow = m_pair.next();
        }
        if (!rows.empty())
            order[m_member] = std::move(rows);
    }

private:
    SqlPair &m_pair;
    const QStringList &m_columns;
    const char *m_member;
    QString m_rowName;
    const char *m_idColumn;
    int m_orderIdColumn;
    bool m_onRow = false;
};

} // namespace

ordered_json changedOrders(Tdm &dm, const QDate &day, OrderVersions *versions)
{
    dm.connect();
    // Every selection of the step reads in one transaction, so that the orders and their
    // children are seen as of one moment (and the driver does not start and commit one
    // transaction per statement, each start a synchronous write of the header page).
    QSqlDatabase db = dm.Conn();
    const bool grouped = db.transaction();
    ordered_json orders = ordered_json::array();
    SqlPair q(dm);
    SqlPair itemRows(dm);
    SqlPair receiptRows(dm);
    SqlPair cancellationRows(dm);
    const auto closeAll = [&] {
        q.close();
        itemRows.close();
        receiptRows.close();
        cancellationRows.close();
    };
    try {
        q.setSQL(kOrders);
        q.setParam(QStringLiteral("DTA"), day);
        q.open();
        ChildRows items(itemRows, kItems, day, kItemColumns, "PRODSERVS", QStringLiteral("item"),
                        "ID_PEDVEN_PRODSERV_L");
        ChildRows receipts(receiptRows, kReceipts, day, kReceiptColumns, "RECEBTOS", QStringLiteral("recebimento"),
                           "ID_PEDVEN_RECEBTO_L");
        ChildRows cancellations(cancellationRows, kCancellations, day, kCancellationColumns, "CANCEL",
                                QStringLiteral("cancelamento"), nullptr);
        for (bool row = !q.isEmpty(); row; row = q.next()) {
            const QVariant id = q.query().value(0); // ID_PEDVEN_L, the key
            const OrderRowReader reader(q.query(), kOrderColumns,
                                        QStringLiteral("pedido ")
                                            + (id.isNull() ? QStringLiteral("?") : id.toString()));
            ordered_json order = orderObject(reader);
            const qint64 orderId = reader.integer("ID_PEDVEN_L");
            if (versions)
                versions->insert(orderId, q.query().value(kOrderColumns.size()).toLongLong());
            items.addTo(order, orderId, itemObject);
            receipts.addTo(order, orderId, receiptObject);
            cancellations.addTo(order, orderId, cancellationObject);
            orders.push_back(std::move(order));
        }
    } catch (...) {
        closeAll();
        if (grouped)
            db.rollback();
        throw;
    }
    closeAll();
    if (grouped)
        db.commit();
    return orders;
}
