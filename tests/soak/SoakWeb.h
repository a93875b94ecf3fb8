#pragma once

#include "websvc/LocalWebService.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The kinds of fault the soak's web service injects into an exchange.
enum class Fault {
    None,
    ClosedUnanswered, // the connection breaks off before any answer
    Html500,          // HTTP 500 with a web server's HTML page
    Json500,          // HTTP 500 with an error object
    DelayedPastLimit, // the answer comes after the client's stall limit
    DelayedNearLimit, // the answer comes just before or just after the limit
    StoredThenCut,    // the orders are stored, then the answer breaks off
    TruncatedBody,    // the answer is cut in the middle of its JSON
    Count
};

const char *faultName(Fault fault);

// An order as the unit web service keeps it: found by unit, unit database and local id,
// with the web ids it gave once and for all, and the last content it received.
struct WebOrder
{
    int webId = 0;
    nlohmann::json lastContent;
    int lastRun = 0;                  // the soak run whose request stored it last
    std::map<int, int> itemWebIds;    // local item id -> web id
    std::map<int, int> receiptWebIds; // local receipt id -> web id
};

// A row of the unit's master data that the import brings in (states and cities).
struct WebPlace
{
    int id = 0;
    int parent = 0; // a city's state; a state's sequence number
    std::string name;
};

// A correct unit web service, apart from the faults it is told to inject: it answers the
// day list, an import day (states and cities that change now and then) and the order
// export. Faults are chosen by its own seeded generator while they are switched on.
class SoakWeb
{
public:
    using OrderKey = std::tuple<int, int, int, int>; // unit, unit database, local id, local pk

    SoakWeb(unsigned seed, int unitId, std::string unitKey, int stallSeconds);

    // Starts the HTTPS service and writes its addresses into the station's INI file.
    bool start(const QString &iniPath, QString *error);
    void stop();

    void setFaultShare(double share) { m_faultShare = share; }
    // The soak run now under way; the service forgets the requests it recorded before.
    void setRun(int run);
    // Breaks the web id invariant on purpose: the next known order gets a second web id.
    void breakWebIdOnce() { m_breakWebId = true; }
    // Changes one state or city (or adds a city), as someone editing the unit on the web.
    void changeMasterData(std::mt19937 &random);

    // What the service holds, read after the soak.
    std::map<OrderKey, WebOrder> orders() const;
    std::map<int, std::vector<OrderKey>> ordersByWebId() const;
    std::vector<WebPlace> states() const;
    std::vector<WebPlace> cities() const;
    std::vector<std::string> protocolViolations() const;

    std::array<int, int(Fault::Count)> faultCounts() const;
    int repliesLostAfterStore() const { return m_lostAfterStore; }
    int ordersStored() const { return m_ordersStored; }

private:
    ScriptedReply answer(const ReceivedRequest &request);
    ScriptedReply dayList(const nlohmann::json &request);
    ScriptedReply importDay(const nlohmann::json &request);
    nlohmann::ordered_json storeOrders(const nlohmann::json &request);
    Fault chooseFault(bool export_);
    ScriptedReply faulted(Fault fault, const std::string &body, bool stored);

    LocalWebService m_service;
    mutable std::mutex m_mutex;
    std::mt19937 m_random;
    int m_unitId;
    std::string m_unitKey;
    int m_stallMs;
    std::atomic<double> m_faultShare{0.0};
    std::atomic<int> m_run{0};
    bool m_breakWebId = false;

    std::map<OrderKey, WebOrder> m_orders;
    std::map<int, std::vector<OrderKey>> m_byWebId;
    int m_nextOrderId = 500001;
    int m_nextItemId = 700001;
    int m_nextReceiptId = 900001;
    std::vector<WebPlace> m_states;
    std::vector<WebPlace> m_cities;
    std::string m_lastChange; // "yyyy-mm-dd hh:nn:ss" of the latest change of master data
    int m_changes = 0;
    std::vector<std::string> m_protocolViolations;
    std::array<int, int(Fault::Count)> m_faults{};
    int m_lostAfterStore = 0;
    int m_ordersStored = 0;
};
