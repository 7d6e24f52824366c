#include "jet/UsageMapWriter.h"

#include "jet/DataPage.h"
#include "jet/EditablePage.h"
#include "jet/PageImages.h"
#include "jet/Result.h"
#include "jet/UsageMap.h"
#include "jet/WriteTransaction.h"

#include <algorithm>

namespace jet {

namespace {

// The page holding a map row, and where the row lies on it.
struct MapRow {
    std::vector<uint8_t> page;
    size_t start = 0;
    size_t end = 0;
    uint8_t kind() const { return page[start]; }
    size_t length() const { return end - start; }
};

MapRow loadMap(const WriteTransaction& tx, RowPointer at)
{
    MapRow m;
    m.page = tx.readPage(at.page);
    DataPageHeader h = decodeDataPage(m.page, tx.format());
    if (at.slot >= h.slots.size())
        throw FormatError("usage map row is missing");
    m.start = h.slots[at.slot].start;
    m.end = h.slots[at.slot].end;
    if (m.length() < kInlineMapHeader)
        throw FormatError("usage map row is too short");
    return m;
}

void setBitIn(std::vector<uint8_t>& bytes, size_t bitmapStart, uint64_t bit, bool value)
{
    uint8_t& byte = bytes[bitmapStart + bit / 8];
    uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    byte = value ? (byte | mask) : (byte & ~mask);
}

// A new bitmap page covering pages first.. of a map. Table maps start empty; the global
// map starts with every page past the end of the file free and the pages before it
// (this one included) in use.
uint32_t addBitmapPage(WriteTransaction& tx, uint64_t first, bool global)
{
    std::vector<uint8_t> page = emptyBitmapPage(tx.pageSize());
    if (!global)
        return tx.allocatePage(std::move(page));
    const uint32_t self = tx.pageCount();
    const uint64_t bits = uint64_t(tx.pageSize() - kBitmapPageHeader) * 8;
    for (uint64_t i = 0; i < bits; ++i)
        if (first + i > self)
            setBitIn(page, kBitmapPageHeader, i, true);
    // Appended unlisted: its own bit is in the page it is.
    return tx.appendUnlistedPage(std::move(page));
}

void setBit(WriteTransaction& tx, RowPointer at, uint32_t page, bool value, bool global);

// The pages whose bit is set in an inline map's window.
std::vector<uint32_t> setBits(const MapRow& m)
{
    std::vector<uint32_t> pages;
    collectSetBits(std::span<const uint8_t>(m.page).subspan(m.start + kInlineMapHeader, m.length() - kInlineMapHeader),
                   getU32(m.page, m.start + 1), UINT32_MAX, pages);
    return pages;
}

// Turns an inline map into a reference map in place, keeping the pages listed as
// set. Bitmap pages are added as those pages need them.
void makeReference(WriteTransaction& tx, RowPointer at, MapRow m, const std::vector<uint32_t>& pages, bool global)
{
    std::fill(m.page.begin() + static_cast<long>(m.start + 1), m.page.begin() + static_cast<long>(m.end), 0);
    m.page[m.start] = UsageMapReference;
    tx.writePage(at.page, std::move(m.page));
    for (uint32_t p : pages)
        setBit(tx, at, p, true, global);
}

// Moves an inline map's window so it covers `pages`, or else makes it a reference map.
void widenInline(WriteTransaction& tx, RowPointer at, MapRow m, std::vector<uint32_t> pages)
{
    const uint64_t capacity = uint64_t(m.length() - kInlineMapHeader) * 8;
    auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
    uint32_t first = *lo & ~7u;
    if (*hi - first >= capacity) {
        makeReference(tx, at, std::move(m), pages, false);
        return;
    }
    std::fill(m.page.begin() + static_cast<long>(m.start + 1), m.page.begin() + static_cast<long>(m.end), 0);
    putU32(m.page, m.start + 1, first);
    for (uint32_t p : pages)
        setBitIn(m.page, m.start + kInlineMapHeader, p - first, true);
    tx.writePage(at.page, std::move(m.page));
}

// The global map must describe every page of the file: pages outside its window would
// read as free to other writers, which would hand them out again. So, as Access does,
// its row grows (in steps of 512 pages) while its page has room; after that it becomes
// a reference map. Pages the old window missed are in use, pages past the end free.
void widenGlobal(WriteTransaction& tx, RowPointer at, MapRow m, uint32_t page)
{
    const uint32_t first = getU32(m.page, m.start + 1);
    if (page >= first) {
        const uint64_t oldCapacity = uint64_t(m.length() - kInlineMapHeader) * 8;
        const uint64_t needed = std::max<uint64_t>(page, tx.pageCount()) + 1 - first;
        const size_t bitmapBytes = (needed + 511) / 512 * 64;
        std::vector<uint8_t> row(m.page.begin() + static_cast<long>(m.start), m.page.begin() + static_cast<long>(m.end));
        row.resize(kInlineMapHeader + bitmapBytes, 0);
        for (uint64_t i = oldCapacity; i < uint64_t(bitmapBytes) * 8; ++i)
            if (first + i >= tx.pageCount())
                setBitIn(row, kInlineMapHeader, i, true);
        EditablePage holder = EditablePage::decode(m.page, tx.format());
        if (holder.canReplace(at.slot, row.size())) {
            holder.replace(at.slot, std::move(row), holder.flags(at.slot));
            tx.writePage(at.page, holder.encode());
            return;
        }
    }
    std::vector<uint32_t> free;
    for (uint32_t p : setBits(m))
        if (p < tx.pageCount())
            free.push_back(p);
    makeReference(tx, at, std::move(m), free, true);
}

void setBit(WriteTransaction& tx, RowPointer at, uint32_t page, bool value, bool global)
{
    MapRow m = loadMap(tx, at);
    if (m.kind() == UsageMapInline) {
        uint32_t first = getU32(m.page, m.start + 1);
        uint64_t capacity = uint64_t(m.length() - kInlineMapHeader) * 8;
        if (page >= first && page - first < capacity) {
            setBitIn(m.page, m.start + kInlineMapHeader, page - first, value);
            tx.writePage(at.page, std::move(m.page));
            return;
        }
        if (global) {
            widenGlobal(tx, at, std::move(m), page);
            setBit(tx, at, page, value, true);
            return;
        }
        if (!value) // nothing to remove outside the window
            return;
        std::vector<uint32_t> pages = setBits(m);
        pages.push_back(page);
        widenInline(tx, at, std::move(m), std::move(pages));
        return;
    }
    if (m.kind() != UsageMapReference)
        throw FormatError("unknown usage map kind");
    const uint64_t perBitmapPage = uint64_t(tx.pageSize() - kBitmapPageHeader) * 8;
    const size_t entry = m.start + 1 + 4 * (page / perBitmapPage);
    if (entry + 4 > m.end) {
        if (!value && !global)
            return;
        throw FormatError("usage map cannot hold page " + std::to_string(page));
    }
    uint32_t bitmapPage = getU32(m.page, entry);
    if (bitmapPage == 0) {
        if (!value && !global)
            return;
        bitmapPage = addBitmapPage(tx, page / perBitmapPage * perBitmapPage, global);
        m = loadMap(tx, at); // appending changed the global map, which may share the page
        putU32(m.page, entry, bitmapPage);
        tx.writePage(at.page, std::move(m.page));
    }
    std::vector<uint8_t> bitmap = tx.readPage(bitmapPage);
    if (bitmap[0] != PageUsageBitmap)
        throw FormatError("usage map points at a page that is not a bitmap page");
    setBitIn(bitmap, kBitmapPageHeader, page % perBitmapPage, value);
    tx.writePage(bitmapPage, std::move(bitmap));
}

} // namespace

void setPageInMap(WriteTransaction& tx, RowPointer map, uint32_t page, bool member)
{
    setBit(tx, map, page, member, false);
}

void setPageFree(WriteTransaction& tx, uint32_t page, bool free)
{
    setBit(tx, kGlobalUsageMap, page, free, true);
}

std::vector<uint32_t> pagesInMap(const WriteTransaction& tx, RowPointer map)
{
    const MapRow m = loadMap(tx, map);
    return decodeUsageMap(std::span<const uint8_t>(m.page).subspan(m.start, m.length()), tx.pageCount(), tx.pageSize(),
                          [&](uint32_t p) { return tx.readPage(p); });
}

} // namespace jet
