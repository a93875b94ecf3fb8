#include "engine/sync/ImportApplier.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "engine/db/SqlPair.h"
#include "engine/sync/ImportBatch.h"
#include "engine/sync/ImportStatements.h"
#include "engine/sync/ImportTransaction.h"
#include "engine/sync/RunStop.h"
#include "engine/sync/UserVerifiers.h"
#include "engine/users/UserVerifierWrite.h"
#include "web/JsonParts.h"

#include <QSet>
#include <QSqlQuery>

using nlohmann::ordered_json;
using namespace ImportEntities;
namespace Conv = ImportConversions;

namespace {

// Every value the import writes is bound here, by the parameter's name.
void bind(QSqlQuery &query, QLatin1String name, const QVariant &value)
{
    query.bindValue(QLatin1Char(':') + name, SqlPair::bindable(value));
}

void bind(QSqlQuery &query, const QString &name, const QVariant &value)
{
    query.bindValue(QLatin1Char(':') + name, SqlPair::bindable(value));
}

// Parents applied together; fewer when a batch's statements would be too large.
// A batch's prunes compare each child of its parents with the ids received for all of them,
// a cost that grows with the square of the batch: a few dozen parents keep it small.
constexpr size_t kParentsPerBatch = 64;

// Rows whose statements cannot go in a batch: a collaborator's user link is an upsert or a
// delete depending on the row, and a parameter file is fetched and dropped row by row.
bool batchable(const Entity &entity)
{
    if (entity.userLink)
        return false;
    for (const Binding &binding : entity.rows.bindings)
        if (binding.conversion == Conversion::ParameterFile)
            return false;
    return true;
}

// A batch that must go row by row: one parent twice in it, whose second list of children
// would otherwise not prune what the first one brought.
struct RepeatedParent
{
};

} // namespace

struct ImportApplier::Where
{
    const char *entity;
    int row;                     // 1-based, as a person counts
    const char *child = nullptr; // child array, when in one
    int childRow = 0;

    QString text() const
    {
        QString where = QStringLiteral("%1, linha %2").arg(QLatin1String(entity)).arg(row);
        if (child)
            where += QStringLiteral(", %1 linha %2").arg(QLatin1String(child)).arg(childRow);
        return where;
    }
};

namespace {

const char *const kNoVerifier = "não foi possível gerar o verificador da senha";

} // namespace

std::string ImportApplier::valueErrorText(const Binding &binding, const Where &where, const char *cause)
{
    QString message = where.text() + QStringLiteral(", posição %1").arg(binding.position);
    if (binding.source == Source::Parent)
        message += QStringLiteral(" da linha principal");
    message += QStringLiteral(" (%1): ").arg(QLatin1String(binding.column)) + QString::fromUtf8(cause);
    return message.toStdString();
}

int rowSize(const ordered_json &row)
{
    if (!row.is_array() && !row.is_object())
        throw Conv::ConversionError("a linha não é uma lista de valores");
    return int(row.size());
}

const ordered_json &rowElement(const ordered_json &row, int position)
{
    const int size = rowSize(row);
    if (position >= size)
        throw Conv::ConversionError(
            QStringLiteral("a linha tem %1 elementos, falta a posição %2").arg(size).arg(position).toStdString());
    if (row.is_array())
        return row[size_t(position)];
    return std::next(row.begin(), position).value();
}

namespace {

// The children object of a row: only a row of exactly the size with children ends with it.
const ordered_json *childrenOf(const Entity &entity, const ordered_json &row)
{
    if (entity.children.empty() || entity.sizeWithChildren <= 0 || rowSize(row) != entity.sizeWithChildren)
        return nullptr;
    const ordered_json &last = rowElement(row, entity.sizeWithChildren - 1);
    return last.is_object() ? &last : nullptr;
}

} // namespace

QHash<int, QString> userPasswords(const ImportApplier::Members &replyObject)
{
    QHash<int, QString> passwords;
    const auto usersText = JsonParts::memberValue(replyObject, "USERS");
    if (!usersText)
        return passwords;
    const ordered_json users = ordered_json::parse(*usersText);
    if (!users.is_array())
        return passwords;
    for (const Entity &entity : all()) {
        if (std::string_view(entity.key) != "USERS")
            continue;
        for (const Binding &binding : entity.rows.bindings) {
            if (binding.conversion != Conversion::Verifier)
                continue;
            for (size_t i = 0; i < users.size(); ++i) {
                try {
                    passwords.insert(int(i), Conv::textOf(rowElement(users[i], binding.position)));
                } catch (const Conv::ConversionError &) {
                    // The row reports it when it is applied, after the rows before it.
                }
            }
        }
    }
    return passwords;
}

ImportApplier::ImportApplier(ImportTransaction &transaction, SyncCounters &counters, ParameterFiles &files)
    : m_transaction(transaction)
    , m_counters(counters)
    , m_files(files)
{
    m_transaction.setOnCommit([this] {
        m_counters += m_uncommitted;
        m_uncommitted = {};
    });
    m_transaction.setBeforeCommit([this] { givePendingVerifiers(); });
}

ImportApplier::~ImportApplier()
{
    m_transaction.setOnCommit({});
    m_transaction.setBeforeCommit({});
}

void ImportApplier::runStatement(QSqlQuery &statement, const Where &where)
{
    try {
        m_transaction.exec(statement);
    } catch (const DbError &error) {
        throw ImportError((where.text() + QStringLiteral(": ") + QString::fromUtf8(error.what())).toStdString());
    }
}

void ImportApplier::pruneChildren(const Child &child, const QList<int> &kept, int parentId, const Where &where)
{
    // Firebird takes at most 1,500 values in one IN list.
    constexpr qsizetype kMaxListValues = 1500;
    const auto list = [](qsizetype first, qsizetype count) {
        QString text;
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0)
                text += QStringLiteral(", ");
            text += QStringLiteral(":X%1").arg(first + i);
        }
        return text;
    };
    const auto bindList = [](QSqlQuery &statement, const QList<int> &ids, qsizetype first, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            bind(statement, QStringLiteral("X%1").arg(first + i), ids[first + i]);
    };
    const QLatin1String parentParam(parentOf(child).param);
    const QString ofParent = ImportStatements::ofOneParent(child);

    if (kept.size() <= kMaxListValues) {
        // The received ids are bound as parameters of the exclusion list, so the text
        // depends only on their number and is prepared once per transaction. A present
        // but empty child array leaves the exclusion out, as an absent one does.
        const QString excluded = kept.isEmpty() ? QString() : QStringLiteral("NOT IN (%1)").arg(list(0, kept.size()));
        QSqlQuery &statement = m_transaction.prepared(ImportStatements::deleteChildren(child, ofParent, excluded));
        bind(statement, parentParam, parentId);
        bindList(statement, kept, 0, kept.size());
        runStatement(statement, where);
        return;
    }

    // Too many kept children for one list: the parent's children are read, and those the
    // web did not send are deleted by id, which removes the same rows.
    QSqlQuery &existing = m_transaction.prepared(ImportStatements::childIds(child, ofParent));
    bind(existing, parentParam, parentId);
    runStatement(existing, where);
    const QSet<int> keep(kept.cbegin(), kept.cend());
    QList<int> stale;
    while (existing.next())
        if (const int id = existing.value(0).toInt(); !keep.contains(id))
            stale.append(id);
    existing.finish();
    for (qsizetype first = 0; first < stale.size(); first += kMaxListValues) {
        const qsizetype count = qMin(kMaxListValues, stale.size() - first);
        QSqlQuery &statement = m_transaction.prepared(
            ImportStatements::deleteChildren(child, ofParent, QStringLiteral("IN (%1)").arg(list(0, count))));
        bind(statement, parentParam, parentId);
        bindList(statement, stale.mid(first, count), 0, count);
        runStatement(statement, where);
    }
}

void ImportApplier::apply(const Members &replyObject)
{
    // Every entity's rows are found first (as texts), so that the share applied is known.
    // A member that is no list fails when its turn comes, after the entities before it.
    std::vector<std::pair<const Entity *, std::optional<std::vector<std::string_view>>>> entities;
    qsizetype total = 0;
    for (const Entity &entity : all()) {
        const auto rowsText = JsonParts::memberValue(replyObject, entity.key);
        if (!rowsText)
            continue;
        auto rows = JsonParts::arrayElements(*rowsText);
        total += rows ? qsizetype(rows->size()) : 0;
        entities.emplace_back(&entity, std::move(rows));
    }
    qsizetype applied = 0;
    for (const auto &[entity, rows] : entities) {
        if (!rows)
            throw ImportError(
                QStringLiteral("%1: não é uma lista de linhas").arg(QLatin1String(entity->key)).toStdString());
        const size_t perBatch = batchable(*entity) ? kParentsPerBatch : 1;
        for (size_t first = 0; first < rows->size(); first += perBatch) {
            const size_t count = std::min(perBatch, rows->size() - first);
            applyRows(*entity, *rows, first, count);
            applied += qsizetype(count);
            if (m_onRow)
                m_onRow(applied, total);
        }
    }
}

void ImportApplier::applyRows(const Entity &entity, const std::vector<std::string_view> &rows, size_t first,
                              size_t count)
{
    std::vector<ordered_json> parsed;
    parsed.reserve(count);
    for (size_t i = 0; i < count; ++i)
        parsed.push_back(ordered_json::parse(rows[first + i]));
    if (count > 1) {
        // The batch runs inside a savepoint: when any of its statements fails, or a value
        // does not convert, it is undone whole and its rows go again one by one, so that
        // the rows before the faulty one are kept and the error names it as before.
        static const char *const kSavepoint = "SAVEPOINT IMPORT_BATCH;";
        static const char *const kUndo = "ROLLBACK TO SAVEPOINT IMPORT_BATCH;";
        m_transaction.exec(m_transaction.prepared(kSavepoint), 0);
        const size_t pendingBefore = m_pendingVerifiers.size();
        bool done = false;
        try {
            applyBatch(entity, parsed, int(first));
            done = true;
        } catch (const std::exception &) {
        } catch (const RepeatedParent &) {
        }
        if (done) {
            m_uncommitted.*entity.counter += int(count);
            m_transaction.commitIfDue();
            return;
        }
        if (const QString refused = undoTo(kUndo); !refused.isEmpty())
            throw ImportError(QStringLiteral("%1, linhas %2 a %3: %4")
                                  .arg(QLatin1String(entity.key))
                                  .arg(first + 1)
                                  .arg(first + count)
                                  .arg(refused)
                                  .toStdString());
        m_pendingVerifiers.erase(m_pendingVerifiers.begin() + qsizetype(pendingBefore), m_pendingVerifiers.end());
    }
    for (size_t i = 0; i < count; ++i)
        applyRow(entity, parsed[i], int(first + i));
}

QString ImportApplier::undoTo(const char *rollbackToSavepoint)
{
    try {
        m_transaction.exec(m_transaction.prepared(rollbackToSavepoint), 0);
        return {};
    } catch (const std::exception &error) {
        // Part of a row would stay in the transaction (a full disk may refuse even the
        // undo): everything since the last commit goes back instead.
        m_transaction.rollBack();
        return QString::fromUtf8(error.what());
    }
}

void ImportApplier::runBlocks(const Upsert &table, const std::vector<QVariant> &values, int rows)
{
    const std::vector<Binding> &bindings = table.bindings;
    const int perRow = int(bindings.size());
    auto limit = m_blockRows.find(&table);
    if (limit == m_blockRows.end())
        limit = m_blockRows.emplace(&table, ImportBatch::rowsPerBlock(table)).first;
    // Texts go as the values are, no longer than the batch's longest of each binding.
    std::vector<QVariant> bound(values.size());
    std::vector<int> lengths(bindings.size(), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        bound[i] = SqlPair::bindable(values[i]);
        const size_t b = i % size_t(perRow);
        if (ImportBatch::isText(bindings[b]) && bound[i].userType() == QMetaType::QString)
            lengths[b] = std::max(lengths[b], int(bound[i].toString().size()));
    }
    for (int &length : lengths)
        length = ImportBatch::textLength(length);
    for (int first = 0; first < rows;) {
        // Blocks of equal size share one prepared statement: full blocks, then what is left
        // in blocks of powers of two, so that any batch uses a few texts, each prepared once
        // per transaction. A block the database refuses (its parameters' message too large)
        // is halved for the rest of the import.
        int count = std::min(limit->second, rows - first);
        if (count < limit->second)
            count = int(std::bit_floor(unsigned(count)));
        QString key = QString::number(quintptr(&table)) + QLatin1Char(':') + QString::number(count);
        for (const int length : lengths)
            key += QLatin1Char(',') + QString::number(length);
        auto text = m_blockTexts.find(key);
        if (text == m_blockTexts.end())
            text = m_blockTexts.insert(key, ImportBatch::upsertBlock(table, count, lengths));
        QSqlQuery *block = m_transaction.preparedIfAccepted(*text);
        if (!block) {
            if (count == 1)
                throw ImportError("o banco de dados recusou o comando em lote");
            limit->second = std::max(1, count / 2);
            continue;
        }
        const qsizetype offset = qsizetype(first) * perRow;
        for (qsizetype i = 0; i < qsizetype(count) * perRow; ++i)
            block->bindValue(int(i), bound[size_t(offset + i)]);
        m_transaction.exec(*block, count);
        first += count;
    }
}

void ImportApplier::pruneParents(const Child &child, const std::vector<int> &parents,
                                 const std::vector<QList<int>> &kept, int firstIndex, const char *entityKey)
{
    constexpr qsizetype kMaxListValues = 1500;
    QList<int> allKept;
    for (const QList<int> &ids : kept)
        allKept += ids;
    if (parents.size() == 1 || allKept.size() > kMaxListValues) {
        // Lists too long for one statement: each parent on its own, as a row alone does.
        for (size_t p = 0; p < parents.size(); ++p)
            pruneChildren(child, kept[p], parents[p], Where{entityKey, firstIndex + int(p) + 1});
        return;
    }
    // Child ids are keys and were just written with their parent, so the children of these
    // parents whose id is none of the ids received are those that one prune per parent removes.
    const qsizetype parentCount = ImportBatch::listSize(qsizetype(parents.size()));
    const qsizetype keptCount = allKept.isEmpty() ? 0 : ImportBatch::listSize(allKept.size());
    QSqlQuery &statement = m_transaction.prepared(ImportBatch::pruneOfParents(child, parentCount, keptCount));
    int position = 0;
    for (qsizetype i = 0; i < parentCount; ++i)
        statement.bindValue(position++, parents[size_t(std::min<qsizetype>(i, qsizetype(parents.size()) - 1))]);
    for (qsizetype i = 0; i < keptCount; ++i)
        statement.bindValue(position++, allKept[std::min(i, allKept.size() - 1)]);
    m_transaction.exec(statement, int(parents.size()));
}

void ImportApplier::applyBatch(const Entity &entity, const std::vector<ordered_json> &rows, int firstIndex)
{
    const int count = int(rows.size());
    std::vector<QVariant> values;
    values.reserve(rows.size() * entity.rows.bindings.size());
    for (int r = 0; r < count; ++r) {
        const Where where{entity.key, firstIndex + r + 1};
        for (const Binding &binding : entity.rows.bindings)
            values.push_back(value(binding, rows[size_t(r)], nullptr, where, nullptr));
    }
    runBlocks(entity.rows, values, count);
    if (entity.children.empty())
        return;

    std::vector<const ordered_json *> childrenObjects(rows.size());
    for (int r = 0; r < count; ++r)
        childrenObjects[size_t(r)] = childrenOf(entity, rows[size_t(r)]);
    // kept[c][r]: the ids of child kind c received with row r.
    std::vector<std::vector<QList<int>>> kept(entity.children.size(), std::vector<QList<int>>(rows.size()));
    for (size_t c = 0; c < entity.children.size(); ++c) {
        const Child &child = entity.children[c];
        std::vector<QVariant> childValues;
        int childRows = 0;
        for (int r = 0; r < count; ++r) {
            const ordered_json *childrenObject = childrenObjects[size_t(r)];
            if (!childrenObject)
                continue;
            const auto found = childrenObject->find(child.key);
            if (found == childrenObject->end())
                continue;
            if (!found->is_array())
                throw ImportError("a lista de filhos não é uma lista");
            Where at{entity.key, firstIndex + r + 1, child.key};
            for (const ordered_json &childRow : *found) {
                ++at.childRow;
                const size_t id = childValues.size(); // the child's id comes first
                for (const Binding &binding : child.rows.bindings)
                    childValues.push_back(value(binding, childRow, &rows[size_t(r)], at, nullptr));
                kept[c][size_t(r)].append(childValues[id].toInt());
                ++childRows;
            }
        }
        if (childRows > 0)
            runBlocks(child.rows, childValues, childRows);
    }
    for (size_t c = 0; c < entity.children.size(); ++c) {
        const Child &child = entity.children[c];
        std::vector<int> parents;
        QSet<int> seen;
        for (int r = 0; r < count; ++r) {
            const int parent = Conv::toInt(rowElement(rows[size_t(r)], parentOf(child).position));
            if (seen.contains(parent))
                throw RepeatedParent{};
            seen.insert(parent);
            parents.push_back(parent);
        }
        pruneParents(child, parents, kept[c], firstIndex, entity.key);
    }
}

QVariant ImportApplier::value(const Binding &binding, const ordered_json &row, const ordered_json *parent,
                              const Where &where, bool *fileFetched)
{
    const ordered_json &source = binding.source == Source::Parent ? *parent : row;
    const ordered_json *element = nullptr;
    try {
        element = &rowElement(source, binding.position);
        switch (binding.source) {
        case Source::PermissionLink:
            return Conv::parsePermissionLink(Conv::textOf(*element)).linkId;
        case Source::PermissionId:
            return Conv::parsePermissionLink(Conv::textOf(*element)).permissionId;
        default:
            break;
        }
        switch (binding.conversion) {
        case Conversion::Int:
            return Conv::toInt(*element);
        case Conversion::Text:
            return Conv::toText(*element);
        case Conversion::TextOrNull:
            return Conv::toTextOrNull(*element);
        case Conversion::TrimmedOrNull:
            return Conv::toTrimmedOrNull(*element);
        case Conversion::Timestamp:
            return Conv::toTimestamp(*element);
        case Conversion::Date:
            return Conv::toDate(*element);
        case Conversion::DateOrNull:
            return Conv::toDateOrNull(*element);
        case Conversion::Time:
            return Conv::toTime(*element);
        case Conversion::Decimal:
            return Conv::toDecimal(*element);
        case Conversion::Verifier:
            Conv::textOf(*element); // a password that cannot be read fails here
            return verifierOf(binding, row, where);
        case Conversion::ParameterFile: {
            const int hasFile = Conv::toInt(rowElement(row, ParameterHasFilePosition));
            if (hasFile != 1)
                return QVariant(QMetaType::fromType<QByteArray>());
            const QString name = Conv::textOf(*element);
            if (fileFetched)
                *fileFetched = true;
            return m_files.fetch(name);
        }
        }
    } catch (const Conv::ConversionError &error) {
        throw ImportError(valueErrorText(binding, where, error.what()));
    }
    return {};
}

QVariant ImportApplier::verifierOf(const Binding &binding, const ordered_json &row, const Where &where)
{
    const int index = where.row - 1;
    if (m_pendingVerifiers.empty()) {
        const std::optional<QString> made = m_verifiers ? m_verifiers->ready(index) : QString();
        if (made) {
            if (made->isEmpty())
                throw Conv::ConversionError(kNoVerifier);
            return *made;
        }
    }
    m_pendingVerifiers.push_back({where.entity, index, &binding, Conv::toInt(rowElement(row, UserIdPosition))});
    return QVariant(QMetaType::fromType<QString>());
}

void ImportApplier::givePendingVerifiers()
{
    // A commit is due: the users waiting for their verifiers get them now, this thread
    // making those nobody has begun, so that the transaction never grows past its group
    // while the hashes are made.
    for (const PendingVerifier &pending : m_pendingVerifiers) {
        const Where where{pending.entity, pending.row + 1};
        const QString verifier = m_verifiers->take(pending.row, [this] { RunStop::check(m_stop); });
        if (verifier.isEmpty())
            throw ImportError(valueErrorText(*pending.binding, where, kNoVerifier));
        QSqlQuery &give = m_transaction.prepared(UserVerifierSql);
        bind(give, QLatin1String("DSPASS"), verifier);
        bind(give, QLatin1String("IDUU"), pending.userId);
        try {
            m_transaction.exec(give, 0);
        } catch (const DbError &error) {
            throw ImportError((where.text() + QStringLiteral(": ") + QString::fromUtf8(error.what())).toStdString());
        }
    }
    m_pendingVerifiers.clear();
}

void ImportApplier::bindAll(QSqlQuery &query, const std::vector<Binding> &bindings, const ordered_json &row,
                            const ordered_json *parent, const Where &where, bool *fileFetched)
{
    for (const Binding &binding : bindings)
        bind(query, QLatin1String(binding.param), value(binding, row, parent, where, fileFetched));
}

void ImportApplier::applyRow(const Entity &entity, const ordered_json &row, int index)
{
    Where where{entity.key, index + 1};
    const auto run = [this](QSqlQuery &query, const Where &at) { runStatement(query, at); };
    const auto parentInt = [&](int position) {
        try {
            return Conv::toInt(rowElement(row, position));
        } catch (const Conv::ConversionError &error) {
            throw ImportError(
                (where.text() + QStringLiteral(", posição %1: ").arg(position) + QString::fromUtf8(error.what()))
                    .toStdString());
        }
    };

    // A row and its children (or its user link) are stored together or not at all: a row
    // that fails is undone to its savepoint, so the rows before it can still be committed.
    static const char *const kRowSavepoint = "SAVEPOINT IMPORT_ROW;";
    static const char *const kRowUndo = "ROLLBACK TO SAVEPOINT IMPORT_ROW;";
    const bool manyStatements = entity.userLink || !entity.children.empty();
    if (manyStatements)
        m_transaction.exec(m_transaction.prepared(kRowSavepoint), 0);

    // A row that fails leaves no user of it waiting for a verifier.
    bool fileFetched = false;
    const size_t pendingBefore = m_pendingVerifiers.size();
    try {
        QSqlQuery &statement = m_transaction.prepared(entity.rows.sql.c_str());
        bindAll(statement, entity.rows.bindings, row, nullptr, where, &fileFetched);
        run(statement, where);

        if (entity.userLink) {
            const UserLink &link = *entity.userLink;
            const Binding &collaborator = link.rows.bindings.front();
            const Binding &user = link.rows.bindings.back();
            const int userId = parentInt(user.position);
            QSqlQuery &linkStatement =
                m_transaction.prepared(userId != 0 ? link.rows.sql.c_str() : link.deleteSql.c_str());
            bind(linkStatement, QLatin1String(collaborator.param), parentInt(collaborator.position));
            if (userId != 0)
                bind(linkStatement, QLatin1String(user.param), userId);
            run(linkStatement, where);
        }

        if (!entity.children.empty()) {
            const ordered_json *childrenObject = childrenOf(entity, row);
            std::vector<QList<int>> exclusions(entity.children.size());
            for (size_t c = 0; c < entity.children.size(); ++c) {
                const Child &child = entity.children[c];
                if (!childrenObject)
                    break;
                const auto rows = childrenObject->find(child.key);
                if (rows == childrenObject->end())
                    continue;
                if (!rows->is_array())
                    throw ImportError(
                        (where.text() + QStringLiteral(", %1: não é uma lista de linhas").arg(QLatin1String(child.key)))
                            .toStdString());
                Where at = where;
                at.child = child.key;
                QList<int> &ids = exclusions[c];
                for (const ordered_json &childRow : *rows) {
                    ++at.childRow;
                    QSqlQuery &childStatement = m_transaction.prepared(child.rows.sql.c_str());
                    bindAll(childStatement, child.rows.bindings, childRow, &row, at);
                    run(childStatement, at);
                    // The child's id comes first.
                    ids.append(value(child.rows.bindings.front(), childRow, &row, at, nullptr).toInt());
                }
            }
            for (size_t c = 0; c < entity.children.size(); ++c) {
                const Child &child = entity.children[c];
                pruneChildren(child, exclusions[c], parentInt(parentOf(child).position), where);
            }
        }
    } catch (...) {
        m_pendingVerifiers.erase(m_pendingVerifiers.begin() + qsizetype(pendingBefore), m_pendingVerifiers.end());
        if (manyStatements)
            undoTo(kRowUndo); // the row's own error is the one reported
        throw;
    }

    // Counted when its group of rows is committed: a commit that fails counts nothing.
    ++(m_uncommitted.*entity.counter);
    if (fileFetched) {
        // The local copy lives only until its row is committed.
        m_transaction.commit();
        m_files.committed();
    } else {
        m_transaction.commitIfDue();
    }
}
