#include "jet/Check.h"

#include "jet/Coding.h"
#include "jet/DataPage.h"
#include "jet/Database.h"
#include "jet/FileLimits.h"
#include "jet/IndexPlan.h"
#include "jet/IndexTree.h"
#include "jet/LongValue.h"
#include "jet/PageFile.h"
#include "jet/RowLayout.h"
#include "jet/Text.h"
#include "jet/UsageMap.h"

#include <algorithm>
#include <map>
#include <set>

namespace jet {

namespace {

// A key of only NULL flags: several of those do not break a unique index.
bool isNullKey(const Bytes& key, size_t columns)
{
    return key.size() == columns && std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0x00 || b == 0xFF; });
}

// What the entries of an index add up to, compared without holding them: their number
// and two sums of independent 64-bit hashes of (key, row). Equal multisets give equal
// sums; different ones give equal sums only by a coincidence of 2^-128.
struct EntrySum {
    uint64_t count = 0;
    uint64_t first = 0;
    uint64_t second = 0;

    void add(const TreeEntry& e)
    {
        ++count;
        first += hash(e, 0xcbf29ce484222325ull);
        second += hash(e, 0x84222325cbf29ce4ull);
    }
    bool operator==(const EntrySum&) const = default;

private:
    static uint64_t mix(uint64_t h)
    {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        return h ^ (h >> 33);
    }
    static uint64_t hash(const TreeEntry& e, uint64_t h)
    {
        for (uint8_t b : e.key)
            h = (h ^ b) * 0x100000001b3ull;
        h = (h ^ e.page) * 0x100000001b3ull;
        h = (h ^ e.row) * 0x100000001b3ull;
        return mix(h ^ e.key.size());
    }
};

// One real index being checked: how its keys are made from a row (as the writers make
// them), and what the rows made of them so far.
struct IndexCheck {
    size_t number = 0;
    std::string who;
    IndexPlan keys;
    bool comparable = true; // false once a key could not be made: the tree is then not compared
    EntrySum expected;
};

class Checker {
public:
    Checker(const Database& db, CheckReport& report) : db_(db), file_(db.pages()), report_(report)
    {
        owner_.resize(file_.pageCount());
        ownerNames_.emplace_back(); // 0: nobody
    }

    void run();

private:
    void finding(const std::string& s)
    {
        if (report_.findings.size() < kFindingsKept)
            report_.findings.push_back(s);
        else
            ++report_.findingsLeftOut;
    }
    // The entry the row calls for; when this engine cannot make its key exactly, the
    // index is noted as not compared.
    void addRowKey(IndexCheck& plan, const Row& row)
    {
        if (!plan.comparable)
            return;
        RowKey key = rowKey(plan.keys, row.values);
        if (!key.key && !key.unencodable.empty()) {
            note(plan.who + ": entries not compared with the rows (" + key.unencodable + ")");
            plan.comparable = false;
        } else if (key.key) {
            plan.expected.add({std::move(*key.key), row.location.page, row.location.slot});
        }
    }
    void note(const std::string& s) { report_.notes.push_back(s); }

    void claim(uint32_t page, const std::string& who)
    {
        if (page >= owner_.size()) {
            finding(who + " lists page " + std::to_string(page) + ", past the end of the file");
            return;
        }
        if (ownerNames_.back() != who)
            ownerNames_.push_back(who);
        const uint32_t id = static_cast<uint32_t>(ownerNames_.size() - 1);
        if (owner_[page] != 0 && ownerNames_[owner_[page]] != who)
            finding("page " + std::to_string(page) + " belongs both to " + ownerNames_[owner_[page]] + " and to " + who);
        else
            owner_[page] = id;
    }

    // A reference map's bitmap pages belong to whoever holds its row.
    void claimBitmapPages(RowPointer at, const std::string& who)
    {
        std::vector<uint8_t> row = readRowAt(file_, at);
        if (row.empty() || row[0] != UsageMapReference)
            return;
        for (size_t k = 1; k + 4 <= row.size(); k += 4)
            if (uint32_t p = getU32(row, k))
                claim(p, who);
    }

    // The pages a map lists; the page holding the map row (and any bitmap pages) is
    // claimed for the maps.
    std::vector<uint32_t> readMap(RowPointer at, const std::string& what)
    {
        if (at.page == 0)
            return {}; // no map (Access leaves some long-value columns without one)
        claim(at.page, "the usage maps");
        Result<std::vector<uint32_t>> pages = guarded([&] {
            claimBitmapPages(at, "the usage maps");
            return readUsageMap(file_, at);
        });
        if (!pages) {
            finding(what + ": " + pages.error());
            return {};
        }
        return pages.value();
    }

    // Claims owned pages, checking each page's type and owner field.
    void claimPages(const std::vector<uint32_t>& pages, const std::string& who, uint8_t type, uint32_t ownerField)
    {
        for (uint32_t p : pages) {
            claim(p, who);
            if (p >= file_.pageCount())
                continue;
            std::vector<uint8_t> bytes = file_.readPage(p);
            const uint8_t pageType = bytes[kPageTypeOffset];
            const uint32_t owner = getU32(bytes, kPageOwnerOffset);
            if (pageType != type && !(type == PageIndexLeaf && pageType == PageIndexNode))
                finding(who + ": page " + std::to_string(p) + " has page type " + std::to_string(pageType));
            else if (owner != ownerField)
                finding(who + ": page " + std::to_string(p) + " names another owner (" + std::to_string(owner) + ")");
        }
    }

    void checkTable(const CatalogEntry& entry);
    void claimByOwnerField(uint32_t tdefPage, const std::vector<uint32_t>& chain, const std::string& name)
    {
        for (uint32_t p : chain)
            claim(p, name + " (definition)");
        // The two table maps sit at fixed offsets ahead of anything that failed to decode.
        std::vector<uint8_t> first = file_.readPage(chain.front());
        for (size_t at : {file_.format().tdefOwnedMap, file_.format().tdefFreeMap})
            readMap(RowPointer::fromDisk(getU32(first, at)), name + " usage map");
        for (uint32_t p = 2; p < file_.pageCount(); ++p) {
            std::vector<uint8_t> bytes = file_.readPage(p);
            const uint8_t type = bytes[kPageTypeOffset];
            const uint32_t owner = getU32(bytes, kPageOwnerOffset);
            if (owner == tdefPage && (type == PageData || type == PageIndexLeaf || type == PageIndexNode))
                claim(p, name);
        }
    }
    IndexCheck planIndexCheck(const TableDef& t, size_t i, const std::string& name);
    void checkRows(const TableDef& t, const std::string& name, const std::map<uint16_t, std::set<uint32_t>>& lvalPages,
                   std::vector<IndexCheck>& indexes);
    void checkLongValue(std::span<const uint8_t> field, const std::set<uint32_t>& pages, const std::string& where);
    void checkIndex(const TableDef& t, const IndexCheck& plan);

    const Database& db_;
    const PageFile& file_;
    CheckReport& report_;
    // Who holds each page, as an index into ownerNames_ (0: nobody yet). Names are few,
    // pages many: a 2 GiB file has half a million.
    std::vector<uint32_t> owner_;
    std::vector<std::string> ownerNames_;
};

void Checker::run()
{
    claim(0, "the header");
    claim(1, "the global usage map");
    // Access opens no file past this size, whatever its contents.
    if (file_.format().version == Version::Jet4 && file_.pageCount() > kMaxFilePages)
        finding("the file has " + std::to_string(file_.pageCount()) + " pages, more than the " +
                std::to_string(kMaxFilePages) + " (2 GiB) that Access opens");
    Result<std::vector<uint32_t>> freePages = guarded([&] {
        claimBitmapPages(RowPointer{1, 0}, "the global usage map");
        return readUsageMap(file_, RowPointer{1, 0});
    });
    if (!freePages) {
        finding("the global usage map cannot be read: " + freePages.error());
        return;
    }
    if (file_.format().version != Version::Jet4)
        note("page ownership, long values and indexes are checked in Jet 4 files only");
    std::set<uint32_t> seenTables;
    for (const CatalogEntry& e : db_.catalog())
        if (e.isTable() && seenTables.insert(e.tdefPage()).second)
            checkTable(e);
    if (file_.format().version != Version::Jet4)
        return;
    std::vector<bool> free(file_.pageCount());
    for (uint32_t p : freePages.value())
        if (p < free.size())
            free[p] = true;
    for (uint32_t p = 0; p < file_.pageCount(); ++p) {
        if (owner_[p] != 0 && free[p])
            finding("page " + std::to_string(p) + " belongs to " + ownerNames_[owner_[p]] +
                    " but the global usage map marks it free");
        else if (owner_[p] == 0 && !free[p])
            finding("page " + std::to_string(p) + " belongs to nothing and the global usage map does not mark it free");
    }
}

void Checker::checkTable(const CatalogEntry& entry)
{
    const std::string name = "table " + toUtf8(entry.name);
    std::vector<uint32_t> chain;
    Result<TableDef> def = guarded([&] {
        std::vector<uint8_t> bytes = readTableDefBytes(file_, entry.tdefPage(), &chain);
        TableDef t = decodeTableDef(bytes, file_.format());
        t.name = entry.name;
        t.page = entry.tdefPage();
        t.pages = chain;
        return t;
    });
    if (!def) {
        if (chain.empty()) {
            finding(name + ": the definition cannot be read: " + def.error());
            return;
        }
        // A user table that cannot be read is damage. A system table may use what later
        // Access versions brought: only a note. Either way its pages are accounted for
        // by their owner fields.
        if (entry.isSystem())
            note(name + ": not checked (" + def.error() + "); its pages are counted by their owner field");
        else
            finding(name + ": the definition cannot be decoded: " + def.error());
        claimByOwnerField(entry.tdefPage(), chain, name);
        return;
    }
    const TableDef& t = def.value();
    for (uint32_t p : t.pages)
        claim(p, name + " (definition)");

    std::vector<uint32_t> owned = readMap(t.ownedPages, name + " owned-pages map");
    claimPages(owned, name + " (data)", PageData, t.page);
    std::vector<uint32_t> withRoom = readMap(t.freeSpacePages, name + " free-space map");
    for (uint32_t p : withRoom)
        if (!std::binary_search(owned.begin(), owned.end(), p))
            finding(name + ": the free-space map lists page " + std::to_string(p) + ", which the table does not own");

    std::map<uint16_t, std::set<uint32_t>> lvalPages;
    for (const LongValueMaps& m : t.longValueMaps) {
        const Column* col = nullptr;
        for (const Column& c : t.columns)
            if (c.number == m.columnNumber)
                col = &c;
        std::string who = name + " column " + (col ? toUtf8(col->name) : std::to_string(m.columnNumber)) + " (long values)";
        std::vector<uint32_t> pages = readMap(m.ownedPages, who + " owned map");
        claimPages(pages, who, PageData, kLvalOwner);
        for (uint32_t p : readMap(m.freeSpacePages, who + " free-space map"))
            if (!std::binary_search(pages.begin(), pages.end(), p))
                finding(who + ": the free-space map lists page " + std::to_string(p) + ", which the column does not own");
        lvalPages[m.columnNumber].insert(pages.begin(), pages.end());
    }

    std::vector<IndexCheck> indexes;
    for (size_t i = 0; i < t.realIndexes.size(); ++i)
        indexes.push_back(planIndexCheck(t, i, name));
    checkRows(t, name, lvalPages, indexes);
    for (const IndexCheck& plan : indexes)
        checkIndex(t, plan);
}

void Checker::checkRows(const TableDef& t, const std::string& name,
                        const std::map<uint16_t, std::set<uint32_t>>& lvalPages, std::vector<IndexCheck>& indexes)
{
    // One pass over the rows: each is checked as it comes and leaves only its index
    // entries' fingerprints behind, so memory does not grow with the table.
    const bool hasVar = std::any_of(t.columns.begin(), t.columns.end(), [](const Column& c) { return !c.isFixed(); });
    RowLayout layout(file_.format(), hasVar || t.varColumnSlots > 0);
    Result<uint64_t> count = guarded([&] {
        return scanTable(file_, t, [&](const Row& row) {
            for (IndexCheck& plan : indexes)
                addRowKey(plan, row);
            Result<bool> ok = guarded([&] {
                std::vector<uint8_t> bytes = readRowAt(file_, row.data);
                layout.split(bytes);
                for (const Column& c : t.columns) {
                    auto pages = lvalPages.find(c.number);
                    if (!c.isLongValue() || pages == lvalPages.end() || !layout.hasValue(c))
                        continue;
                    auto field = layout.varBytes(c);
                    if (!field.empty())
                        checkLongValue(field, pages->second,
                                       name + " row at page " + std::to_string(row.location.page) + " slot " +
                                           std::to_string(row.location.slot) + " column " + toUtf8(c.name));
                }
                return true;
            });
            if (!ok)
                finding(name + ": a row cannot be read: " + ok.error());
            return true;
        });
    });
    if (!count) {
        finding(name + ": rows cannot be read: " + count.error());
        for (IndexCheck& plan : indexes)
            plan.comparable = false; // the rows' keys are incomplete: the trees are only walked
        return;
    }
    if (count.value() != t.rowCount)
        finding(name + ": the definition counts " + std::to_string(t.rowCount) + " rows but " +
                std::to_string(count.value()) + " are live");
}

void Checker::checkLongValue(std::span<const uint8_t> field, const std::set<uint32_t>& pages, const std::string& where)
{
    const std::optional<LongValueHeader> header = decodeLongValueHeader(field);
    if (!header) {
        finding(where + ": the long-value field is shorter than its header");
        return;
    }
    // The walk every reader and writer makes of the value, its rows also checked to be the column's.
    std::vector<uint8_t> row;
    const LongValueWalk walk = walkLongValue(
        *header,
        [&](RowPointer at) -> std::optional<std::span<const uint8_t>> {
            if (!pages.count(at.page)) {
                finding(where + ": the long value lies on page " + std::to_string(at.page) +
                        ", which is not one of the column's LVAL pages");
                return std::nullopt;
            }
            row = readRowAt(file_, at);
            return std::span<const uint8_t>(row);
        },
        [](RowPointer, std::span<const uint8_t>) {});
    const std::string at = "page " + std::to_string(walk.at.page) + " row " + std::to_string(walk.at.slot);
    switch (walk.fault) {
    case LongValueFault::None:
    case LongValueFault::Stopped: return;
    case LongValueFault::UnknownKind: finding(where + ": the long value is of an unknown kind"); return;
    case LongValueFault::ShortRow: finding(where + ": the long value's row at " + at + " is shorter than its length"); return;
    case LongValueFault::EmptyPiece: finding(where + ": a long-value piece is too short"); return;
    case LongValueFault::EndsEarly: finding(where + ": the long-value chain ends before its length"); return;
    case LongValueFault::Loop: finding(where + ": the long-value chain loops back to " + at); return;
    }
}

IndexCheck Checker::planIndexCheck(const TableDef& t, size_t i, const std::string& name)
{
    IndexCheck plan;
    plan.number = i;
    plan.who = name + " index " + std::to_string(i);
    for (const LogicalIndex& l : t.indexes)
        if (l.realIndex == i) {
            plan.who = name + " index " + toUtf8(l.name);
            break;
        }
    try {
        plan.keys = planIndex(t, i);
    } catch (const FormatError& e) {
        finding(plan.who + ": " + e.what());
        plan.comparable = false;
    }
    return plan;
}

void Checker::checkIndex(const TableDef& t, const IndexCheck& plan)
{
    const RealIndex& index = t.realIndexes[plan.number];
    const std::string& who = plan.who;
    std::vector<uint32_t> mapped = readMap(index.usageMap, who + " usage map");
    if (file_.format().version != Version::Jet4) {
        claimPages(mapped, who, PageIndexLeaf, t.page);
        return;
    }
    EntrySum found;
    bool repeated = false;
    std::optional<TreeEntry> previous;
    TreeWalk walk = walkIndexTree(
        index.rootPage, t.page,
        [&](uint32_t p) -> std::optional<Bytes> {
            if (p >= file_.pageCount())
                return std::nullopt;
            return file_.readPage(p);
        },
        [&](const TreeEntry& e) {
            found.add(e);
            if (previous && e.key == previous->key && !isNullKey(e.key, plan.keys.keyColumns.size()))
                repeated = true;
            previous = e;
        });
    for (const std::string& p : walk.problems)
        finding(who + ": " + p);
    std::set<uint32_t> reached(walk.pages.begin(), walk.pages.end());
    for (uint32_t p : walk.pages) {
        claim(p, who);
        if (!std::binary_search(mapped.begin(), mapped.end(), p))
            finding(who + ": page " + std::to_string(p) + " is in the tree but not in the index's usage map");
    }
    for (uint32_t p : mapped)
        if (!reached.count(p))
            claim(p, who); // a page Access keeps in the map after emptying it; still the index's
    if (!walk.problems.empty())
        return;
    if ((index.flags & IndexUnique) && repeated && plan.keys.keyColumns.size() == index.columns.size())
        finding(who + ": the unique index holds a key twice");
    if (plan.comparable && found != plan.expected)
        finding(who + ": holds " + std::to_string(found.count) + " entries that do not match the " +
                std::to_string(plan.expected.count) + " keys of the rows");
}

} // namespace

Result<CheckReport> checkDatabase(const std::filesystem::path& path, const std::u16string& password)
{
    Result<Database> db = Database::open(path, password);
    if (!db)
        return Error{db.error()};
    return checkDatabase(db.value());
}

Result<CheckReport> checkDatabase(const Database& db)
{
    return guarded([&] {
        // One operation: the whole check sees one committed state of the file.
        const PageFile::Operation operation(db.pages());
        CheckReport report;
        Checker(db, report).run();
        return report;
    });
}

} // namespace jet
