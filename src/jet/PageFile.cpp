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

PageFile::PageFile(std::FILE* file, const FormatConstants& format) : file_(file), format_(&format) {}

PageFile::~PageFile()
{
    std::fclose(file_);
}

Result<std::unique_ptr<PageFile>> PageFile::open(const std::filesystem::path& path)
{
    std::FILE* f = openForReading(path);
    if (!f)
        return Error{"cannot open " + path.string()};
    // Unbuffered: every page read goes to the file, so other connections' writes show.
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::unique_ptr<PageFile> file;
    uint8_t first[0x20] = {};
    bool readable = seekTo(f, 0) && std::fread(first, 1, sizeof first, f) == sizeof first;
    Result<Version> version = readable ? guarded([&] { return detectVersion(first); })
                                       : Result<Version>(Error{"not a Jet database (file too short)"});
    if (!version) {
        std::fclose(f);
        return Error{version.error()};
    }
    const FormatConstants& fmt = version.value() == Version::Jet4 ? kJet4 : kJet3;
    std::unique_ptr<PageFile> opened(new PageFile(f, fmt));
    if (opened->pageCount() < 3)
        return Error{"not a Jet database (file too short)"};
    return opened;
}

uint32_t PageFile::pageCount() const
{
    uint64_t pages = fileSize(file_) / format_->pageSize;
    return static_cast<uint32_t>(std::min<uint64_t>(pages, 0xFFFFFF)); // page numbers are 24 bits in row pointers
}

std::vector<uint8_t> PageFile::readPage(uint32_t n) const
{
    // A page past the end reads short, like any failed read.
    std::vector<uint8_t> page(format_->pageSize);
    if (n > 0xFFFFFF || !seekTo(file_, uint64_t(n) * format_->pageSize) ||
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
