#pragma once
// Page access to one database file. Pages are read from the file on every request
// (nothing is cached between calls), so several PageFiles on the same file in one
// process always see what the last writer put there. Pages of an encoded database
// (header db_key != 0) are deciphered here: every page but page 0 is XORed with an
// RC4 keystream keyed by db_key XOR the page number.
#include "jet/Format.h"
#include "jet/Result.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace jet {

class PageFile {
public:
    // Opens the file for reading and works out the format from page 0.
    static Result<std::unique_ptr<PageFile>> open(const std::filesystem::path& path);
    // The same over bytes already in memory (a decoded package, a fuzz input).
    static Result<std::unique_ptr<PageFile>> fromBytes(std::vector<uint8_t> bytes);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const FormatConstants& format() const { return *format_; }
    uint32_t pageSize() const { return format_->pageSize; }
    // Measured afresh on every call: another connection may have appended pages.
    uint32_t pageCount() const;

    // The db_key from the header (0 = pages not enciphered); set once the header is read.
    void setDatabaseKey(uint32_t key) { dbKey_ = key; }
    uint32_t databaseKey() const { return dbKey_; }

    // Page n, deciphered. Throws FormatError when n is past the end or the read fails.
    std::vector<uint8_t> readPage(uint32_t n) const;

    // Enciphers or deciphers (the same XOR) page n's bytes in place; nothing for
    // page 0 or a database without a db_key.
    void applyPageCipher(std::span<uint8_t> page, uint32_t n) const;

private:
    PageFile(std::FILE* file, std::vector<uint8_t> bytes, const FormatConstants& format);
    static Result<std::unique_ptr<PageFile>> create(std::FILE* file, std::vector<uint8_t> bytes);

    std::FILE* file_;             // null when reading from memory_
    std::vector<uint8_t> memory_;
    const FormatConstants* format_;
    uint32_t dbKey_ = 0;
};

} // namespace jet
