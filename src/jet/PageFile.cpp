#include "jet/PageFile.h"

#include "jet/Header.h"
#include "jet/Rc4.h"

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

} // namespace

PageFile::PageFile(std::FILE* file, const FormatConstants& format, uint32_t pageCount)
    : file_(file), format_(&format), pageCount_(pageCount)
{
}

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
    uint64_t size = 0;
    if (seekTo(f, 0) && std::fseek(f, 0, SEEK_END) == 0) {
#ifdef _WIN32
        size = static_cast<uint64_t>(_ftelli64(f));
#else
        size = static_cast<uint64_t>(ftello(f));
#endif
    }
    uint64_t pages = size / fmt.pageSize;
    if (pages < 3) {
        std::fclose(f);
        return Error{"not a Jet database (file too short)"};
    }
    if (pages > 0xFFFFFF) // page numbers are 24 bits in row pointers
        pages = 0xFFFFFF;
    return std::unique_ptr<PageFile>(new PageFile(f, fmt, static_cast<uint32_t>(pages)));
}

std::vector<uint8_t> PageFile::readPage(uint32_t n) const
{
    if (n >= pageCount_)
        throw FormatError("page " + std::to_string(n) + " is past the end of the file");
    std::vector<uint8_t> page(format_->pageSize);
    if (!seekTo(file_, uint64_t(n) * format_->pageSize) || std::fread(page.data(), 1, page.size(), file_) != page.size())
        throw FormatError("cannot read page " + std::to_string(n));
    if (dbKey_ != 0 && n != 0) {
        uint32_t k = dbKey_ ^ n;
        const uint8_t key[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
        Rc4(key).apply(page);
    }
    return page;
}

} // namespace jet
