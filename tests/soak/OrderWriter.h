#pragma once

#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// The order-entry software of the station, as the soak plays it: a separate `isql-fb`
// process per transaction, attached through the station's engine folder, inserting orders
// with items, receipts and cancellations and changing them (amounts, status, observations
// with accents and padding, item quantities, items added and removed). Every transaction
// marks the order it touches as changed, first, as the order-entry software does.
class OrderWriter
{
public:
    struct Figures
    {
        int ordersInserted = 0;
        int changes = 0;
        int itemsAdded = 0;
        int itemsRemoved = 0;
        int receiptsAdded = 0;
        int cancellations = 0;
        int transactionsRefused = 0; // update conflicts with the client; retried later
        QString lastRefusal;         // what isql said the last time
    };

    OrderWriter(QString databasePath, int unitDatabaseId, unsigned seed);
    ~OrderWriter();

    void start();
    void stop();
    Figures figures() const;

    // Changes the observations of one attended order the client has already sent,
    // without marking it: the order-entry fault the soak must catch. The local id, or 0.
    int changeWithoutMark();

    // One transaction through isql-fb; false when isql refused it.
    static bool runIsql(const QString &databasePath, const QString &sql, QString *output = nullptr);

private:
    struct Order
    {
        int id = 0;
        int statusAtend = 1;
        std::vector<int> items;
        std::vector<int> receipts;
        bool cancelled = false;
    };

    void loop();
    QString insertOrder(Order &order);
    QString changeOrder(Order &order, int *kind);
    QString itemInsert(int orderId, int itemId);
    QString receiptInsert(int orderId, int receiptId);
    QString observation();

    QString m_databasePath;
    int m_unitDatabaseId;
    std::mt19937 m_random;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    Figures m_figures;
    std::vector<Order> m_orders;
    int m_nextOrderId = 1;
    int m_nextItemId = 1;
    int m_nextReceiptId = 1;
    int m_texts = 0;
};
