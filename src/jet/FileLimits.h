#pragma once
// How large a database file may grow. Access opens files of at most 2 GiB: 524,288 pages
// of 4 KiB. Every write that adds pages (a batch of rows, an update, a compacted copy)
// checks the page count it would reach against a limit, which a Database starts with
// at this value and tests lower (Database::setPageLimit) so they need not write 2 GiB.
#include <cstdint>
#include <string>

namespace jet {

inline constexpr uint32_t kMaxFilePages = 524288;

// The refusal of a write that would take a file of `pageSize`-byte pages past `limit`
// pages: it names the limit in pages and bytes.
std::string pageLimitMessage(uint32_t limit, uint32_t pageSize);

// Throws FormatError with that message when `pages` is more than `limit`.
void checkPageLimit(uint64_t pages, uint32_t limit, uint32_t pageSize);

} // namespace jet
