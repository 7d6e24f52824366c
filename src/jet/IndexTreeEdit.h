#pragma once
// Changing one index tree in place, one entry at a time, inside a write transaction.
//
// The tree keeps the shape IndexTree.h describes, the way Access grows it:
//  - an entry goes into the leaf where it belongs; a page that no longer fits is split by
//    moving its first half (by bytes) to a new page linked in just before it, and its
//    parent gains an entry for the new page (and may split in turn);
//  - the root page never moves: when it overflows, its contents move to a new page that
//    becomes its only child, and that child is split;
//  - a page left empty is unlinked from its level and its parent, taken out of the
//    index's usage map and marked free in the global map; an emptied root becomes an
//    empty leaf;
//  - a parent's entry for a child always repeats the last entry under that child.
// New pages (a free page of the file, else one appended) go into the index's own usage
// map. Pages whose entries do not change are left byte for byte as they were (prefix
// compression and all); changed pages are written without a shared prefix.
//
// A page that is not a readable index page of this table, or an entry missing where it
// should be, throws FormatError naming the index: the caller refuses the whole change.
#include "jet/IndexPage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jet {

class WriteTransaction;

class IndexTreeEdit {
public:
    IndexTreeEdit(WriteTransaction& tx, const RealIndex& index, uint32_t tdefPage, std::string name);

    // Whether some entry (for any row) has exactly this key.
    bool hasKey(const std::vector<uint8_t>& key);
    // Adds an entry; throws when the tree already holds it.
    void insert(const IndexEntry& entry);
    // Adds entries given in ascending order, each leaf taking all of its entries before
    // the way down is walked again. `added(i, keyWasThere)` is told, for each entry in
    // turn, whether an entry with its key was in the tree already (one added before it
    // included); it may throw to refuse the change.
    void insertAscending(std::vector<IndexEntry> entries, const std::function<void(size_t, bool)>& added);
    // Removes an entry; throws when the tree does not hold it.
    void remove(const IndexEntry& entry);
    // Removes every entry: the root becomes an empty leaf and every other page of the
    // index's usage map goes back to the file.
    void clear();
    // The entry pointing at a row, found by reading the leaves left to right: for rows
    // whose key cannot be computed here (an Access index over a type without a key form).
    std::optional<IndexEntry> findRow(RowPointer row);

private:
    // A page on the way from the root to a leaf. For a node, `page.entries` lists every
    // child, the tail one included (with the last entry under it), and `at` is the child
    // the way goes through.
    struct Level {
        uint32_t number = 0;
        IndexPage page;
        size_t at = 0;
        bool changed = false;
    };

    [[noreturn]] void damaged(uint32_t page, const std::string& what) const;
    Level load(uint32_t number) const;
    IndexEntry lastUnder(uint32_t number, int depth) const;
    void descend(const IndexEntry& target);
    bool onPath(const IndexEntry& entry) const;
    bool keyNextTo(const Level& leaf, size_t at, const std::vector<uint8_t>& key) const;
    void settle();
    void store(const Level& level);
    uint32_t allocate();
    void release(const Level& level);
    void splitOff(Level& level, Level& parent);
    void nestRoot();
    void setLink(uint32_t page, size_t offset, uint32_t value);

    WriteTransaction& tx_;
    const RealIndex& index_;
    uint32_t tdefPage_;
    std::string name_;
    // The way down of the last descend(); its first upToDate_ levels hold what their pages
    // hold on file (every change to them is stored as it is made), the rest must be read.
    std::vector<Level> path_;
    size_t upToDate_ = 0;
};

} // namespace jet
