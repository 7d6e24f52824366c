#pragma once
// Rows going onto fresh pages of one owner, a page at a time: how a file written whole
// (FileCreator.h) and a compacted file (Compact.h) lay out their data, LVAL and usage-map
// pages. Rows added to a file in use find room on its pages through the row store instead
// (RowStore.h).
#include "jet/PageImages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace jet {

class PageFiller {
public:
    // Gives the number of the next new page.
    using Allocate = std::function<uint32_t()>;
    // Takes a page that is full (or finished) under the number it was given.
    using Emit = std::function<void(uint32_t number, Bytes page)>;

    PageFiller(uint32_t owner, Allocate allocate, Emit emit);

    // Places the row on the current page, or on a new one when it does not fit there;
    // throws FormatError for a row no page can hold.
    RowPointer add(std::span<const uint8_t> row);
    // Emits the current page; a later row starts a new one.
    void finish();
    // Every page started, in order.
    const std::vector<uint32_t>& pages() const { return pages_; }

private:
    uint32_t owner_;
    Allocate allocate_;
    Emit emit_;
    std::optional<RowPage> page_;
    uint32_t number_ = 0;
    std::vector<uint32_t> pages_;
};

} // namespace jet
