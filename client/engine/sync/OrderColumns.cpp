/*
 * Builds the constant tables from which the export's selections, row reading and JSON members are
 * made. The functions in the unnamed namespace each return one table by value; the two public
 * accessors keep these in function-local statics, built at the first call and handed out by
 * reference. Column order matters, because the selection lists the columns in it and the row
 * reader finds them by position.
 */
#include "engine/sync/OrderColumns.h"

namespace OrderColumns {

namespace {

constexpr Kind Integer = Kind::Integer;
constexpr Kind WebId = Kind::WebId;
constexpr Kind Text = Kind::Text;
constexpr Kind TrimmedText = Kind::TrimmedText;
constexpr Kind Stamp = Kind::Stamp;
constexpr Kind StampOrEmpty = Kind::StampOrEmpty;
constexpr Kind Decimal = Kind::Decimal;

constexpr int kAmount = 2;
constexpr int kQuantity = 3;

RowKind orders()
{
    // The local id must stay first: messages name the order by it, the selection sorts by it, and
    // the children are joined and matched on it.
    return {"PEDVEN",
            "PV",
            nullptr,
            "pedido",
            true,
            {{"ID_PEDVEN_L", Integer},
             {"ID_PEDVEN_WPK", WebId},
             {"ID_UNIDADE_DATABASE", Integer},
             {"ID_PEDVEN_LPK", Integer},
             {"TP_FRETE", Integer},
             {"DTHR_PEDVEN", Stamp},
             {"DT_FINALIZACAO", StampOrEmpty},
             {"ID_CLIFOR", Integer},
             {"DS_FORMA_PAGTO_PREV", TrimmedText},
             {"OP_TROCO", Integer},
             {"VL_TROCO_PARA", Decimal, kAmount},
             {"OP_STATUS", Integer},
             {"OP_STATUS_ATEND", Integer},
             {"DS_OBSERVACOES", TrimmedText},
             {"DT_ADD", Stamp}}};
}

RowKind items()
{
    // The order's id is not listed: the child selection appends it after the last column.
    return {"PEDVEN_PRODSERV",
            "PP",
            "PRODSERVS",
            "item",
            true,
            {{"ID_PEDVEN_PRODSERV_L", Integer},
             {"ID_PEDVEN_PRODSERV_LPK", Integer},
             {"ID_PEDVEN_PRODSERV_WPK", WebId},
             {"ID_PRODSERV", Integer},
             {"QT_VENDA", Decimal, kQuantity},
             {"VL_UNITARIO", Decimal, kAmount},
             {"VL_TOTAL", Decimal, kAmount},
             {"VL_DESCONTO", Decimal, kAmount},
             {"VL_TOTAL_FINAL", Decimal, kAmount}}};
}

RowKind receipts()
{
    return {"PEDVEN_RECEBTO",
            "PR",
            "RECEBTOS",
            "recebimento",
            true,
            {{"ID_PEDVEN_RECEBTO_L", Integer},
             {"ID_PEDVEN_RECEBTO_LPK", Integer},
             {"ID_PEDVEN_RECEBTO_WPK", WebId},
             {"TP_TRANSACAO", Integer},
             {"ID_FORMAPAGTO", Integer},
             {"VL_PAGTO", Decimal, kAmount}}};
}

// Cancellations get no web id and are named without one.
RowKind cancellations()
{
    // With no id in first place, an order's cancellations sort by their date text, empty ones
    // first.
    return {"PEDVEN_CANCEL",
            "PC",
            "CANCEL",
            "cancelamento",
            false,
            {{"DT_CANCELAMENTO", StampOrEmpty}, // the order-entry software may leave it empty
             {"ID_USUARIO_UNIDADE", Integer},
             {"DS_MOTIVO", Text}}};
}

} // namespace

const RowKind &order()
{
    static const RowKind kind = orders();
    return kind;
}

const std::vector<RowKind> &children()
{
    // The child selections are looked up by the addresses of these elements, so every call must
    // return the same vector.
    static const std::vector<RowKind> kinds = {items(), receipts(), cancellations()};
    return kinds;
}

} // namespace OrderColumns
