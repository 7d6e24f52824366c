/*
 * Turns a Jet 4 row-holding page into a list of slots, each a flag word and its row bytes, and
 * back. Row offsets are not stored; encode derives each one from the sizes of the rows before it.
 * So changing one row's length moves the later rows' bytes but never their slot numbers. Space
 * accounting counts the 14-byte header, two bytes per slot and the row bytes.
 */
#include "jet/EditablePage.h"

#include "jet/Result.h"

namespace jet {

namespace {

// The Jet 4 slot table begins here, right after the u16 slot count at byte 12.
constexpr size_t kSlotTable = 14;

} // namespace

EditablePage EditablePage::empty(uint32_t pageSize, uint32_t owner)
{
    EditablePage p;
    p.pageSize_ = pageSize;
    p.owner_ = owner;
    return p;
}

EditablePage EditablePage::decode(std::span<const uint8_t> page, const FormatConstants& fmt)
{
    if (fmt.version != Version::Jet4)
        throw FormatError("only Jet 4 pages can be rewritten");
    DataPageHeader h = decodeDataPage(page, fmt);
    EditablePage p = empty(static_cast<uint32_t>(page.size()), h.owner);
    for (const RowSlot& s : h.slots) {
        // Only the flag bits are kept; encode computes the offset again.
        p.flags_.push_back(s.raw & ~SlotOffsetMask);
        // A deleted row's bytes (some writers leave them) are free space. A slot with
        // only 0x8000 is the target of a moved row and keeps its bytes.
        bool deleted = (s.raw & (SlotDeleted | SlotMoved)) == (SlotDeleted | SlotMoved);
        p.rows_.emplace_back(page.begin() + s.start, page.begin() + (deleted ? s.start : s.end));
    }
    return p;
}

std::vector<uint8_t> EditablePage::encode() const
{
    // Example with a 4096-byte page and rows of 100 and 50 bytes: row 0 lands at 3996 and row 1 at
    // 3946, and their slot words hold those offsets OR'd with the flags. Bytes 8 to 11 stay zero.
    std::vector<uint8_t> page(pageSize_, 0);
    page[0] = PageData;
    page[1] = 0x01;
    putU16(page, 2, static_cast<uint16_t>(freeSpace()));
    for (int i = 0; i < 4; ++i)
        page[4 + i] = static_cast<uint8_t>(owner_ >> (8 * i));
    putU16(page, 12, static_cast<uint16_t>(rows_.size()));
    size_t end = pageSize_;
    for (size_t r = 0; r < rows_.size(); ++r) {
        size_t start = end - rows_[r].size();
        std::copy(rows_[r].begin(), rows_[r].end(), page.begin() + static_cast<long>(start));
        putU16(page, kSlotTable + 2 * r, static_cast<uint16_t>(start | flags_[r]));
        end = start;
    }
    return page;
}

size_t EditablePage::usedBytes() const
{
    size_t used = kSlotTable + 2 * rows_.size();
    for (const auto& r : rows_)
        used += r.size();
    return used;
}

// Clamped at zero so that an overfull page cannot wrap around to a huge free size.
size_t EditablePage::freeSpace() const
{
    size_t used = usedBytes();
    return used >= pageSize_ ? 0 : pageSize_ - used;
}

bool EditablePage::canAdd(size_t rowLength) const
{
    // The extra 2 bytes are the new slot's entry. The cap keeps the returned row number within one
    // byte.
    return rows_.size() < kMaxSlotsPerPage && rowLength + 2 <= freeSpace();
}

bool EditablePage::canReplace(size_t slot, size_t rowLength) const
{
    // Has no slot-entry term because the slot already exists; only the byte difference of the row
    // counts.
    return usedBytes() - rows_.at(slot).size() + rowLength <= pageSize_;
}

uint8_t EditablePage::add(std::vector<uint8_t> row, uint16_t flags)
{
    if (!canAdd(row.size()))
        throw FormatError("row does not fit its page");
    rows_.push_back(std::move(row));
    flags_.push_back(flags);
    return static_cast<uint8_t>(rows_.size() - 1);
}

void EditablePage::replace(size_t slot, std::vector<uint8_t> row, uint16_t flags)
{
    if (!canReplace(slot, row.size()))
        throw FormatError("row does not fit its page");
    rows_.at(slot) = std::move(row);
    flags_.at(slot) = flags;
}

// The slot stays so that later slot numbers do not shift. It gets the same flags that decode
// treats as having no bytes.
void EditablePage::remove(size_t slot)
{
    rows_.at(slot).clear();
    flags_.at(slot) = SlotDeleted | SlotMoved;
}

} // namespace jet
