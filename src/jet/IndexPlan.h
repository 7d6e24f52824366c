#pragma once
// How a row's entry in a real index is made: the one road of the writers (a file written
// whole, the row writer's index maintenance) and of the consistency check, so that all
// three agree about every row.
#include "jet/IndexTree.h"
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace jet {

// One real index with what its keys are made of.
struct IndexPlan {
    const RealIndex* index = nullptr;
    std::vector<size_t> positions; // of the key columns in TableDef::columns, in key order
    std::vector<KeyColumnSpec> keyColumns;
};

// Throws FormatError when the index names a column the table does not have.
IndexPlan planIndex(const TableDef& table, size_t realIndex);

// A row's key in one index. A Boolean is never NULL: a row keeps it in its null-mask bit,
// a missing one as false, and its key part always holds a value.
struct RowKey {
    std::optional<Bytes> key; // nothing: the index leaves the row out, or see unencodable
    bool nullKey = false;     // every key column NULL: such keys never clash in a unique index
    std::string unencodable;  // why the key cannot be made exactly, when it cannot
};

// From the row's values, one per TableDef::columns entry. Rows whose key columns are all
// NULL have no entry in an index that ignores NULLs.
RowKey rowKey(const IndexPlan& plan, const std::vector<Value>& values);

// The position (into TableDef::columns) of a key column a required index would hold NULL
// in; nothing when the row is fine for it.
std::optional<size_t> missingRequiredValue(const IndexPlan& plan, const std::vector<Value>& values);

} // namespace jet
