#include "jet/Compact.h"

#include "jet/Check.h"
#include "jet/DataPage.h"
#include "jet/Database.h"
#include "jet/File.h"
#include "jet/FileLimits.h"
#include "jet/IndexTree.h"
#include "jet/LongValue.h"
#include "jet/PageFile.h"
#include "jet/PageFiller.h"
#include "jet/PageImages.h"
#include "jet/RowLayout.h"
#include "jet/TableScan.h"
#include "jet/Text.h"
#include "jet/WriteTransaction.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace jet {

namespace {

constexpr size_t kWriteRun = 64;          // pages gathered before they are written
constexpr size_t kInlineMapLimit = 2048;  // longer inline map rows become reference maps
constexpr uint32_t kPagesPerBitmap = (kPageSize - kBitmapPageHeader) * 8;
constexpr size_t kReferenceRowLength = 69; // 17 bitmap pages: past 2 GiB

std::function<void(const char*)>& stepHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void step(const char* name)
{
    if (stepHook())
        stepHook()(name);
}

// Damage or a layout this engine does not rewrite: the compaction stops, the file stays.
struct Refusal {
    std::string message;
};

// The new file. Page numbers are handed out in rising order, skipping the pages that keep
// their number (header, global map, table definitions); pages are enciphered as the old
// file's were and written in runs.
class Output {
public:
    Output(File& file, const PageFile& source, std::vector<bool> kept, uint32_t pageLimit)
        : file_(file), source_(source), kept_(std::move(kept)), pageLimit_(pageLimit)
    {
    }

    uint32_t allocate()
    {
        while (next_ < kept_.size() && kept_[next_])
            ++next_;
        if (next_ >= pageLimit_)
            throw Refusal{pageLimitMessage(pageLimit_, kPageSize)};
        return next_++;
    }

    void put(uint32_t number, Bytes page)
    {
        source_.applyPageCipher(page, number);
        pending_[number] = std::move(page);
        if (pending_.size() >= kWriteRun)
            flush();
    }

    // Writes what is pending, one write per run of consecutive pages.
    void flush()
    {
        for (auto run = pending_.begin(); run != pending_.end();) {
            auto end = std::next(run);
            uint32_t last = run->first;
            while (end != pending_.end() && end->first == last + 1)
                last = (end++)->first;
            Bytes bytes;
            bytes.reserve(size_t(last - run->first + 1) * kPageSize);
            for (auto p = run; p != end; ++p)
                bytes.insert(bytes.end(), p->second.begin(), p->second.end());
            step("write pages");
            if (!file_.writeAt(uint64_t(run->first) * kPageSize, bytes))
                throw Refusal{"cannot write the compacted file"};
            run = end;
        }
        pending_.clear();
    }

    // Pages in the new file: everything handed out and every kept page.
    uint32_t pageCount() const { return std::max<uint32_t>(next_, uint32_t(kept_.size())); }
    // Numbers below pageCount() that were neither handed out nor kept: free pages.
    std::vector<uint32_t> unused() const
    {
        std::vector<uint32_t> pages;
        for (uint32_t p = next_; p < kept_.size(); ++p)
            if (!kept_[p])
                pages.push_back(p);
        return pages;
    }

private:
    File& file_;
    const PageFile& source_;
    std::vector<bool> kept_;
    const uint32_t pageLimit_;
    uint32_t next_ = 0;
    std::map<uint32_t, Bytes> pending_;
};

// New pages of one owner in the new file.
PageFiller newPages(Output& out, uint32_t owner)
{
    return PageFiller(owner, [&out] { return out.allocate(); }, [&out](uint32_t n, Bytes page) { out.put(n, std::move(page)); });
}

RowPointer place(PageFiller& pages, std::span<const uint8_t> row, const std::string& where)
{
    try {
        return pages.add(row);
    } catch (const FormatError& e) {
        throw Refusal{where + ": " + e.what()};
    }
}

// Bitmap page k of a reference map: bit i is page k * kPagesPerBitmap + i. *any tells
// whether a bit is set.
Bytes bitmapPage(uint32_t k, const std::function<bool(uint32_t)>& isSet, bool* any = nullptr)
{
    Bytes bitmap = emptyBitmapPage(kPageSize);
    for (uint32_t i = 0; i < kPagesPerBitmap; ++i)
        if (isSet(k * kPagesPerBitmap + i)) {
            bitmap[kBitmapPageHeader + i / 8] |= uint8_t(1u << (i % 8));
            if (any)
                *any = true;
        }
    return bitmap;
}

Bytes referenceRow(size_t bitmaps)
{
    if (1 + 4 * bitmaps > kReferenceRowLength)
        throw Refusal{"the compacted file would be larger than usage maps can describe"};
    Bytes row(kReferenceRowLength, 0);
    row[0] = UsageMapReference;
    return row;
}

// A table's, index's or long-value column's map row for `pages` (ascending): inline while
// its bitmap stays short, else a reference map.
Bytes mapRow(Output& out, const std::vector<uint32_t>& pages)
{
    Bytes row = encodeInlineUsageMap(pages);
    if (row.size() <= kInlineMapLimit)
        return row;
    const uint32_t ranges = pages.back() / kPagesPerBitmap + 1;
    row = referenceRow(ranges);
    for (uint32_t k = 0; k < ranges; ++k) {
        bool any = false;
        Bytes bitmap = bitmapPage(
            k, [&](uint32_t p) { return std::binary_search(pages.begin(), pages.end(), p); }, &any);
        if (!any)
            continue;
        const uint32_t number = out.allocate();
        out.put(number, std::move(bitmap));
        putU32(row, 1 + 4 * k, number);
    }
    return row;
}

// A table's definition pages, with the row pointers to change at their logical offsets.
struct Definition {
    TableDef def;
    std::vector<Bytes> pages; // deciphered, in chain order

    void setU32(size_t logical, uint32_t v)
    {
        for (size_t i = 0; i < 4; ++i) {
            // The first page holds logical bytes 0..4095, each further page 4088 more after its header.
            const size_t at = logical + i;
            const size_t page = at < kPageSize ? 0 : 1 + (at - kPageSize) / (kPageSize - 8);
            const size_t offset = at < kPageSize ? at : 8 + (at - kPageSize) % (kPageSize - 8);
            if (page >= pages.size())
                throw Refusal{"table " + toUtf8(def.name) + ": its definition is shorter than it says"};
            pages[page][offset] = uint8_t(v >> (8 * i));
        }
    }
};

// The usage-map rows to write once every page has its number.
struct MapRow {
    Definition* owner;
    size_t pointerAt; // logical offset of the row pointer in the definition
    std::vector<uint32_t> pages;
};

class Compactor {
public:
    Compactor(const PageFile& file, Output& out) : file_(file), out_(out) {}

    void copyTable(Definition& d, std::vector<MapRow>& maps);

private:
    void relinkLongValues(const TableDef& t, Bytes& row, std::vector<PageFiller>& lvals, const std::string& where);
    RowPointer copyLongValue(const LongValueHeader& header, PageFiller& to, const std::string& where);
    // Gives the root page and every page of the new tree.
    uint32_t copyIndex(const TableDef& t, size_t i, const std::vector<std::pair<uint32_t, uint32_t>>& moves,
                       std::vector<uint32_t>& pages);

    const PageFile& file_;
    Output& out_;
};

// A whole row of an LVAL page, checked to be one.
std::span<const uint8_t> lvalRow(const PageBytes& page, const FormatConstants& fmt, RowPointer at, const std::string& where)
{
    const RowSlot slot = decodeSlot(*page, fmt, at.slot);
    if (getU32(*page, kPageOwnerOffset) != kLvalOwner || slot.deleted())
        throw Refusal{where + ": a long value points at page " + std::to_string(at.page) + " row " +
                      std::to_string(at.slot) + ", which is not a long-value row"};
    return std::span<const uint8_t>(*page).subspan(slot.start, slot.end - slot.start);
}

RowPointer Compactor::copyLongValue(const LongValueHeader& header, PageFiller& to, const std::string& where)
{
    // The rows are gathered, then placed again as a writer stores a value: a chain's
    // last piece first, each pointing at the next.
    std::vector<Bytes> rows;
    PageBytes page;
    const LongValueWalk walk = walkLongValue(
        header,
        [&](RowPointer at) -> std::optional<std::span<const uint8_t>> {
            if (at.page >= file_.pageCount())
                throw Refusal{where + ": a long-value chain is broken"};
            page = file_.page(at.page);
            return lvalRow(page, file_.format(), at, where);
        },
        [&](RowPointer, std::span<const uint8_t> data) { rows.emplace_back(data.begin(), data.end()); });
    // A whole value is copied; a stray pointer of its last piece is not (the copy's points nowhere).
    if (!walk.whole) {
        if (walk.fault == LongValueFault::EmptyPiece)
            throw Refusal{where + ": a long-value piece is empty"};
        if (walk.fault == LongValueFault::ShortRow)
            throw Refusal{where + ": a long value is shorter than its length"};
        throw Refusal{where + ": a long-value chain is broken"};
    }
    if (header.kind == LongValueSingle)
        return place(to, rows.front(), where);
    RowPointer next;
    for (size_t i = rows.size(); i-- > 0;) {
        Bytes piece;
        piece.reserve(4 + rows[i].size());
        appendU32(piece, next.toDisk());
        piece.insert(piece.end(), rows[i].begin(), rows[i].end());
        next = place(to, piece, where);
    }
    return next;
}

void Compactor::relinkLongValues(const TableDef& t, Bytes& row, std::vector<PageFiller>& lvals, const std::string& where)
{
    const bool hasVar = std::any_of(t.columns.begin(), t.columns.end(), [](const Column& c) { return !c.isFixed(); });
    RowLayout layout(row, file_.format(), hasVar || t.varColumnSlots > 0);
    for (const Column& c : t.columns) {
        if (!c.isLongValue() || !layout.hasValue(c))
            continue;
        std::span<const uint8_t> field = layout.varBytes(c);
        if (field.empty())
            continue;
        const std::optional<LongValueHeader> header = decodeLongValueHeader(field);
        if (!header)
            throw Refusal{where + ": column " + toUtf8(c.name) + " holds a damaged long-value header"};
        if (header->kind == LongValueInline)
            continue;
        if (header->kind != LongValueSingle && header->kind != LongValueChain)
            throw Refusal{where + ": column " + toUtf8(c.name) + " holds an unknown long-value kind"};
        size_t map = 0;
        while (map < t.longValueMaps.size() && t.longValueMaps[map].columnNumber != c.number)
            ++map;
        if (map == t.longValueMaps.size() || t.longValueMaps[map].ownedPages.page == 0)
            throw Refusal{where + ": column " + toUtf8(c.name) + " has long values but no pages of its own"};
        const RowPointer moved = copyLongValue(*header, lvals[map], where + " column " + toUtf8(c.name));
        putU32(row, size_t(field.data() - row.data()) + 4, moved.toDisk());
    }
}

uint32_t Compactor::copyIndex(const TableDef& t, size_t i, const std::vector<std::pair<uint32_t, uint32_t>>& moves,
                              std::vector<uint32_t>& pages)
{
    const std::string who = "table " + toUtf8(t.name) + " index " + std::to_string(i);
    std::vector<TreeEntry> entries;
    bool lost = false;
    TreeWalk walk = walkIndexTree(
        t.realIndexes[i].rootPage, t.page,
        [&](uint32_t p) -> std::optional<Bytes> {
            if (p >= file_.pageCount())
                return std::nullopt;
            return file_.readPage(p);
        },
        [&](const TreeEntry& e) {
            const uint32_t old = RowPointer{e.page, e.row}.toDisk();
            auto to = std::lower_bound(moves.begin(), moves.end(), std::make_pair(old, uint32_t(0)));
            if (to == moves.end() || to->first != old) {
                lost = true;
                return;
            }
            const RowPointer now = RowPointer::fromDisk(to->second);
            entries.push_back({e.key, now.page, now.slot});
        });
    if (!walk.problems.empty())
        throw Refusal{who + ": " + walk.problems.front()};
    if (lost)
        throw Refusal{who + ": an entry points at a row the table does not hold"};
    std::sort(entries.begin(), entries.end(), treeEntryLess);
    std::vector<BuiltPage> built;
    const uint32_t root = buildIndexTree(entries, t.page, [&] { return out_.allocate(); }, built);
    for (BuiltPage& p : built) {
        pages.push_back(p.number);
        out_.put(p.number, std::move(p.bytes));
    }
    std::sort(pages.begin(), pages.end());
    return root;
}

void Compactor::copyTable(Definition& d, std::vector<MapRow>& maps)
{
    const TableDef& t = d.def;
    const std::string name = "table " + toUtf8(t.name);
    PageFiller data = newPages(out_, t.page);
    std::vector<PageFiller> lvals(t.longValueMaps.size(), newPages(out_, kLvalOwner));
    std::vector<std::pair<uint32_t, uint32_t>> moves; // old home slot -> new place, as on disk
    const uint64_t rows = walkRowBytes(file_, t, [&](RowPointer location, RowPointer, std::span<const uint8_t> bytes) {
        Bytes row(bytes.begin(), bytes.end());
        const std::string where =
            name + " row at page " + std::to_string(location.page) + " slot " + std::to_string(location.slot);
        relinkLongValues(t, row, lvals, where);
        moves.emplace_back(location.toDisk(), place(data, row, where).toDisk());
        return true;
    });
    if (rows != t.rowCount)
        throw Refusal{name + ": its pages hold " + std::to_string(rows) + " rows but its definition counts " +
                      std::to_string(t.rowCount) + " (taolin-db check tells more)"};
    data.finish();
    for (PageFiller& l : lvals)
        l.finish();
    std::sort(moves.begin(), moves.end());

    // Each map row keeps "no map" (pointer 0) where the table had none.
    const FormatConstants& fmt = file_.format();
    auto map = [&](RowPointer old, size_t at, const std::vector<uint32_t>& pages) {
        if (old.page != 0)
            maps.push_back({&d, at, pages});
    };
    auto lastOf = [](const std::vector<uint32_t>& pages) {
        return pages.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{pages.back()};
    };
    map(t.ownedPages, fmt.tdefOwnedMap, data.pages());
    map(t.freeSpacePages, fmt.tdefFreeMap, lastOf(data.pages()));
    for (size_t i = 0; i < t.longValueMaps.size(); ++i) {
        map(t.longValueMaps[i].ownedPages, t.longValueMaps[i].entryOffset + kLongValueMapsOwned, lvals[i].pages());
        map(t.longValueMaps[i].freeSpacePages, t.longValueMaps[i].entryOffset + kLongValueMapsFree,
            lastOf(lvals[i].pages()));
    }
    for (size_t i = 0; i < t.realIndexes.size(); ++i) {
        const RealIndex& index = t.realIndexes[i];
        std::vector<uint32_t> pages;
        d.setU32(index.entryOffset + kRealIndexRootPage, copyIndex(t, i, moves, pages));
        map(index.usageMap, index.entryOffset + kRealIndexUsageMap, pages);
    }
}

// The definitions of every table in the catalog, each once; their pages keep their numbers.
std::vector<Definition> readDefinitions(const Database& db, std::vector<bool>& kept)
{
    const PageFile& file = db.pages();
    std::vector<Definition> defs;
    std::set<uint32_t> seen;
    for (const CatalogEntry& e : db.catalog()) {
        if (!e.isTable() || !seen.insert(e.tdefPage()).second)
            continue;
        Definition d;
        Result<TableDef> def = guarded([&] {
            TableDef t = decodeTableDef(readTableDefBytes(file, e.tdefPage(), &d.def.pages), file.format());
            t.pages = d.def.pages;
            return t;
        });
        if (!def)
            throw Refusal{"table " + toUtf8(e.name) + ": its definition cannot be read (" + def.error() + ")"};
        d.def = std::move(def.value());
        d.def.name = e.name;
        d.def.page = e.tdefPage();
        for (uint32_t p : d.def.pages) {
            d.pages.push_back(file.readPage(p));
            if (kept.size() <= p)
                kept.resize(p + 1);
            kept[p] = true;
        }
        defs.push_back(std::move(d));
    }
    return defs;
}

// Writes the compacted file to `target`; gives its page count. Throws Refusal, FormatError.
uint32_t writeCompacted(const Database& db, File& target)
{
    const PageFile& file = db.pages();
    std::vector<bool> kept{true, true}; // the header and the global map
    std::vector<Definition> defs = readDefinitions(db, kept);
    Output out(target, file, kept, db.pageLimit());
    Compactor compactor(file, out);
    std::vector<MapRow> maps;
    for (Definition& d : defs)
        compactor.copyTable(d, maps);

    PageFiller mapPages = newPages(out, 0);
    for (MapRow& m : maps)
        m.owner->setU32(m.pointerAt, place(mapPages, mapRow(out, m.pages), "the usage maps").toDisk());
    mapPages.finish();
    for (Definition& d : defs)
        for (size_t i = 0; i < d.pages.size(); ++i)
            out.put(d.def.pages[i], std::move(d.pages[i]));

    out.put(0, file.readPage(0));
    // The global map (a set bit: the page is free) must cover every page of the file; past
    // one row on page 1 it becomes a reference map, whose bitmap pages are numbered first.
    const Bytes second = encodeInlineUsageMap({}); // empty in every Access-made file
    RowPage page1(1);
    std::vector<uint32_t> bitmaps;
    if (!page1.fits(encodeGlobalUsageMap(out.pageCount()).size() + second.size() + 2))
        while (uint64_t(bitmaps.size()) * kPagesPerBitmap < out.pageCount())
            bitmaps.push_back(out.allocate());
    const std::vector<uint32_t> unused = out.unused();
    for (uint32_t p : unused)
        out.put(p, Bytes(kPageSize, 0));
    const uint32_t count = out.pageCount();
    auto isFree = [&](uint32_t p) { return p >= count || std::binary_search(unused.begin(), unused.end(), p); };
    Bytes global;
    if (bitmaps.empty()) {
        global = encodeGlobalUsageMap(count);
        for (uint32_t p : unused)
            global[kInlineMapHeader + p / 8] |= uint8_t(1u << (p % 8));
    } else {
        global = referenceRow(bitmaps.size());
        for (uint32_t k = 0; k < bitmaps.size(); ++k) {
            out.put(bitmaps[k], bitmapPage(k, isFree));
            putU32(global, 1 + 4 * k, bitmaps[k]);
        }
    }
    page1.add(global);
    page1.add(second);
    out.put(1, page1.bytes());
    out.flush();
    step("sync");
    if (!target.sync())
        throw Refusal{"cannot write the compacted file"};
    return count;
}

// Writes the compacted file's pages over the original's first ones and cuts the rest off,
// as one commit of writer: crash-safe through the journal like any other change.
std::string replaceInPlace(WriteTransaction& writer, const PageFile& original, const std::filesystem::path& temp,
                           uint32_t count)
{
    const std::unique_ptr<File> compacted = File::open(temp, File::Mode::Read);
    if (!compacted)
        return "cannot read " + pathText(temp);
    for (uint32_t n = 0; n < count; ++n) {
        std::vector<uint8_t> bytes(kPageSize);
        if (!compacted->readAt(uint64_t(n) * kPageSize, bytes))
            return "cannot read " + pathText(temp);
        original.applyPageCipher(bytes, n); // the transaction holds pages deciphered
        writer.writePage(n, std::move(bytes));
    }
    writer.endFileAt(count);
    step("commit in place");
    return writer.commit() ? std::string() : "cannot write the compacted pages into the file";
}

std::function<std::optional<uint64_t>(const std::filesystem::path&)>& freeSpaceProbe()
{
    static std::function<std::optional<uint64_t>(const std::filesystem::path&)> probe;
    return probe;
}

std::string mebibytes(uint64_t bytes, bool roundUp)
{
    constexpr uint64_t kMiB = 1 << 20;
    return std::to_string(bytes / kMiB + (roundUp && bytes % kMiB ? 1 : 0)) + " MiB";
}

// Why the file's folder has no room for the compaction, or nothing. The new file beside
// the old one needs up to the old one's size; in place, the journal of its commit holds
// those pages once more.
std::string lackOfSpace(const std::filesystem::path& path, uint64_t size, CompactReplacement replacement)
{
    const std::optional<uint64_t> free = freeSpaceProbe() ? freeSpaceProbe()(path) : freeSpaceAt(path);
    const uint64_t needed = replacement == CompactReplacement::InPlace ? 2 * size : size;
    if (!free || *free >= needed)
        return {};
    return "it needs " + mebibytes(needed, true) + " free on the disk of the file (" +
           (replacement == CompactReplacement::InPlace ? "twice" : "once") + " the file's size), and only " +
           mebibytes(*free, false) + " are free";
}

} // namespace

Result<CompactResult> compactDatabase(const std::filesystem::path& path, const std::u16string& password,
                                      CompactReplacement replacement)
{
    Result<Database> opened = Database::open(path, password);
    if (!opened)
        return Error{opened.error()};
    Database& db = opened.value();
    if (db.readOnly())
        return Error{"Jet 3 files are only read here; they cannot be compacted"};
    // Holds the Writer lock, and one read operation, until the new file is in place.
    Result<std::unique_ptr<WriteTransaction>> writer = WriteTransaction::begin(db);
    if (!writer)
        return Error{writer.error()};

    std::filesystem::path temp = path;
    temp += ".taolin-compact";
    CompactResult result;
    result.pagesBefore = db.pages().pageCount();
    const std::string lack = lackOfSpace(path, uint64_t(result.pagesBefore) * kPageSize, replacement);
    if (!lack.empty())
        return Error{"compact " + pathText(path) + ": " + lack + "; the file is unchanged"};
    Result<uint32_t> written = guarded([&]() -> Result<uint32_t> {
        std::unique_ptr<File> target = File::open(temp, File::Mode::CreateOrEmpty);
        if (!target)
            return Error{"cannot create " + pathText(temp)};
        try {
            return writeCompacted(db, *target);
        } catch (const Refusal& r) {
            return Error{r.message};
        }
    });
    std::string problem = written ? std::string() : written.error();
    if (written) {
        Result<CheckReport> check = checkDatabase(temp, password);
        if (!check)
            problem = "the compacted file cannot be read back: " + check.error();
        else if (!check->consistent())
            problem = "the compacted file would not be consistent: " + check->findings.front();
    }
    if (problem.empty() && replacement == CompactReplacement::InPlace) {
        const Result<std::string> replaced =
            guarded([&] { return replaceInPlace(*writer.value(), db.pages(), temp, written.value()); });
        problem = replaced ? replaced.value() : replaced.error();
    } else if (problem.empty()) {
        step("rename");
        std::error_code ec;
        std::filesystem::rename(temp, path, ec);
        if (ec)
            problem = "cannot replace " + pathText(path) + ": " + ec.message();
    }
    if (!problem.empty() || replacement == CompactReplacement::InPlace)
        removeFile(temp);
    if (!problem.empty())
        return Error{"compact " + pathText(path) + ": " + problem + "; the file is unchanged"};
    if (replacement == CompactReplacement::Rename) {
        step("sync directory");
        if (!syncDirectoryOf(path))
            return Error{"compact " + pathText(path) + ": the compacted file is in place, but its folder could not "
                         "be synced: after a power cut the old file may be back"};
    }
    result.pagesAfter = written.value();
    return result;
}

void setCompactStepHook(std::function<void(const char* step)> hook)
{
    stepHook() = std::move(hook);
}

void setCompactFreeSpaceProbe(std::function<std::optional<uint64_t>(const std::filesystem::path&)> probe)
{
    freeSpaceProbe() = std::move(probe);
}

} // namespace jet
