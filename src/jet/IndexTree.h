#pragma once
// Whole index trees: laying one out from sorted entries (for a file written in one
// pass) and walking one for the consistency check. Tree shape (IndexPage.h has the page
// format): leaves hold the entries in order and are linked both ways across the level;
// a node page with k children lists the last entry of each of the first k-1 children
// (the entry of a child node is the last entry under it) and reaches the last child
// through its tail field; a node with one child lists it and has tail 0.
#include "jet/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace jet {

// One index column as the key encoder needs it.
struct KeyColumnSpec {
    uint8_t typeCode = 0; // column type code
    bool ascending = true;
    uint32_t sortLcid = 1033;
    uint8_t sortVersion = 0;
};

// The key of one row; empty optional and a message when it cannot be encoded exactly.
std::optional<Bytes> encodeIndexKey(std::span<const KeyColumnSpec> columns, std::span<const Value* const> values,
                                    std::string& error);

// Whether a column type has a key encoding here.
bool canIndexColumnType(uint8_t typeCode);

struct TreeEntry {
    Bytes key;
    uint32_t page = 0; // the row's data page
    uint8_t row = 0;   // and its slot
};

// Access's entry order: keys as unsigned bytes, then the row.
bool treeEntryLess(const TreeEntry& a, const TreeEntry& b);
bool sameTreeEntry(const TreeEntry& a, const TreeEntry& b);

struct BuiltPage {
    uint32_t number = 0;
    Bytes bytes;
};

// Lays out a tree over `sorted` (in treeEntryLess order), asking `allocate` for page
// numbers. Gives the root page number; an empty index is one empty leaf.
uint32_t buildIndexTree(const std::vector<TreeEntry>& sorted, uint32_t tdefPage,
                        const std::function<uint32_t()>& allocate, std::vector<BuiltPage>& pages);

// What a walk from the root found.
struct TreeWalk {
    std::vector<uint32_t> pages;    // every page reached
    std::vector<std::string> problems;
};

// Walks the tree at `root`, handing the leaf entries to onEntry left to right (one at a
// time: the entries are not kept). readPage gives a page's bytes or nothing past the end.
TreeWalk walkIndexTree(uint32_t root, uint32_t tdefPage,
                       const std::function<std::optional<Bytes>(uint32_t)>& readPage,
                       const std::function<void(const TreeEntry&)>& onEntry);

} // namespace jet
