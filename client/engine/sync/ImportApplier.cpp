#include "engine/sync/ImportApplier.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "engine/db/SqlPair.h"
#include "engine/sync/ErrorText.h"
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
Failure repeatedParent()
{
    return Failure::of(Failure::Kind::BadValue, QStringLiteral("um registro principal repetido no lote"));
}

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

QString ImportApplier::valueErrorText(const Binding &binding, const Where &where, const QString &cause)
{
    QString message = where.text() + QStringLiteral(", posição %1").arg(binding.position);
    if (binding.source == Source::Parent)
        message += QStringLiteral(" da linha principal");
    message += QStringLiteral(" (%1): ").arg(QLatin1String(binding.column)) + cause;
    return message;
}

Result<int> rowSize(const ordered_json &row)
{
    if (!row.is_array() && !row.is_object())
        return Failure::of(Failure::Kind::BadValue, QStringLiteral("a linha não é uma lista de valores"));
    return int(row.size());
}

Result<const ordered_json *> rowElement(const ordered_json &row, int position)
{
    const Result<int> size = rowSize(row);
    if (!size)
        return size.failure();
    if (position >= *size)
        return Failure::of(Failure::Kind::BadValue,
                           QStringLiteral("a linha tem %1 elementos, falta a posição %2").arg(*size).arg(position));
    if (row.is_array())
        return &row[size_t(position)];
    return &std::next(row.begin(), position).value();
}

namespace {

// The integer at `position` of a row.
Result<int> intAt(const ordered_json &row, int position)
{
    const Result<const ordered_json *> element = rowElement(row, position);
    if (!element)
        return element.failure();
    return Conv::toInt(**element);
}

// The children object of a row: only a row of exactly the size with children ends with it.
Result<const ordered_json *> childrenOf(const Entity &entity, const ordered_json &row)
{
    if (entity.children.empty() || entity.sizeWithChildren <= 0)
        return nullptr;
    const Result<int> size = rowSize(row);
    if (!size)
        return size.failure();
    if (*size != entity.sizeWithChildren)
        return nullptr;
    const Result<const ordered_json *> last = rowElement(row, entity.sizeWithChildren - 1);
    if (!last)
        return last.failure();
    return (*last)->is_object() ? *last : nullptr;
}

} // namespace

Result<QHash<int, QString>> userPasswords(const ImportApplier::Members &replyObject)
{
    QHash<int, QString> passwords;
    const auto usersText = JsonParts::memberValue(replyObject, "USERS");
    if (!usersText)
        return passwords;
    ordered_json users;
    try {
        users = ordered_json::parse(*usersText);
    } catch (const nlohmann::json::exception &error) {
        return Failure::of(Failure::Kind::NotJson, textOfError(error), QString::fromUtf8(error.what()));
    }
    if (!users.is_array())
        return passwords;
    for (const Entity &entity : all()) {
        if (std::string_view(entity.key) != "USERS")
            continue;
        for (const Binding &binding : entity.rows.bindings) {
            if (binding.conversion != Conversion::Verifier)
                continue;
            for (size_t i = 0; i < users.size(); ++i) {
                // A password that cannot be read is reported when its row is applied, after
                // the rows before it.
                const Result<const ordered_json *> element = rowElement(users[i], binding.position);
                if (!element)
                    continue;
                if (const Result<QString> password = Conv::textOf(**element))
                    passwords.insert(int(i), *password);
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
    m_transaction.setBeforeCommit([this] { return givePendingVerifiers(); });
}

ImportApplier::~ImportApplier()
{
    m_transaction.setOnCommit({});
    m_transaction.setBeforeCommit({});
}

Result<void> ImportApplier::runStatement(QSqlQuery &statement, const Where &where)
{
    if (Result<void> ran = m_transaction.exec(statement); !ran)
        return ran.failure().within(where.text());
    return {};
}

Result<void> ImportApplier::pruneChildren(const Child &child, const QList<int> &kept, int parentId, const Where &where)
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
        const Result<QSqlQuery *> statement =
            m_transaction.prepared(ImportStatements::deleteChildren(child, ofParent, excluded));
        if (!statement)
            return statement.failure();
        bind(**statement, parentParam, parentId);
        bindList(**statement, kept, 0, kept.size());
        return runStatement(**statement, where);
    }

    // Too many kept children for one list: the parent's children are read, and those the
    // web did not send are deleted by id, which removes the same rows.
    const Result<QSqlQuery *> existing = m_transaction.prepared(ImportStatements::childIds(child, ofParent));
    if (!existing)
        return existing.failure();
    bind(**existing, parentParam, parentId);
    if (Result<void> read = runStatement(**existing, where); !read)
        return read;
    const QSet<int> keep(kept.cbegin(), kept.cend());
    QList<int> stale;
    while ((*existing)->next())
        if (const int id = (*existing)->value(0).toInt(); !keep.contains(id))
            stale.append(id);
    (*existing)->finish();
    for (qsizetype first = 0; first < stale.size(); first += kMaxListValues) {
        const qsizetype count = qMin(kMaxListValues, stale.size() - first);
        const Result<QSqlQuery *> statement = m_transaction.prepared(
            ImportStatements::deleteChildren(child, ofParent, QStringLiteral("IN (%1)").arg(list(0, count))));
        if (!statement)
            return statement.failure();
        bind(**statement, parentParam, parentId);
        bindList(**statement, stale.mid(first, count), 0, count);
        if (Result<void> deleted = runStatement(**statement, where); !deleted)
            return deleted;
    }
    return {};
}

Result<void> ImportApplier::apply(const Members &replyObject)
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
            return Failure::of(Failure::Kind::WrongShape,
                               QStringLiteral("%1: não é uma lista de linhas").arg(QLatin1String(entity->key)));
        const size_t perBatch = batchable(*entity) ? kParentsPerBatch : 1;
        for (size_t first = 0; first < rows->size(); first += perBatch) {
            const size_t count = std::min(perBatch, rows->size() - first);
            if (Result<void> done = applyRows(*entity, *rows, first, count); !done)
                return done;
            applied += qsizetype(count);
            if (m_onRow)
                m_onRow(applied, total);
            // Between two batches: a safe point.
            if (Result<void> goOn = RunStop::atSafePoint(m_stop); !goOn)
                return goOn;
        }
    }
    return {};
}

Result<void> ImportApplier::applyRows(const Entity &entity, const std::vector<std::string_view> &rows, size_t first,
                                      size_t count)
{
    std::vector<ordered_json> parsed;
    parsed.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        try {
            parsed.push_back(ordered_json::parse(rows[first + i]));
        } catch (const nlohmann::json::exception &error) {
            return Failure::of(Failure::Kind::NotJson, textOfError(error), QString::fromUtf8(error.what()));
        }
    }
    if (count > 1) {
        // The batch runs inside a savepoint: when any of its statements fails, or a value
        // does not convert, it is undone whole and its rows go again one by one, so that
        // the rows before the faulty one are kept and the failure names it as before.
        static const char *const kSavepoint = "SAVEPOINT IMPORT_BATCH;";
        static const char *const kUndo = "ROLLBACK TO SAVEPOINT IMPORT_BATCH;";
        if (Result<void> saved = m_transaction.run(kSavepoint); !saved)
            return saved;
        const size_t pendingBefore = m_pendingVerifiers.size();
        if (applyBatch(entity, parsed, int(first))) {
            m_uncommitted.*entity.counter += int(count);
            return m_transaction.commitIfDue();
        }
        if (const Result<void> undone = undoTo(kUndo); !undone) {
            Failure refused = undone.failure();
            refused.reason = QStringLiteral("%1, linhas %2 a %3: %4")
                                 .arg(QLatin1String(entity.key))
                                 .arg(first + 1)
                                 .arg(first + count)
                                 .arg(refused.reason);
            return refused;
        }
        m_pendingVerifiers.erase(m_pendingVerifiers.begin() + qsizetype(pendingBefore), m_pendingVerifiers.end());
    }
    for (size_t i = 0; i < count; ++i)
        if (Result<void> done = applyRow(entity, parsed[i], int(first + i)); !done)
            return done;
    return {};
}

Result<void> ImportApplier::undoTo(const char *rollbackToSavepoint)
{
    const Result<void> undone = m_transaction.run(rollbackToSavepoint);
    if (!undone) {
        // Part of a row would stay in the transaction (a full disk may refuse even the
        // undo): everything since the last commit goes back instead.
        m_transaction.rollBack();
    }
    return undone;
}

Result<void> ImportApplier::runBlocks(const Upsert &table, const std::vector<QVariant> &values, int rows)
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
                return Failure::of(Failure::Kind::Database,
                                   QStringLiteral("o banco de dados recusou o comando em lote"));
            limit->second = std::max(1, count / 2);
            continue;
        }
        const qsizetype offset = qsizetype(first) * perRow;
        for (qsizetype i = 0; i < qsizetype(count) * perRow; ++i)
            block->bindValue(int(i), bound[size_t(offset + i)]);
        if (Result<void> ran = m_transaction.exec(*block, count); !ran)
            return ran;
        first += count;
    }
    return {};
}

Result<void> ImportApplier::pruneParents(const Child &child, const std::vector<int> &parents,
                                         const std::vector<QList<int>> &kept, int firstIndex, const char *entityKey)
{
    constexpr qsizetype kMaxListValues = 1500;
    QList<int> allKept;
    for (const QList<int> &ids : kept)
        allKept += ids;
    if (parents.size() == 1 || allKept.size() > kMaxListValues) {
        // Lists too long for one statement: each parent on its own, as a row alone does.
        for (size_t p = 0; p < parents.size(); ++p)
            if (Result<void> pruned =
                    pruneChildren(child, kept[p], parents[p], Where{entityKey, firstIndex + int(p) + 1});
                !pruned)
                return pruned;
        return {};
    }
    // Child ids are keys and were just written with their parent, so the children of these
    // parents whose id is none of the ids received are those that one prune per parent removes.
    const qsizetype parentCount = ImportBatch::listSize(qsizetype(parents.size()));
    const qsizetype keptCount = allKept.isEmpty() ? 0 : ImportBatch::listSize(allKept.size());
    const Result<QSqlQuery *> statement =
        m_transaction.prepared(ImportBatch::pruneOfParents(child, parentCount, keptCount));
    if (!statement)
        return statement.failure();
    int position = 0;
    for (qsizetype i = 0; i < parentCount; ++i)
        (*statement)->bindValue(position++, parents[size_t(std::min<qsizetype>(i, qsizetype(parents.size()) - 1))]);
    for (qsizetype i = 0; i < keptCount; ++i)
        (*statement)->bindValue(position++, allKept[std::min(i, allKept.size() - 1)]);
    return m_transaction.exec(**statement, int(parents.size()));
}

Result<void> ImportApplier::applyBatch(const Entity &entity, const std::vector<ordered_json> &rows, int firstIndex)
{
    const int count = int(rows.size());
    std::vector<QVariant> values;
    values.reserve(rows.size() * entity.rows.bindings.size());
    for (int r = 0; r < count; ++r) {
        const Where where{entity.key, firstIndex + r + 1};
        for (const Binding &binding : entity.rows.bindings) {
            const Result<QVariant> read = value(binding, rows[size_t(r)], nullptr, where, nullptr);
            if (!read)
                return read.failure();
            values.push_back(*read);
        }
    }
    if (Result<void> written = runBlocks(entity.rows, values, count); !written)
        return written;
    if (entity.children.empty())
        return {};

    std::vector<const ordered_json *> childrenObjects(rows.size());
    for (int r = 0; r < count; ++r) {
        const Result<const ordered_json *> children = childrenOf(entity, rows[size_t(r)]);
        if (!children)
            return children.failure();
        childrenObjects[size_t(r)] = *children;
    }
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
                return Failure::of(Failure::Kind::WrongShape, QStringLiteral("a lista de filhos não é uma lista"));
            Where at{entity.key, firstIndex + r + 1, child.key};
            for (const ordered_json &childRow : *found) {
                ++at.childRow;
                const size_t id = childValues.size(); // the child's id comes first
                for (const Binding &binding : child.rows.bindings) {
                    const Result<QVariant> read = value(binding, childRow, &rows[size_t(r)], at, nullptr);
                    if (!read)
                        return read.failure();
                    childValues.push_back(*read);
                }
                kept[c][size_t(r)].append(childValues[id].toInt());
                ++childRows;
            }
        }
        if (childRows > 0)
            if (Result<void> written = runBlocks(child.rows, childValues, childRows); !written)
                return written;
    }
    for (size_t c = 0; c < entity.children.size(); ++c) {
        const Child &child = entity.children[c];
        std::vector<int> parents;
        QSet<int> seen;
        for (int r = 0; r < count; ++r) {
            const Result<int> parent = intAt(rows[size_t(r)], parentOf(child).position);
            if (!parent)
                return parent.failure();
            if (seen.contains(*parent))
                return repeatedParent();
            seen.insert(*parent);
            parents.push_back(*parent);
        }
        if (Result<void> pruned = pruneParents(child, parents, kept[c], firstIndex, entity.key); !pruned)
            return pruned;
    }
    return {};
}

Result<QVariant> ImportApplier::value(const Binding &binding, const ordered_json &row, const ordered_json *parent,
                                      const Where &where, bool *fileFetched)
{
    const ordered_json &source = binding.source == Source::Parent ? *parent : row;
    const Result<QVariant> read = converted(binding, source, row, where, fileFetched);
    if (read || read.failure().kind == Failure::Kind::Stopped)
        return read;
    Failure named = read.failure();
    named.reason = valueErrorText(binding, where, named.reason);
    return named;
}

Result<QVariant> ImportApplier::converted(const Binding &binding, const ordered_json &source, const ordered_json &row,
                                          const Where &where, bool *fileFetched)
{
    const Result<const ordered_json *> found = rowElement(source, binding.position);
    if (!found)
        return found.failure();
    const ordered_json &element = **found;
    switch (binding.source) {
    case Source::PermissionLink:
    case Source::PermissionId: {
        const Result<QString> text = Conv::textOf(element);
        if (!text)
            return text.failure();
        const Result<Conv::PermissionLink> link = Conv::parsePermissionLink(*text);
        if (!link)
            return link.failure();
        return QVariant(binding.source == Source::PermissionLink ? link->linkId : link->permissionId);
    }
    default:
        break;
    }
    switch (binding.conversion) {
    case Conversion::Int: {
        const Result<int> number = Conv::toInt(element);
        if (!number)
            return number.failure();
        return QVariant(*number);
    }
    case Conversion::Text:
        return Conv::toText(element);
    case Conversion::TextOrNull:
        return Conv::toTextOrNull(element);
    case Conversion::TrimmedOrNull:
        return Conv::toTrimmedOrNull(element);
    case Conversion::Timestamp:
        return Conv::toTimestamp(element);
    case Conversion::Date:
        return Conv::toDate(element);
    case Conversion::DateOrNull:
        return Conv::toDateOrNull(element);
    case Conversion::Time:
        return Conv::toTime(element);
    case Conversion::Decimal:
        return Conv::toDecimal(element);
    case Conversion::Verifier:
        // A password that cannot be read fails here.
        if (const Result<QString> password = Conv::textOf(element); !password)
            return password.failure();
        return verifierOf(binding, row, where);
    case Conversion::ParameterFile: {
        const Result<int> hasFile = intAt(row, ParameterHasFilePosition);
        if (!hasFile)
            return hasFile.failure();
        if (*hasFile != 1)
            return QVariant(QMetaType::fromType<QByteArray>());
        const Result<QString> name = Conv::textOf(element);
        if (!name)
            return name.failure();
        if (fileFetched)
            *fileFetched = true;
        const Result<QByteArray> bytes = m_files.fetch(*name);
        if (!bytes)
            return bytes.failure();
        return QVariant(*bytes);
    }
    }
    return QVariant();
}

Result<QVariant> ImportApplier::verifierOf(const Binding &binding, const ordered_json &row, const Where &where)
{
    const int index = where.row - 1;
    if (m_pendingVerifiers.empty()) {
        const std::optional<QString> made = m_verifiers ? m_verifiers->ready(index) : QString();
        if (made) {
            if (made->isEmpty())
                return Failure::of(Failure::Kind::Other, QString::fromUtf8(kNoVerifier));
            return QVariant(*made);
        }
    }
    const Result<int> userId = intAt(row, UserIdPosition);
    if (!userId)
        return userId.failure();
    m_pendingVerifiers.push_back({where.entity, index, &binding, *userId});
    return QVariant(QMetaType::fromType<QString>());
}

Result<void> ImportApplier::givePendingVerifiers()
{
    // A commit is due: the users waiting for their verifiers get them now, this thread
    // making those nobody has begun, so that the transaction never grows past its group
    // while the hashes are made.
    for (const PendingVerifier &pending : m_pendingVerifiers) {
        const Where where{pending.entity, pending.row + 1};
        bool stopped = false;
        const QString verifier = m_verifiers->take(pending.row, [this, &stopped] {
            stopped = m_stop && m_stop->requested();
            return !stopped;
        });
        if (stopped)
            return RunStop::stopped();
        if (verifier.isEmpty()) {
            return Failure::of(Failure::Kind::Other,
                               valueErrorText(*pending.binding, where, QString::fromUtf8(kNoVerifier)));
        }
        const Result<QSqlQuery *> give = m_transaction.prepared(UserVerifierSql);
        if (!give)
            return give.failure();
        bind(**give, QLatin1String("DSPASS"), verifier);
        bind(**give, QLatin1String("IDUU"), pending.userId);
        if (Result<void> given = m_transaction.exec(**give, 0); !given)
            return given.failure().within(where.text());
    }
    m_pendingVerifiers.clear();
    return {};
}

Result<void> ImportApplier::bindAll(QSqlQuery &query, const std::vector<Binding> &bindings, const ordered_json &row,
                                    const ordered_json *parent, const Where &where, bool *fileFetched)
{
    for (const Binding &binding : bindings) {
        const Result<QVariant> read = value(binding, row, parent, where, fileFetched);
        if (!read)
            return read.failure();
        bind(query, QLatin1String(binding.param), *read);
    }
    return {};
}

Result<void> ImportApplier::applyRow(const Entity &entity, const ordered_json &row, int index)
{
    const Where where{entity.key, index + 1};

    // A row and its children (or its user link) are stored together or not at all: a row
    // that fails is undone to its savepoint, so the rows before it can still be committed.
    static const char *const kRowSavepoint = "SAVEPOINT IMPORT_ROW;";
    static const char *const kRowUndo = "ROLLBACK TO SAVEPOINT IMPORT_ROW;";
    const bool manyStatements = entity.userLink || !entity.children.empty();
    if (manyStatements)
        if (Result<void> saved = m_transaction.run(kRowSavepoint); !saved)
            return saved;

    // A row that fails leaves no user of it waiting for a verifier.
    bool fileFetched = false;
    const size_t pendingBefore = m_pendingVerifiers.size();
    if (Result<void> stored = storeRow(entity, row, where, &fileFetched); !stored) {
        m_pendingVerifiers.erase(m_pendingVerifiers.begin() + qsizetype(pendingBefore), m_pendingVerifiers.end());
        if (manyStatements)
            static_cast<void>(undoTo(kRowUndo)); // the row's own failure is the one reported
        return stored;
    }

    // Counted when its group of rows is committed: a commit that fails counts nothing.
    ++(m_uncommitted.*entity.counter);
    if (fileFetched) {
        // The local copy lives only until its row is committed.
        if (Result<void> committed = m_transaction.commit(); !committed)
            return committed;
        m_files.committed();
        return {};
    }
    return m_transaction.commitIfDue();
}

Result<void> ImportApplier::storeRow(const Entity &entity, const ordered_json &row, const Where &where,
                                     bool *fileFetched)
{
    const auto parentInt = [&](int position) -> Result<int> {
        const Result<int> id = intAt(row, position);
        if (!id)
            return Failure::of(id.failure().kind,
                               where.text() + QStringLiteral(", posição %1: ").arg(position) + id.failure().reason);
        return id;
    };

    const Result<QSqlQuery *> statement = m_transaction.prepared(entity.rows.sql.c_str());
    if (!statement)
        return statement.failure();
    if (Result<void> bound = bindAll(**statement, entity.rows.bindings, row, nullptr, where, fileFetched); !bound)
        return bound;
    if (Result<void> ran = runStatement(**statement, where); !ran)
        return ran;

    if (entity.userLink) {
        const UserLink &link = *entity.userLink;
        const Binding &collaborator = link.rows.bindings.front();
        const Binding &user = link.rows.bindings.back();
        const Result<int> userId = parentInt(user.position);
        if (!userId)
            return userId.failure();
        const Result<QSqlQuery *> linkStatement =
            m_transaction.prepared(*userId != 0 ? link.rows.sql.c_str() : link.deleteSql.c_str());
        if (!linkStatement)
            return linkStatement.failure();
        const Result<int> collaboratorId = parentInt(collaborator.position);
        if (!collaboratorId)
            return collaboratorId.failure();
        bind(**linkStatement, QLatin1String(collaborator.param), *collaboratorId);
        if (*userId != 0)
            bind(**linkStatement, QLatin1String(user.param), *userId);
        if (Result<void> ran = runStatement(**linkStatement, where); !ran)
            return ran;
    }

    if (entity.children.empty())
        return {};
    const Result<const ordered_json *> childrenObject = childrenOf(entity, row);
    if (!childrenObject)
        return childrenObject.failure();
    std::vector<QList<int>> exclusions(entity.children.size());
    for (size_t c = 0; c < entity.children.size(); ++c) {
        const Child &child = entity.children[c];
        if (!*childrenObject)
            break;
        const auto rows = (*childrenObject)->find(child.key);
        if (rows == (*childrenObject)->end())
            continue;
        if (!rows->is_array())
            return Failure::of(Failure::Kind::WrongShape,
                               where.text()
                                   + QStringLiteral(", %1: não é uma lista de linhas").arg(QLatin1String(child.key)));
        Where at = where;
        at.child = child.key;
        QList<int> &ids = exclusions[c];
        for (const ordered_json &childRow : *rows) {
            ++at.childRow;
            const Result<QSqlQuery *> childStatement = m_transaction.prepared(child.rows.sql.c_str());
            if (!childStatement)
                return childStatement.failure();
            if (Result<void> bound = bindAll(**childStatement, child.rows.bindings, childRow, &row, at); !bound)
                return bound;
            if (Result<void> ran = runStatement(**childStatement, at); !ran)
                return ran;
            // The child's id comes first.
            const Result<QVariant> id = value(child.rows.bindings.front(), childRow, &row, at, nullptr);
            if (!id)
                return id.failure();
            ids.append(id->toInt());
        }
    }
    for (size_t c = 0; c < entity.children.size(); ++c) {
        const Child &child = entity.children[c];
        const Result<int> parentId = parentInt(parentOf(child).position);
        if (!parentId)
            return parentId.failure();
        if (Result<void> pruned = pruneChildren(child, exclusions[c], *parentId, where); !pruned)
            return pruned;
    }
    return {};
}
