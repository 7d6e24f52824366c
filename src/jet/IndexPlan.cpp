/*
 * Turns a table's real index into a plan that maps each of its columns, by column number, to a
 * position in the table's column list and records how that column is encoded. rowKey and
 * missingRequiredValue use the plan to read key values from a row. keyValue rejects rows too short
 * for a position. isNullKeyPart never treats a Boolean as NULL.
 */
#include "jet/IndexPlan.h"

#include "jet/Result.h"

namespace jet {

namespace {

const Value& keyValue(const IndexPlan& plan, const std::vector<Value>& values, size_t k)
{
    if (plan.positions[k] >= values.size())
        throw FormatError("the row has fewer values than the table has columns");
    return values[plan.positions[k]];
}

bool isNullKeyPart(const IndexPlan& plan, size_t k, const Value& v)
{
    // A NULL Boolean still counts as a value, so a key part over a Boolean column never makes a
    // key all-NULL.
    return isNull(v) && ColumnType(plan.keyColumns[k].typeCode) != ColumnType::Boolean;
}

} // namespace

IndexPlan planIndex(const TableDef& t, size_t real)
{
    IndexPlan plan{&t.realIndexes.at(real), {}, {}};
    for (const IndexColumn& ic : plan.index->columns) {
        size_t pos = 0;
        // Linear search by column number. pos ends as the matching entry's index, or as
        // columns.size() when no entry matches.
        while (pos < t.columns.size() && t.columns[pos].number != ic.columnNumber)
            ++pos;
        if (pos == t.columns.size())
            throw FormatError("names column number " + std::to_string(ic.columnNumber) + ", which does not exist");
        const Column& c = t.columns[pos];
        plan.positions.push_back(pos);
        plan.keyColumns.push_back({uint8_t(c.type), ic.ascending, c.sortOrder, c.sortVersion});
    }
    return plan;
}

RowKey rowKey(const IndexPlan& plan, const std::vector<Value>& values)
{
    std::vector<const Value*> parts;
    parts.reserve(plan.positions.size());
    bool allNull = true;
    for (size_t k = 0; k < plan.positions.size(); ++k) {
        const Value& v = keyValue(plan, values, k);
        // allNull stays true only while every part is NULL. An index with no columns gives true.
        allNull = allNull && isNullKeyPart(plan, k, v);
        parts.push_back(&v);
    }
    RowKey result;
    result.nullKey = allNull;
    // Returns with key empty and unencodable empty, so the row simply has no entry.
    if (allNull && (plan.index->flags & IndexIgnoreNulls))
        return result;
    // On failure, encodeIndexKey writes the reason into unencodable and leaves key empty.
    result.key = encodeIndexKey(plan.keyColumns, parts, result.unencodable);
    return result;
}

std::optional<size_t> missingRequiredValue(const IndexPlan& plan, const std::vector<Value>& values)
{
    if (!(plan.index->flags & IndexRequired))
        return std::nullopt;
    // Gives the first NULL part in key order. For example, positions {3, 1} with column 1 NULL
    // returns 1.
    for (size_t k = 0; k < plan.positions.size(); ++k)
        if (isNullKeyPart(plan, k, keyValue(plan, values, k)))
            return plan.positions[k];
    return std::nullopt;
}

} // namespace jet
