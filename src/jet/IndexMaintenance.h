#pragma once
// Keeping a table's indexes in step with its rows: the one call the row writer makes.
//
// Contract (the row writer's side):
//  - It is called once per row change, inside the row's WriteTransaction, for every
//    table (with or without indexes): insert (oldRow null; rows added in a batch go
//    through PendingIndexEntries below instead), update (both set, same
//    location: an updated row keeps its home slot even when its bytes move), delete
//    (newRow null; delete-all calls it once per row).
//  - Locations are home slots, the row pointers index entries hold.
//  - Values are one per TableDef::columns entry, in that order, as the row holds them
//    after the change (autonumbers filled in); memo values are whole texts.
//  - For an insert, the row is already placed (its location is final); for an update or
//    delete, the row's old bytes may already be gone from the page.
//  - After the call, the row writer re-reads and rewrites the first TDEF page through the
//    same transaction (row count, autonumber), so changes made here to that page (the
//    unique-key counts) survive.
//
// Contract (the implementation's side):
//  - Every page change goes through tx (readPage/writePage/allocatePage; usage maps through
//    UsageMapWriter.h: an index's pages go into its own usage map, RealIndex::usageMap).
//  - An error result refuses the whole row change: the writer drops the transaction, so
//    nothing at all reaches the file. Return one when a key cannot be encoded exactly
//    (IndexKey's KeyError), when a unique or required index would be violated, or when
//    an index page is damaged. The message is shown to the caller as it stands.
//  - It may throw FormatError instead of returning an error; that is treated the same.
#include "jet/Result.h"
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <memory>
#include <vector>

namespace jet {

class WriteTransaction;

struct RowImage {
    RowPointer location;
    std::vector<Value> values;
};

Result<bool> updateIndexes(WriteTransaction& tx, const TableDef& table, const RowImage* oldRow,
                           const RowImage* newRow);

// Empties every index of the table (all its rows are going): each root becomes an empty
// leaf, the other pages go back to the file, the unique-key counts become 0.
void emptyIndexes(WriteTransaction& tx, const TableDef& table);

// A row refused by an index after later rows were taken: `row` is its number in the batch.
class IndexRefusal : public FormatError {
public:
    IndexRefusal(uint64_t row, const std::string& message) : FormatError(message), row(row) {}
    uint64_t row;
};

// The entries of rows added in one transaction, held back and put into the trees in key
// order, a leaf at a time, instead of one walk down every tree per row: at flush(), and
// whenever many are waiting. For inserts only; same contract as updateIndexes otherwise.
class PendingIndexEntries {
public:
    explicit PendingIndexEntries(const TableDef& table);
    ~PendingIndexEntries();
    PendingIndexEntries(const PendingIndexEntries&) = delete;
    PendingIndexEntries& operator=(const PendingIndexEntries&) = delete;

    // Checks the new row's keys (Required index columns, keys that can be encoded) and
    // keeps its entries; `rowNumber` names it should a later flush refuse it. Throws
    // FormatError for this row, IndexRefusal when waiting entries were flushed.
    void add(WriteTransaction& tx, const RowImage& row, uint64_t rowNumber);
    // Puts every waiting entry into its tree and moves the unique-key counts. A key
    // repeated in a unique index throws IndexRefusal naming the later row.
    void flush(WriteTransaction& tx);

private:
    struct Waiting;
    const TableDef& table_;
    std::unique_ptr<Waiting> waiting_;
};

} // namespace jet
