#include "jet/IndexTreeEdit.h"

#include "jet/UsageMapWriter.h"
#include "jet/WriteTransaction.h"

#include <algorithm>

namespace jet {

namespace {

// Where an index page keeps its level links (little-endian page numbers). Pages off the
// edited path only have these patched, so their entries stay exactly as they are.
constexpr size_t kPrevPageOffset = 12;
constexpr size_t kNextPageOffset = 16;

// Deeper than any tree a 2 GB file can hold; a loop in a damaged file ends here.
constexpr int kMaxDepth = 32;

int compare(const IndexEntry& a, const IndexEntry& b)
{
    return compareIndexEntries(a.key, a.row, b.key, b.row);
}

bool sortsBefore(const IndexEntry& a, const IndexEntry& b)
{
    return compare(a, b) < 0;
}

size_t usedBytes(const IndexPage& page)
{
    size_t used = 0;
    for (const IndexEntry& e : page.entries)
        used += indexEntrySize(e, page.leaf);
    return used;
}

// How many leading entries move to the new left page: about half the bytes, at least
// one entry on each side.
size_t splitPoint(const IndexPage& page)
{
    const size_t total = usedBytes(page);
    size_t count = 0, bytes = 0;
    while (count + 1 < page.entries.size() && 2 * bytes < total)
        bytes += indexEntrySize(page.entries[count++], page.leaf);
    return std::max<size_t>(count, 1);
}

IndexEntry pointingAt(const IndexEntry& last, uint32_t child)
{
    return IndexEntry{last.key, last.row, child};
}

} // namespace

IndexTreeEdit::IndexTreeEdit(WriteTransaction& tx, const RealIndex& index, uint32_t tdefPage, std::string name)
    : tx_(tx), index_(index), tdefPage_(tdefPage), name_(std::move(name))
{
}

void IndexTreeEdit::damaged(uint32_t page, const std::string& what) const
{
    throw FormatError("index " + name_ + " is damaged (page " + std::to_string(page) + ": " + what +
                      "); nothing was changed");
}

IndexTreeEdit::Level IndexTreeEdit::load(uint32_t number) const
{
    Level level;
    level.number = number;
    if (number == 0 || number >= tx_.pageCount() || !decodeIndexPage(tx_.readPage(number), level.page))
        damaged(number, "not an index page");
    if (level.page.tdefPage != tdefPage_)
        damaged(number, "belongs to another table");
    if (!level.page.leaf) {
        if (level.page.entries.empty())
            damaged(number, "a node without children");
        if (level.page.tailPage != 0)
            level.page.entries.push_back(pointingAt(lastUnder(level.page.tailPage, 0), level.page.tailPage));
        level.page.tailPage = 0;
    }
    return level;
}

IndexEntry IndexTreeEdit::lastUnder(uint32_t number, int depth) const
{
    IndexPage page;
    if (depth > kMaxDepth || number == 0 || number >= tx_.pageCount() || !decodeIndexPage(tx_.readPage(number), page))
        damaged(number, "not an index page");
    if (!page.leaf && page.tailPage != 0)
        return lastUnder(page.tailPage, depth + 1);
    if (page.entries.empty())
        damaged(number, "an empty page under a node");
    return pointingAt(page.entries.back(), 0);
}

// Walks from the root to the leaf where `target` belongs: through the first child whose
// last entry is not below it, else the last child. The pages of the last walk that still
// hold what is on file are taken as they are, so a run of entries in key order decodes the
// upper levels once, not once a leaf.
void IndexTreeEdit::descend(const IndexEntry& target)
{
    if (upToDate_ == 0) {
        path_.clear();
        path_.push_back(load(index_.rootPage));
        upToDate_ = 1;
    }
    size_t d = 0;
    for (; !path_[d].page.leaf; ++d) {
        if (d + 1 > size_t(kMaxDepth))
            damaged(path_[d].number, "the tree is too deep");
        Level& node = path_[d];
        const std::vector<IndexEntry>& children = node.page.entries;
        const auto child = std::lower_bound(children.begin(), children.end() - 1, target, sortsBefore);
        node.at = size_t(child - children.begin());
        if (d + 1 < upToDate_ && path_[d + 1].number == child->childPage)
            continue;
        const uint32_t next = child->childPage;
        path_.resize(d + 1);
        upToDate_ = d + 1;
        path_.push_back(load(next));
        upToDate_ = d + 2;
    }
    path_.resize(d + 1);
    upToDate_ = d + 1;
}

bool IndexTreeEdit::hasKey(const std::vector<uint8_t>& key)
{
    // The smallest entry with this key sorts first among them; the leaf it leads to
    // holds the first entry at or after it, if any.
    const IndexEntry first{key, RowPointer{0, 0}, 0};
    descend(first);
    const std::vector<IndexEntry>& entries = path_.back().page.entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const IndexEntry& e) { return compare(first, e) <= 0; });
    return it != entries.end() && it->key == key;
}

std::optional<IndexEntry> IndexTreeEdit::findRow(RowPointer row)
{
    uint32_t page = index_.rootPage;
    for (int depth = 0;; ++depth) {
        const Level level = load(page);
        if (level.page.leaf)
            break;
        if (depth > kMaxDepth)
            damaged(page, "the tree is too deep");
        page = level.page.entries.front().childPage;
    }
    // A damaged file could link leaves in a circle; no index has more pages than the file.
    for (uint32_t seen = 0; page != 0 && seen < tx_.pageCount(); ++seen) {
        const Level leaf = load(page);
        for (const IndexEntry& e : leaf.page.entries)
            if (e.row == row)
                return e;
        page = leaf.page.nextPage;
    }
    return std::nullopt;
}

void IndexTreeEdit::insert(const IndexEntry& entry)
{
    descend(entry);
    Level& leaf = path_.back();
    auto& entries = leaf.page.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), entry, sortsBefore);
    if (it != entries.end() && compare(entry, *it) == 0)
        damaged(leaf.number, "it already holds an entry for this row");
    entries.insert(it, IndexEntry{entry.key, entry.row, 0});
    leaf.changed = true;
    settle();
}

// Whether descend() would walk the current path for this entry.
bool IndexTreeEdit::onPath(const IndexEntry& entry) const
{
    for (size_t d = 0; d + 1 < path_.size(); ++d) {
        const Level& node = path_[d];
        const std::vector<IndexEntry>& children = node.page.entries;
        if (node.at > 0 && compare(entry, children[node.at - 1]) <= 0)
            return false;
        if (node.at + 1 < children.size() && compare(entry, children[node.at]) > 0)
            return false;
    }
    return true;
}

// Whether an entry next to position `at` of the leaf (on it, or across the leaf's edge
// on its neighbour) has this key.
bool IndexTreeEdit::keyNextTo(const Level& leaf, size_t at, const std::vector<uint8_t>& key) const
{
    const std::vector<IndexEntry>& entries = leaf.page.entries;
    if (at > 0) {
        if (entries[at - 1].key == key)
            return true;
    } else if (leaf.page.prevPage != 0) {
        const Level prev = load(leaf.page.prevPage);
        if (!prev.page.entries.empty() && prev.page.entries.back().key == key)
            return true;
    }
    if (at < entries.size())
        return entries[at].key == key;
    if (leaf.page.nextPage == 0)
        return false;
    const Level next = load(leaf.page.nextPage);
    return !next.page.entries.empty() && next.page.entries.front().key == key;
}

void IndexTreeEdit::insertAscending(std::vector<IndexEntry> entries, const std::function<void(size_t, bool)>& added)
{
    for (size_t i = 0; i < entries.size();) {
        descend(entries[i]);
        Level& leaf = path_.back();
        std::vector<IndexEntry>& list = leaf.page.entries;
        size_t used = usedBytes(leaf.page);
        auto from = list.begin();
        // Until the leaf is one entry past full (one split then makes room) or the next
        // entry belongs to another leaf.
        do {
            IndexEntry& entry = entries[i];
            auto it = std::lower_bound(from, list.end(), entry, sortsBefore);
            if (it != list.end() && compare(entry, *it) == 0)
                damaged(leaf.number, "it already holds an entry for this row");
            const size_t at = size_t(it - list.begin());
            added(i, keyNextTo(leaf, at, entry.key));
            used += indexEntrySize(entry, true);
            entry.childPage = 0;
            from = list.insert(it, std::move(entry)) + 1;
            leaf.changed = true;
        } while (++i < entries.size() && used <= kIndexEntryCapacity && onPath(entries[i]));
        settle();
    }
}

void IndexTreeEdit::clear()
{
    for (uint32_t page : pagesInMap(tx_, index_.usageMap)) {
        if (page == index_.rootPage)
            continue;
        IndexPage check; // only pages of this index go back
        if (!decodeIndexPage(tx_.readPage(page), check) || check.tdefPage != tdefPage_)
            damaged(page, "its usage map lists a page that is not one of its index pages");
        setPageInMap(tx_, index_.usageMap, page, false);
        tx_.releasePage(page);
    }
    Level root;
    root.number = index_.rootPage;
    root.page.tdefPage = tdefPage_;
    store(root);
    upToDate_ = 0;
}

void IndexTreeEdit::remove(const IndexEntry& entry)
{
    descend(entry);
    Level& leaf = path_.back();
    auto& entries = leaf.page.entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const IndexEntry& e) { return compare(entry, e) == 0; });
    if (it == entries.end())
        damaged(leaf.number, "the row's entry is missing");
    entries.erase(it);
    leaf.changed = true;
    settle();
}

// Carries a change at the bottom of the path up to the root: empty pages leave the tree,
// parents repeat their children's new last entries, full pages split.
void IndexTreeEdit::settle()
{
    for (size_t d = path_.size(); d-- > 0;) {
        Level& level = path_[d];
        if (!level.changed)
            break;
        if (d == 0) {
            if (level.page.entries.empty())
                level.page.leaf = true; // an index without entries is one empty leaf
            if (usedBytes(level.page) > kIndexEntryCapacity)
                nestRoot();
            else
                store(level);
            break;
        }
        Level& parent = path_[d - 1];
        auto slot = parent.page.entries.begin() + ptrdiff_t(parent.at);
        parent.changed = true;
        if (level.page.entries.empty()) {
            release(level);
            parent.page.entries.erase(slot);
            upToDate_ = std::min(upToDate_, d); // the parent's way down is gone
            continue;
        }
        const IndexEntry& last = level.page.entries.back();
        if (slot->key == last.key && slot->row == last.row)
            parent.changed = false;
        else
            *slot = pointingAt(last, level.number);
        if (usedBytes(level.page) > kIndexEntryCapacity) {
            splitOff(level, parent);
            parent.changed = true;
        } else {
            store(level);
        }
    }
}

void IndexTreeEdit::store(const Level& level)
{
    // A node's last child is its tail page, not an entry, when it has several.
    IndexPage header;
    header.leaf = level.page.leaf;
    header.tdefPage = level.page.tdefPage;
    header.prevPage = level.page.prevPage;
    header.nextPage = level.page.nextPage;
    std::span<const IndexEntry> entries = level.page.entries;
    if (!header.leaf && entries.size() > 1) {
        header.tailPage = entries.back().childPage;
        entries = entries.first(entries.size() - 1);
    }
    std::vector<uint8_t> bytes;
    if (!encodeIndexPage(header, entries, bytes))
        throw FormatError("index " + name_ + ": page " + std::to_string(level.number) + " overflows");
    tx_.writePage(level.number, std::move(bytes));
}

uint32_t IndexTreeEdit::allocate()
{
    const uint32_t page = tx_.allocatePage(std::vector<uint8_t>(tx_.pageSize(), 0));
    setPageInMap(tx_, index_.usageMap, page, true);
    return page;
}

void IndexTreeEdit::release(const Level& level)
{
    if (level.page.prevPage != 0)
        setLink(level.page.prevPage, kNextPageOffset, level.page.nextPage);
    if (level.page.nextPage != 0)
        setLink(level.page.nextPage, kPrevPageOffset, level.page.prevPage);
    setPageInMap(tx_, index_.usageMap, level.number, false);
    tx_.releasePage(level.number);
}

// Moves the first half of an over-full page to a new page just before it on its level.
void IndexTreeEdit::splitOff(Level& level, Level& parent)
{
    Level left;
    left.number = allocate();
    left.page.leaf = level.page.leaf;
    left.page.tdefPage = tdefPage_;
    left.page.prevPage = level.page.prevPage;
    left.page.nextPage = level.number;
    if (level.page.prevPage != 0)
        setLink(level.page.prevPage, kNextPageOffset, left.number);
    level.page.prevPage = left.number;

    auto& entries = level.page.entries;
    const auto cut = entries.begin() + ptrdiff_t(splitPoint(level.page));
    left.page.entries.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(cut));
    entries.erase(entries.begin(), cut);

    parent.page.entries.insert(parent.page.entries.begin() + ptrdiff_t(parent.at),
                               pointingAt(left.page.entries.back(), left.number));
    ++parent.at;
    store(left);
    store(level);
}

// The root stays where the table definition points: its entries move down to a new
// only child, which is then split.
void IndexTreeEdit::nestRoot()
{
    Level& root = path_.front();
    Level child;
    child.number = allocate();
    child.page = root.page;
    child.page.prevPage = 0;
    child.page.nextPage = 0;
    root.page.leaf = false;
    root.page.entries = {pointingAt(child.page.entries.back(), child.number)};
    root.at = 0;
    splitOff(child, root);
    store(root);
    upToDate_ = 1; // the levels below the root are one deeper now
}

void IndexTreeEdit::setLink(uint32_t page, size_t offset, uint32_t value)
{
    std::vector<uint8_t> bytes = tx_.readPage(page);
    if (!isIndexPageOf(bytes, tdefPage_))
        damaged(page, "a linked page is not an index page of the table");
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
    tx_.writePage(page, std::move(bytes));
}

} // namespace jet
