/*
 * Packs rows onto fresh pages of one owner: add fills the open RowPage until a row does not fit,
 * then emits it, numbers a new one through allocate_ and records it; finish must follow the last
 * row.
 */
#include "jet/PageFiller.h"

#include "jet/Result.h"

#include <string>

namespace jet {

PageFiller::PageFiller(uint32_t owner, Allocate allocate, Emit emit)
    : owner_(owner), allocate_(std::move(allocate)), emit_(std::move(emit))
{
}

RowPointer PageFiller::add(std::span<const uint8_t> row)
{
    if (!page_ || !page_->fits(row.size())) {
        finish();
        page_.emplace(owner_);
        // An empty page that still rejects the row means no page can hold it.
        if (!page_->fits(row.size()))
            throw FormatError("a row of " + std::to_string(row.size()) + " bytes does not fit on a page");
        number_ = allocate_();
        pages_.push_back(number_);
    }
    return RowPointer{number_, page_->add(row)};
}

void PageFiller::finish()
{
    if (page_)
        emit_(number_, page_->bytes());
    page_.reset();
}

} // namespace jet
