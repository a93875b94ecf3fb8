#pragma once

#include "engine/sync/ImportConversions.h"
#include "engine/sync/ImportEntities.h"
#include "engine/sync/SyncState.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class ImportTransaction;
class RunStop;
class UserVerifiers;
class QSqlQuery;

// An error while applying a reply, naming where it happened.
class ImportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The unit-parameter files of the rows that carry one.
class ParameterFiles
{
public:
    virtual ~ParameterFiles() = default;
    // The bytes of the named file, fetched for this row. Raises when there is no copy.
    virtual QByteArray fetch(const QString &fileName) = 0;
    // The row holding the fetched file is committed: its local copy can go.
    virtual void committed() = 0;
};

// Applies the entity arrays of one reply object, in the fixed order of ImportEntities,
// with the counters of the run. Raises ImportError (or DbError) at the first row that
// fails; the rows before it have run in the transaction and are kept by its commit.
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
    // The run's stop, seen every 100 ms while the import waits for a verifier.
    void setStop(const RunStop *stop) { m_stop = stop; }

    // The reply object's members as texts (JsonParts::objectMembers of a valid reply): each
    // entity's rows are parsed one at a time as they are applied.
    using Members = std::vector<std::pair<std::string, std::string_view>>;
    void apply(const Members &replyObject);

private:
    struct Where;
    // Applies rows [first, first + count) of an entity as a batch when it can (see
    // applyBatch), and otherwise, or when the batch fails, row by row: a failing row then
    // raises the error that names it, after the rows before it.
    void applyRows(const ImportEntities::Entity &entity, const std::vector<std::string_view> &rows, size_t first,
                   size_t count);
    // The rows' statements a batch at a time: the rows, each kind of child of all of them,
    // each prune for all of them. Raises whatever fails; the caller undoes the batch.
    void applyBatch(const ImportEntities::Entity &entity, const std::vector<nlohmann::ordered_json> &rows,
                    int firstIndex);
    // Runs an entity's or child's statement for `rows` rows whose values are `values`,
    // row after row, in as few blocks as the statement's size allows.
    void runBlocks(const ImportEntities::Upsert &table, const std::vector<QVariant> &values, int rows);
    // Deletes the children of kind `prune` of these parents that the web did not send.
    void pruneParents(const ImportEntities::Child &child, const std::vector<int> &parents,
                      const std::vector<QList<int>> &kept, int firstIndex, const char *entityKey);
    void applyRow(const ImportEntities::Entity &entity, const nlohmann::ordered_json &row, int index);
    // Rolls back to a savepoint; when the database refuses, rolls the whole transaction back
    // and returns why (empty when the savepoint was reached).
    QString undoTo(const char *rollbackToSavepoint);
    void bindAll(QSqlQuery &query, const std::vector<ImportEntities::Binding> &bindings,
                 const nlohmann::ordered_json &row, const nlohmann::ordered_json *parent, const Where &where,
                 bool *fileFetched = nullptr);
    QVariant value(const ImportEntities::Binding &binding, const nlohmann::ordered_json &row,
                   const nlohmann::ordered_json *parent, const Where &where, bool *fileFetched);

    // Deletes the parent's children of one kind that the web did not send (`kept`).
    void pruneChildren(const ImportEntities::Child &child, const QList<int> &kept, int parentId, const Where &where);
    // Runs a statement of the row at `where`; a database error names the row.
    void runStatement(QSqlQuery &statement, const Where &where);
    // The error of a value that cannot be converted: the row, the position and the column.
    static std::string valueErrorText(const ImportEntities::Binding &binding, const Where &where, const char *cause);
    // A user row's verifier, or NULL for now when it is not made yet (see setVerifiers).
    QVariant verifierOf(const ImportEntities::Binding &binding, const nlohmann::ordered_json &row, const Where &where);
    // Gives the users written without their verifier their verifiers, in row order.
    void givePendingVerifiers();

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
// element at a position. Anything else raises ImportConversions::ConversionError.
int rowSize(const nlohmann::ordered_json &row);
const nlohmann::ordered_json &rowElement(const nlohmann::ordered_json &row, int position);

// The passwords of the "USERS" rows, by row index, where they can be read.
QHash<int, QString> userPasswords(const ImportApplier::Members &replyObject);
