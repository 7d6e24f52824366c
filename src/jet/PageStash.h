#pragma once
// The pages a write transaction has changed, until its commit. Up to a bound they are
// kept in memory; beyond it the ones least recently used go to a file beside the
// database (FILE + "-pending"), so a transaction of any size holds only a bounded
// number of pages. The file is emptied when a transaction first needs it and removed
// when it ends; one left by a crash means nothing and is simply reused.
#include "jet/File.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace jet {

class PageStash {
public:
    PageStash(std::filesystem::path databasePath, uint32_t pageSize, size_t pagesInMemory);
    ~PageStash();
    PageStash(const PageStash&) = delete;
    PageStash& operator=(const PageStash&) = delete;

    static std::filesystem::path stashPath(const std::filesystem::path& databasePath);

    // Copies the page into out; false when this transaction has not changed it.
    // Throws FormatError when the stash file cannot be read.
    bool find(uint32_t n, std::vector<uint8_t>& out);
    // Throws FormatError when a page cannot be moved to the stash file.
    void put(uint32_t n, std::vector<uint8_t> bytes);

    // Every page changed, ascending.
    std::vector<uint32_t> pages() const;

private:
    struct Held {
        std::vector<uint8_t> bytes;
        uint64_t lastUse = 0;
    };
    void moveOldestToFile();

    std::filesystem::path path_;
    uint32_t pageSize_;
    size_t pagesInMemory_;
    uint64_t clock_ = 0;
    std::map<uint32_t, Held> held_;
    std::map<uint32_t, uint64_t> stashed_; // page -> offset in the file; held_ wins over it
    std::unique_ptr<File> file_;
    uint64_t fileEnd_ = 0;
};

} // namespace jet
