/*
 * Holds a write transaction's changed pages: put stores each page in held_ stamped with a rising
 * use counter, and once held_ exceeds the bound, the less recently used half is written to the
 * stash file and recorded in stashed_ by offset. find serves from memory first and only then reads
 * back from the file, so a page put again after being stashed is served from memory. The file is
 * opened on the first move and removed by the destructor.
 */
#include "jet/PageStash.h"

#include "jet/File.h"
#include "jet/Result.h"

#include <algorithm>

namespace jet {

PageStash::PageStash(std::filesystem::path databasePath, uint32_t pageSize, size_t pagesInMemory)
    : path_(stashPath(databasePath)), pageSize_(pageSize), pagesInMemory_(std::max<size_t>(pagesInMemory, 2))
{
}

PageStash::~PageStash()
{
    if (file_) {
        file_.reset();
        removeFile(path_);
    }
}

std::filesystem::path PageStash::stashPath(const std::filesystem::path& databasePath)
{
    std::filesystem::path p = databasePath;
    p += "-pending";
    return p;
}

bool PageStash::find(uint32_t n, std::vector<uint8_t>& out)
{
    if (auto it = held_.find(n); it != held_.end()) {
        // A hit refreshes the use stamp, keeping the page among those left in memory.
        it->second.lastUse = ++clock_;
        out = it->second.bytes;
        return true;
    }
    auto it = stashed_.find(n);
    if (it == stashed_.end())
        return false;
    out.resize(pageSize_);
    if (!file_->readAt(it->second, out))
        throw FormatError("cannot read back the changed pages kept in " + pathText(path_));
    return true;
}

void PageStash::put(uint32_t n, std::vector<uint8_t> bytes)
{
    held_[n] = Held{std::move(bytes), ++clock_};
    if (held_.size() > pagesInMemory_)
        moveOldestToFile();
}

std::vector<uint32_t> PageStash::pages() const
{
    std::vector<uint32_t> all;
    all.reserve(held_.size() + stashed_.size());
    for (const auto& entry : held_)
        all.push_back(entry.first);
    for (const auto& entry : stashed_)
        if (!held_.contains(entry.first))
            all.push_back(entry.first);
    std::sort(all.begin(), all.end());
    return all;
}

// Half of the pages in memory, those used longest ago, go to the file.
void PageStash::moveOldestToFile()
{
    if (!file_ && !(file_ = File::open(path_, File::Mode::CreateOrEmpty)))
        throw FormatError("cannot keep the changed pages in " + pathText(path_));
    std::vector<std::pair<uint64_t, uint32_t>> byAge;
    byAge.reserve(held_.size());
    for (const auto& [n, held] : held_)
        byAge.push_back({held.lastUse, n});
    const auto half = byAge.begin() + ptrdiff_t(byAge.size() / 2);
    std::nth_element(byAge.begin(), half, byAge.end());
    for (auto it = byAge.begin(); it != half; ++it) {
        const uint32_t n = it->second;
        // A page stashed before keeps its slot and is overwritten there; only a page new to the
        // file extends it by one page.
        auto [slot, fresh] = stashed_.try_emplace(n, fileEnd_);
        if (fresh)
            fileEnd_ += pageSize_;
        if (!file_->writeAt(slot->second, held_.at(n).bytes))
            throw FormatError("cannot keep the changed pages in " + pathText(path_));
        held_.erase(n);
    }
}

} // namespace jet
