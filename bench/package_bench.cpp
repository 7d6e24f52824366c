// package_bench: the package codec against zlib alone, on a 64 MiB database-like input.
//
// Prints, from one run:
//   encode / compress2   encodePackage time over zlib's compress2 at level 6 on the same bytes
//   decode / inflate     decodePackage time over zlib's inflate of compress2's stream into a
//                        buffer allocated beforehand
//   streamed / inflate   the same for PackageDecoder fed in pieces, its data only counted
//   decode peak / size   the peak of resident memory that decodePackage adds, over the data
//                        size, and the same for the streamed decode
//
// Times are the best of three. The peak is measured in a child process: it resets its
// high-water mark of resident memory (/proc/self/clear_refs, "5"), decodes, and reads
// VmHWM from /proc/self/status; the child's baseline already holds the package, so the
// difference is what decoding allocates and touches. Large blocks are kept out of the
// reused heap (a fixed mmap threshold), so freed memory that is still resident cannot
// hide an allocation. Build it in Release.
#include "package/PackageCodec.h"

#include <zlib.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

using package::Bytes;

namespace {

constexpr size_t kDataSize = 64u << 20;
constexpr size_t kPageSize = 4096;
const std::string kBenchKey = "bench key, not a real one";

void put(Bytes& page, size_t at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        page[at + i] = static_cast<char>(v >> (8 * i));
}

std::string utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Pages like a Jet 4 file's: a fifth left empty, some index pages of sorted keys, and
// data pages whose rows (numbers, dates, UTF-16 names) fill them from the end, leaving
// zeros in the middle.
Bytes databaseLike(size_t size)
{
    static const char* names[] = {"Zhang Wei", "Wang Fang", "Li Na", "Liu Yang", "Chen Jing", "Yang Li",
                                  "Zhao Lei", "Huang Min", "Zhou Jie", "Wu Tao", "Xu Qiang", "Sun Yan"};
    static const char* departments[] = {"a", "b", "com", "office"};
    std::mt19937 rng(20240607);
    Bytes out;
    out.reserve(size);
    for (uint32_t pageNumber = 0; out.size() < size; ++pageNumber) {
        Bytes page(kPageSize, '\0');
        const unsigned kind = rng() % 10;
        if (kind >= 2 && kind < 4) {  // index page: increasing keys with page pointers
            page[0] = 0x04;
            uint32_t key = rng() % 1000;
            for (size_t at = 0x1e0; at + 12 <= kPageSize; at += 12) {
                key += 1 + rng() % 5;
                put(page, at, 0x7f000000u | key, 4);
                put(page, at + 4, rng() % 4096, 4);
                put(page, at + 8, rng() % 256, 1);
            }
        } else if (kind >= 4) {  // data page
            page[0] = 0x01;
            page[1] = 0x01;
            put(page, 4, 2 + rng() % 50, 4);
            size_t end = kPageSize;
            const size_t fill = kPageSize * (30 + rng() % 65) / 100;
            uint16_t rows = 0;
            while (kPageSize - end < fill) {
                std::string row(24, '\0');
                put(row, 0, pageNumber * 40 + rows, 4);
                put(row, 4, rng() % 9, 1);
                put(row, 8, 0x40e0000000000000ull + (uint64_t(rng() % 1000) << 32), 8);
                put(row, 16, 0x40e5b00000000000ull + (uint64_t(rng() % 4000) << 36), 8);
                row += utf16(names[rng() % std::size(names)]) + utf16(departments[rng() % 4]) + utf16("member");
                row += std::string(4, '\0');
                if (end < 14 + 2 * rows + row.size() + 2)
                    break;
                end -= row.size();
                page.replace(end, row.size(), row);
                put(page, 14 + 2 * rows, end, 2);
                ++rows;
            }
            put(page, 12, rows, 2);
            put(page, 2, end - (14 + 2 * rows), 2);
        }
        out += page;
    }
    out.resize(size);
    return out;
}

double bestSeconds(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

long statusKib(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

// The package decoded in pieces of 64 KiB by PackageDecoder into a sink that only
// counts, as taolin-pkg and the client decode into a file; the count of bytes decoded.
size_t decodeStreamed(const Bytes& pkg)
{
    size_t count = 0;
    package::PackageDecoder decoder(kBenchKey, [&count](std::string_view data) {
        count += data.size();
        return true;
    });
    for (size_t at = 0; at < pkg.size(); at += 64 * 1024)
        decoder.feed(std::string_view(pkg).substr(at, 64 * 1024));
    return decoder.finish() == package::DecodeFailure::None ? count : 0;
}

// Bytes of resident memory that decode (which gives the size it decoded) adds at its
// peak, or -1 when unmeasurable.
long long decodePeakBytes(const std::function<size_t()>& decode)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        long long added = -1;
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        const long before = statusKib("VmHWM:");
        if (reset && before > 0) {
            const size_t decoded = decode();
            added = (statusKib("VmHWM:") - before) * 1024LL;
            if (decoded != kDataSize)
                added = -1;
        }
        (void)!write(fds[1], &added, sizeof added);
        _exit(0);
    }
    long long added = -1;
    if (child < 0 || read(fds[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(fds[0]);
    close(fds[1]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return added;
}

} // namespace

int main()
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const Bytes data = databaseLike(kDataSize);

    Bytes stream(compressBound(data.size()), '\0');
    uLongf streamSize = 0;
    const double compressTime = bestSeconds([&] {
        streamSize = stream.size();
        compress2(reinterpret_cast<Bytef*>(stream.data()), &streamSize,
                  reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    });
    stream.resize(streamSize);

    Bytes pkg;
    const double encodeTime = bestSeconds([&] { pkg = package::encodePackage(data, kBenchKey); });

    Bytes inflated(data.size(), '\0');
    const double inflateTime = bestSeconds([&] {
        uLongf size = inflated.size();
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size());
    });

    Bytes decoded;
    const double decodeTime = bestSeconds([&] { decoded = package::decodePackage(pkg, kBenchKey); });
    if (decoded != data || inflated != data) {
        std::fprintf(stderr, "package_bench: a round trip lost bytes\n");
        return 1;
    }
    decoded.clear();
    decoded.shrink_to_fit();
    const double streamTime = bestSeconds([&] { decodeStreamed(pkg); });
    const long long peak = decodePeakBytes([&] { return package::decodePackage(pkg, kBenchKey).size(); });
    const long long streamPeak = decodePeakBytes([&] { return decodeStreamed(pkg); });

    const double mib = data.size() / double(1 << 20);
    std::printf("input: %.0f MiB database-like, package %.2f MiB (%.1f%% of the input)\n", mib,
                pkg.size() / double(1 << 20), 100.0 * pkg.size() / data.size());
    std::printf("encode %.3f s / compress2 %.3f s = %.2f\n", encodeTime, compressTime, encodeTime / compressTime);
    std::printf("decode %.3f s / inflate %.3f s = %.2f\n", decodeTime, inflateTime, decodeTime / inflateTime);
    std::printf("streamed decode %.3f s / inflate %.3f s = %.2f\n", streamTime, inflateTime, streamTime / inflateTime);
    for (const auto& [what, bytes] : {std::pair{"decode", peak}, std::pair{"streamed decode", streamPeak}}) {
        if (bytes >= 0)
            std::printf("%s peak memory %.1f MiB / data %.0f MiB = %.3f\n", what, bytes / double(1 << 20), mib,
                        double(bytes) / data.size());
        else
            std::printf("%s peak memory: not measurable here (needs Linux /proc/self/clear_refs)\n", what);
    }
    return 0;
}
