#pragma once

#include "engine/sync/ImportConversions.h"
#include "engine/sync/ImportEntities.h"
#include "engine/sync/SyncState.h"
#include "failure/Result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class ImportTransaction;
class RunStop;
class UserVerifiers;
class QSqlQuery;

// The unit-parameter files of the rows that carry one.
class ParameterFiles
{
public:
    virtual ~ParameterFiles() = default;
    // The bytes of the named file, fetched for this row, or why there is no copy (of kind
    // Stopped when the run was asked to stop meanwhile).
    virtual Result<QByteArray> fetch(const QString &fileName) = 0;
    // The row holding the fetched file is committed: its local copy can go.
    virtual void committed() = 0;
};

// Applies the entity arrays of one reply object, in the fixed order of ImportEntities,
// with the counters of the run. Gives the failure of the first row that fails, naming where
// it happened (a stop, of kind Stopped, as it is); the rows before it have run in the
// transaction and are kept by its commit.
class ImportApplier
{
public:
    // `counters` grow as the transaction commits the rows: a row whose group of rows could
    // not be committed is not counted.
    ImportApplier(ImportTransaction &transaction, SyncCounters &counters, ParameterFiles &files);
    ~ImportApplier();
    ImportApplier(const ImportApplier &) = delete;
    ImportApplier &operator=(const ImportApplier &) = delete;

    // Hears each row applied: rows applied so far and the rows of the whole reply.
    void setOnRow(std::function<void(qsizetype applied, qsizetype total)> onRow) { m_onRow = std::move(onRow); }

    // The verifiers of the "USERS" rows' passwords, by row index, made while rows are
    // applied. A user whose verifier is not made yet when its row runs is written without
    // one, which verifies no password, and given it before the transaction commits: when a
    // commit is due, the verifiers still awaited are made then (this thread helping), so no
    // user is committed without its verifier and no transaction outgrows its group.
    void setVerifiers(UserVerifiers *verifiers) { m_verifiers = verifiers; }
    // The run's stop, seen between two batches of rows and every 100 ms while the import
    // waits for a verifier: the import then gives a failure of kind Stopped.
    void setStop(const RunStop *stop) { m_stop = stop; }

    // The reply object's members as texts (JsonParts::objectMembers of a valid reply): each
    // entity's rows are parsed one at a time as they are applied.
    using Members = std::vector<std::pair<std::string, std::string_view>>;
    Result<void> apply(const Members &replyObject);

private:
    struct Where;
    // Applies rows [first, first + count) of an entity as a batch when it can (see
    // applyBatch), and otherwise, or when the batch fails, row by row: a failing row then
    // gives the failure that names it, after the rows before it.
    Result<void> applyRows(const ImportEntities::Entity &entity, const std::vector<std::string_view> &rows,
                           size_t first, size_t count);
    // The rows' statements a batch at a time: the rows, each kind of child of all of them,
    // each prune for all of them. Gives whatever fails; the caller undoes the batch.
    Result<void> applyBatch(const ImportEntities::Entity &entity, const std::vector<nlohmann::ordered_json> &rows,
                            int firstIndex);
    // Runs an entity's or child's statement for `rows` rows whose values are `values`,
    // row after row, in as few blocks as the statement's size allows.
    Result<void> runBlocks(const ImportEntities::Upsert &table, const std::vector<QVariant> &values, int rows);
    // Deletes the children of kind `prune` of these parents that the web did not send.
    Result<void> pruneParents(const ImportEntities::Child &child, const std::vector<int> &parents,
                              const std::vector<QList<int>> &kept, int firstIndex, const char *entityKey);
    Result<void> applyRow(const ImportEntities::Entity &entity, const nlohmann::ordered_json &row, int index);
    // The statements of one row and its children (or its user link), inside its savepoint.
    Result<void> storeRow(const ImportEntities::Entity &entity, const nlohmann::ordered_json &row, const Where &where,
                          bool *fileFetched);
    // Rolls back to a savepoint; when the database refuses, rolls the whole transaction back
    // and gives why.
    Result<void> undoTo(const char *rollbackToSavepoint);
    Result<void> bindAll(QSqlQuery &query, const std::vector<ImportEntities::Binding> &bindings,
                         const nlohmann::ordered_json &row, const nlohmann::ordered_json *parent, const Where &where,
                         bool *fileFetched = nullptr);
    // A value that cannot be read names the row, the position and the column.
    Result<QVariant> value(const ImportEntities::Binding &binding, const nlohmann::ordered_json &row,
                           const nlohmann::ordered_json *parent, const Where &where, bool *fileFetched);

    // Deletes the parent's children of one kind that the web did not send (`kept`).
    Result<void> pruneChildren(const ImportEntities::Child &child, const QList<int> &kept, int parentId,
                               const Where &where);
    Result<QVariant> converted(const ImportEntities::Binding &binding, const nlohmann::ordered_json &source,
                               const nlohmann::ordered_json &row, const Where &where, bool *fileFetched);
    // Runs a statement of the row at `where`; a database failure names the row.
    Result<void> runStatement(QSqlQuery &statement, const Where &where);
    // The reason of a value that cannot be converted: the row, the position and the column.
    static QString valueErrorText(const ImportEntities::Binding &binding, const Where &where, const QString &cause);
    // A user row's verifier, or NULL for now when it is not made yet (see setVerifiers).
    Result<QVariant> verifierOf(const ImportEntities::Binding &binding, const nlohmann::ordered_json &row,
                                const Where &where);
    // Gives the users written without their verifier their verifiers, in row order.
    Result<void> givePendingVerifiers();

    ImportTransaction &m_transaction;
    SyncCounters &m_counters;
    SyncCounters m_uncommitted; // rows applied since the last commit
    ParameterFiles &m_files;
    UserVerifiers *m_verifiers = nullptr;
    const RunStop *m_stop = nullptr;
    // Users written without their verifier, in row order: once one waits, the rows after
    // it wait too, so that a user sent twice ends with the verifier of its later row.
    struct PendingVerifier
    {
        const char *entity;
        int row; // 0-based index in the entity's array
        const ImportEntities::Binding *binding;
        int userId;
    };
    std::vector<PendingVerifier> m_pendingVerifiers;
    std::function<void(qsizetype, qsizetype)> m_onRow;
    std::unordered_map<const ImportEntities::Upsert *, int> m_blockRows; // rows per block, by table
    QHash<QString, QString> m_blockTexts;                                // block texts, by table, rows and text lengths
};

// A positional row is a JSON array, or an object read in member order; its size and its
// element at a position. Anything else is a failure of kind BadValue.
Result<int> rowSize(const nlohmann::ordered_json &row);
Result<const nlohmann::ordered_json *> rowElement(const nlohmann::ordered_json &row, int position);

// The passwords of the "USERS" rows, by row index, where they can be read; a failure when
// the rows are not JSON.
Result<QHash<int, QString>> userPasswords(const ImportApplier::Members &replyObject);
