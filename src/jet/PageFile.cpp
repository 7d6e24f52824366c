#include "jet/PageFile.h"

#include "jet/Header.h"
#include "jet/Rc4.h"

#include <algorithm>
#include <string>

namespace jet {

namespace {

std::FILE* openForReading(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

bool seekTo(std::FILE* f, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

uint64_t fileSize(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return 0;
#ifdef _WIN32
    return static_cast<uint64_t>(_ftelli64(f));
#else
    return static_cast<uint64_t>(ftello(f));
#endif
}

} // namespace

PageFile::PageFile(std::FILE* file, std::vector<uint8_t> bytes, const FormatConstants& format)
    : file_(file), memory_(std::move(bytes)), format_(&format)
{
}

PageFile::~PageFile()
{
    if (file_)
        std::fclose(file_);
}

Result<std::unique_ptr<PageFile>> PageFile::create(std::FILE* file, std::vector<uint8_t> bytes)
{
    // The version byte at 0x14 of page 0 decides the page size.
    uint8_t first[0x20] = {};
    bool readable = file ? seekTo(file, 0) && std::fread(first, 1, sizeof first, file) == sizeof first
                         : bytes.size() >= sizeof first;
    if (readable && !file)
        std::copy_n(bytes.begin(), sizeof first, first);
    Result<Version> version = readable ? guarded([&] { return detectVersion(first); })
                                       : Result<Version>(Error{"not a Jet database (file too short)"});
    if (!version) {
        if (file)
            std::fclose(file);
        return Error{version.error()};
    }
    const FormatConstants& fmt = version.value() == Version::Jet4 ? kJet4 : kJet3;
    std::unique_ptr<PageFile> opened(new PageFile(file, std::move(bytes), fmt));
    if (opened->pageCount() < 3)
        return Error{"not a Jet database (file too short)"};
    return opened;
}

Result<std::unique_ptr<PageFile>> PageFile::open(const std::filesystem::path& path)
{
    std::FILE* f = openForReading(path);
    if (!f)
        return Error{"cannot open " + path.string()};
    // Unbuffered: every page read goes to the file, so other connections' writes show.
    std::setvbuf(f, nullptr, _IONBF, 0);
    return create(f, {});
}

Result<std::unique_ptr<PageFile>> PageFile::fromBytes(std::vector<uint8_t> bytes)
{
    return create(nullptr, std::move(bytes));
}

uint32_t PageFile::pageCount() const
{
    uint64_t pages = (file_ ? fileSize(file_) : memory_.size()) / format_->pageSize;
    return static_cast<uint32_t>(std::min<uint64_t>(pages, 0xFFFFFF)); // page numbers are 24 bits in row pointers
}

std::vector<uint8_t> PageFile::readPage(uint32_t n) const
{
    // A page past the end reads short, like any failed read.
    std::vector<uint8_t> page(format_->pageSize);
    const uint64_t offset = uint64_t(n) * format_->pageSize;
    if (!file_ && offset + page.size() <= memory_.size())
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), page.size(), page.begin());
    else if (!file_ || n > 0xFFFFFF || !seekTo(file_, offset) ||
             std::fread(page.data(), 1, page.size(), file_) != page.size())
        throw FormatError("cannot read page " + std::to_string(n) + " (past the end of the file?)");
    applyPageCipher(page, n);
    return page;
}

void PageFile::applyPageCipher(std::span<uint8_t> page, uint32_t n) const
{
    if (dbKey_ == 0 || n == 0)
        return;
    uint32_t k = dbKey_ ^ n;
    const uint8_t key[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
    Rc4(key).apply(page);
}

} // namespace jet
