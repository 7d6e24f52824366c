#pragma once
// A row-holding page (type 0x01) taken apart for editing: its slots with their flags
// and row bytes. encode() lays the rows out again from the end of the page in slot
// order (row r ends where row r-1 starts), so a row may grow or shrink in place while
// every slot number, and so every row pointer into the page, stays valid. Deleted
// rows keep their slot but no bytes, as Access leaves them after compacting.
//
// Jet 4 only: 0 u8 0x01 | 1 u8 0x01 | 2 u16 free | 4 u32 owner | 8 u32 0 |
// 12 u16 slots | 14 u16 × slots (offset | flags) | ... rows.
#include "jet/DataPage.h"
#include "jet/PageImages.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

inline constexpr size_t kMaxSlotsPerPage = 255;         // row numbers are one byte

class EditablePage {
public:
    static EditablePage empty(uint32_t pageSize, uint32_t owner);
    // Throws FormatError when the page is not a row-holding page.
    static EditablePage decode(std::span<const uint8_t> page, const FormatConstants& fmt);
    std::vector<uint8_t> encode() const;

    uint32_t owner() const { return owner_; }
    size_t slotCount() const { return rows_.size(); }
    uint16_t flags(size_t slot) const { return flags_.at(slot); }
    std::span<const uint8_t> row(size_t slot) const { return rows_.at(slot); }
    size_t freeSpace() const;

    bool canAdd(size_t rowLength) const;
    bool canReplace(size_t slot, size_t rowLength) const;

    uint8_t add(std::vector<uint8_t> row, uint16_t flags);
    void replace(size_t slot, std::vector<uint8_t> row, uint16_t flags);
    void remove(size_t slot); // deleted flags, no bytes

private:
    size_t usedBytes() const;

    uint32_t pageSize_ = 0;
    uint32_t owner_ = 0;
    std::vector<uint16_t> flags_;
    std::vector<std::vector<uint8_t>> rows_;
};

} // namespace jet
