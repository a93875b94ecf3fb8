#pragma once

#include "engine/sync/ImportEntities.h"

#include <QString>

#include <functional>

// The statements of the import, made from the entity tables of ImportEntities: the upsert of
// one row, the removal of a collaborator's user link, and the deletion and selection of a
// parent's children by their parent's column. Built from the tables' names alone, never from
// another statement's text.
namespace ImportStatements {

// "UPDATE OR INSERT INTO T (C1, C2, …) VALUES (:A, :B, …) MATCHING (C1);", each value the
// parameter `parameter` gives for the binding's index (by default the binding's own name).
QString upsert(const ImportEntities::Upsert &rows);
QString upsert(const ImportEntities::Upsert &rows, const std::function<QString(int index)> &parameter);

// "DELETE FROM T WHERE KEY = :K;", the key and its parameter those of the first binding.
QString deleteByKey(const ImportEntities::Upsert &rows);

// The parent's condition of a child's rows for one parent bound by its parameter: "= :P".
QString ofOneParent(const ImportEntities::Child &child);

// "DELETE FROM T WHERE PARENT <parents>[ AND ID <ids>];": the children of a kind whose
// parent column meets `parents` ("= :IDCF", "IN (?, ?)") and, when `ids` is given, whose own
// id column meets it ("NOT IN (:X0, :X1)").
QString deleteChildren(const ImportEntities::Child &child, const QString &parents, const QString &ids = {});

// "SELECT ID FROM T WHERE PARENT <parents>;": the ids of those children.
QString childIds(const ImportEntities::Child &child, const QString &parents);

} // namespace ImportStatements
