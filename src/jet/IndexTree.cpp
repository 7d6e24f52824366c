/*
 * Encodes multi-column index keys, lays out a whole tree bottom-up from sorted entries, and walks
 * an existing tree to check its shape. buildIndexTree runs writeLevel over the leaves, then feeds
 * each level's page numbers and last entries back into writeLevel until a single page remains,
 * which becomes the root. walkIndexTree has Walker visit the tree depth-first, passing leaf
 * entries on and collecting problems as strings instead of throwing. It then rereads every leaf it
 * met to check the leaf links.
 */
#include "jet/IndexTree.h"

#include "jet/IndexKey.h"
#include "jet/IndexPage.h"

#include <algorithm>
#include <set>

namespace jet {

namespace {

// Maps each Value alternative to a KeyValue. An empty value gives an empty KeyValue, small
// integers widen to int64_t, currency keeps its units, floats become double and dates keep their
// days. Any other alternative gives nullopt, which encodeIndexKey reports as an unsupported type.
std::optional<KeyValue> toKeyValue(const Value& v)
{
    return std::visit(
        [](const auto& x) -> std::optional<KeyValue> {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return KeyValue{};
            else if constexpr (std::is_same_v<T, bool>)
                return KeyValue{x};
            else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>)
                return KeyValue{int64_t(x)};
            else if constexpr (std::is_same_v<T, Currency>)
                return KeyValue{x.units};
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                return KeyValue{double(x)};
            else if constexpr (std::is_same_v<T, DateTime>)
                return KeyValue{x.days};
            else if constexpr (std::is_same_v<T, std::u16string>)
                return KeyValue{x};
            else
                return std::nullopt;
        },
        v);
}

IndexEntry toIndexEntry(const TreeEntry& e)
{
    // childPage starts at 0; writeLevel fills it in for node entries.
    return IndexEntry{e.key, RowPointer{e.page, e.row}, 0};
}

TreeEntry toTreeEntry(const IndexEntry& e)
{
    return TreeEntry{e.key, e.row.page, e.row.slot};
}

struct Level {
    std::vector<uint32_t> pages;
    std::vector<TreeEntry> lastEntries; // the last entry under each page
};

// Packs entries into pages of one level, left to right, as full as they go.
// `children` is empty for leaves; else entry i points at children[i].
Level writeLevel(const std::vector<TreeEntry>& entries, const std::vector<uint32_t>& children, uint32_t tdefPage,
                 const std::function<uint32_t()>& allocate, std::vector<BuiltPage>& out)
{
    const bool leaf = children.empty();
    std::vector<std::pair<size_t, size_t>> groups; // [first, last) entry ranges
    size_t first = 0, used = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t size = indexEntrySize(toIndexEntry(entries[i]), leaf);
        // A node page needs one more child than it lists (the tail), so it may close
        // on any entry; a leaf closes when the next entry does not fit.
        if (i > first && used + size > kIndexEntryCapacity) {
            groups.push_back({first, i});
            first = i;
            used = 0;
        }
        used += size;
    }
    groups.push_back({first, entries.size()});

    Level level;
    // Every page number is taken before any page is encoded, so each leaf can name a next page
    // that has not been written yet.
    for (size_t g = 0; g < groups.size(); ++g)
        level.pages.push_back(allocate());
    for (size_t g = 0; g < groups.size(); ++g) {
        IndexPage page;
        page.leaf = leaf;
        page.tdefPage = tdefPage;
        auto [from, to] = groups[g];
        if (leaf) {
            // The first leaf gets prev 0 and the last leaf gets next 0.
            page.prevPage = g > 0 ? level.pages[g - 1] : 0;
            page.nextPage = g + 1 < groups.size() ? level.pages[g + 1] : 0;
        }
        for (size_t i = from; i < to; ++i) {
            IndexEntry e = toIndexEntry(entries[i]);
            if (!leaf)
                e.childPage = children[i];
            page.entries.push_back(std::move(e));
        }
        // With several children, the last child moves into the tail field. A single child stays
        // listed with tail 0.
        if (!leaf && page.entries.size() > 1) {
            page.tailPage = page.entries.back().childPage;
            page.entries.pop_back();
        }
        // to == from happens only for an empty input, whose one group {0, 0} yields one empty leaf
        // and no last entry.
        if (to > from)
            level.lastEntries.push_back(entries[to - 1]);
        BuiltPage built{level.pages[g], {}};
        encodeIndexPage(page, built.bytes);
        out.push_back(std::move(built));
    }
    return level;
}

} // namespace

bool canIndexColumnType(uint8_t typeCode)
{
    // Memo values have a key form (for Access-made memo indexes) but a new index over
    // a memo column is not offered, as in Access.
    const ColumnType type = ColumnType(typeCode);
    return type != ColumnType::Memo && hasKeyEncoding(type);
}

std::optional<Bytes> encodeIndexKey(std::span<const KeyColumnSpec> columns, std::span<const Value* const> values,
                                    std::string& error)
{
    Bytes key;
    // values must hold at least one pointer per column, since values[i] is read for each column.
    for (size_t i = 0; i < columns.size(); ++i) {
        std::optional<KeyValue> value = toKeyValue(*values[i]);
        if (!value) {
            error = describeKeyError(KeyError::UnsupportedType);
            return std::nullopt;
        }
        KeyColumn column{ColumnType(columns[i].typeCode), columns[i].ascending,
                         SortOrder{columns[i].sortLcid, columns[i].sortVersion}};
        // On any failure, the partly built key is dropped and only the message is kept.
        KeyError e = appendKeyColumn(key, column, *value);
        if (e != KeyError::None) {
            error = describeKeyError(e);
            return std::nullopt;
        }
    }
    return key;
}

bool treeEntryLess(const TreeEntry& a, const TreeEntry& b)
{
    // Equal keys are ordered by their row pointers, so entries for duplicate keys still have a
    // strict order.
    return compareIndexEntries(a.key, RowPointer{a.page, a.row}, b.key, RowPointer{b.page, b.row}) < 0;
}

bool sameTreeEntry(const TreeEntry& a, const TreeEntry& b)
{
    return a.key == b.key && a.page == b.page && a.row == b.row;
}

uint32_t buildIndexTree(const std::vector<TreeEntry>& sorted, uint32_t tdefPage,
                        const std::function<uint32_t()>& allocate, std::vector<BuiltPage>& pages)
{
    Level level = writeLevel(sorted, {}, tdefPage, allocate, pages);
    // Each pass packs the previous level's pages under fewer or equal pages. For example, three
    // leaves give a node level of three entries; if those fit on one page, that page is the root.
    while (level.pages.size() > 1)
        level = writeLevel(level.lastEntries, level.pages, tdefPage, allocate, pages);
    // writeLevel always produces at least one page, so front() exists.
    return level.pages.front();
}

namespace {

struct Walker {
    uint32_t tdefPage;
    const std::function<std::optional<Bytes>(uint32_t)>& readPage;
    const std::function<void(const TreeEntry&)>& onEntry;
    TreeWalk result;
    std::set<uint32_t> seen;
    std::vector<uint32_t> leafOrder;
    std::optional<TreeEntry> previous; // the last leaf entry met
    size_t entries = 0;
    bool inOrder = true;

    void entry(TreeEntry e)
    {
        ++entries;
        // The strict-less test also flags two equal entries. Only the first disorder is reported.
        if (inOrder && previous && !treeEntryLess(*previous, e)) {
            // entries - 1 is the zero-based index of e in walk order.
            result.problems.push_back("index entries are out of order (entry " + std::to_string(entries - 1) + ")");
            inOrder = false;
        }
        onEntry(e);
        previous = std::move(e);
    }

    void problem(uint32_t page, const std::string& what)
    {
        result.problems.push_back("index page " + std::to_string(page) + ": " + what);
    }

    // Visits the subtree at `page`; gives the last entry under it, if any.
    std::optional<TreeEntry> visit(uint32_t page, int depth)
    {
        // The depth cap and the seen set both stop a cyclic walk. The page is reported and its
        // subtree is skipped.
        if (depth > 32 || !seen.insert(page).second) {
            problem(page, "reached twice (the tree has a cycle or shared pages)");
            return std::nullopt;
        }
        // The page is recorded before it is read, so unreadable pages still appear in pages.
        result.pages.push_back(page);
        std::optional<Bytes> bytes = readPage(page);
        IndexPage decoded;
        if (!bytes || !decodeIndexPage(*bytes, decoded)) {
            problem(page, "is not a readable index page");
            return std::nullopt;
        }
        // A wrong owner is reported, but the walk goes on through the page.
        if (decoded.tdefPage != tdefPage)
            problem(page, "belongs to table " + std::to_string(decoded.tdefPage));
        if (decoded.leaf) {
            leafOrder.push_back(page);
            for (const IndexEntry& e : decoded.entries)
                entry(toTreeEntry(e));
            if (decoded.entries.empty())
                return std::nullopt;
            // The leaf's last entry goes up so the parent can compare it with the entry it lists.
            return toTreeEntry(decoded.entries.back());
        }
        std::optional<TreeEntry> last;
        for (const IndexEntry& e : decoded.entries) {
            last = visit(e.childPage, depth + 1);
            // Each listed entry must equal the last entry found under its child.
            if (!last || !sameTreeEntry(*last, toTreeEntry(e)))
                problem(page, "an entry does not repeat the last entry of child page " + std::to_string(e.childPage));
        }
        // The tail's last entry becomes the node's last entry. Without a tail, last comes from the
        // final listed child.
        if (decoded.tailPage != 0)
            last = visit(decoded.tailPage, depth + 1);
        else if (decoded.entries.size() > 1)
            problem(page, "a node with several children has no tail page");
        return last;
    }
};

} // namespace

TreeWalk walkIndexTree(uint32_t root, uint32_t tdefPage, const std::function<std::optional<Bytes>(uint32_t)>& readPage,
                       const std::function<void(const TreeEntry&)>& onEntry)
{
    Walker w{tdefPage, readPage, onEntry, {}, {}, {}, {}, 0, true};
    w.visit(root, 0);
    // Leaves must be linked left to right in the order the walk met them.
    for (size_t i = 0; i < w.leafOrder.size(); ++i) {
        std::optional<Bytes> bytes = readPage(w.leafOrder[i]);
        IndexPage p;
        decodeIndexPage(*bytes, p);
        // The expected links follow the order in which visit met the leaves: the first leaf has
        // prev 0 and the last has next 0.
        uint32_t prev = i > 0 ? w.leafOrder[i - 1] : 0;
        uint32_t next = i + 1 < w.leafOrder.size() ? w.leafOrder[i + 1] : 0;
        if (p.prevPage != prev || p.nextPage != next)
            w.problem(w.leafOrder[i], "leaf links do not follow the tree order");
    }
    return std::move(w.result);
}

} // namespace jet
