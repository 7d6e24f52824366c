/*
 * Recognises and decodes page 0 of a Jet 3 or Jet 4 file. detectVersion checks the leading zero,
 * the engine name and the version byte. decodeHeader unmasks a copy of the first 0x100 bytes
 * through applyHeaderMask, then reads the code page, the key, the sort order and the password at
 * fixed offsets; for Jet 4 it also reads the sort version and the creation date. A wrong signature
 * or a short page throws FormatError.
 */
#include "jet/Header.h"

#include "jet/ByteCursor.h"
#include "jet/Rc4.h"
#include "jet/Result.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace jet {

namespace {

constexpr size_t kMaskStart = 0x18;
constexpr size_t kPasswordOffset = 0x42;
constexpr char kEngineName[] = "Standard Jet DB";

// Jet 4 masks 128 bytes (0x18..0x97) and Jet 3 masks 126.
size_t maskLength(Version v) { return v == Version::Jet4 ? 128 : 126; }

} // namespace

Version detectVersion(std::span<const uint8_t> firstBytes)
{
    if (firstBytes.size() < 0x15 || firstBytes[0] != 0 ||
        std::memcmp(firstBytes.data() + 4, kEngineName, sizeof kEngineName - 1) != 0)
        throw FormatError("not a Jet database");
    switch (firstBytes[0x14]) {
    case 0: return Version::Jet3;
    case 1: return Version::Jet4;
    default: throw FormatError("unsupported Jet version (Access 2007 or later format)");
    }
}

void applyHeaderMask(std::span<uint8_t> page0, Version version)
{
    static const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    size_t len = maskLength(version);
    // The length is checked before the keystream is applied, so a short page throws instead of
    // being read past its end.
    if (page0.size() < kMaskStart + len)
        throw FormatError("database header is truncated");
    Rc4(key).apply(page0.subspan(kMaskStart, len));
}

Header decodeHeader(std::span<const uint8_t> page0)
{
    Header h;
    h.version = detectVersion(page0);
    // Works on a copy so the caller's page stays masked. A page shorter than 0x100 is copied
    // whole, and applyHeaderMask then rejects it if it is too short.
    std::vector<uint8_t> plain(page0.begin(), page0.begin() + std::min<size_t>(page0.size(), 0x100));
    applyHeaderMask(plain, h.version);

    ByteCursor c(plain.data(), plain.size());
    c.seek(0x3C);
    h.codePage = c.u16();
    h.dbKey = c.u32();
    c.seek(kPasswordOffset);
    // The Jet 3 password is 8-bit: each byte becomes one char16_t, and the first zero byte ends
    // it.
    if (h.version == Version::Jet3) {
        auto pw = c.bytes(20);
        for (uint8_t b : pw) {
            if (b == 0)
                break;
            h.password.push_back(b);
        }
        c.seek(0x3A);
        h.sortOrder = c.u16();
    } else {
        auto pw = c.bytes(40);
        c.seek(0x6E);
        h.sortOrder = c.u16();
        h.sortOrder |= uint32_t(c.u8()) << 16;
        h.sortVersion = c.u8();
        c.seek(0x72);
        h.created = c.f64();
        // The password is masked by the 4 bytes of the truncated creation date.
        int32_t maskValue = 0;
        // Only a finite date within int32 range is truncated into the mask. Any other date gives
        // mask 0, so the bytes are read unchanged.
        if (std::isfinite(h.created) && std::fabs(h.created) < 2147483647.0)
            maskValue = static_cast<int32_t>(h.created);
        uint32_t m = static_cast<uint32_t>(maskValue);
        const uint8_t mask[4] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)};
        // Each two-byte unit is XORed, low byte first, with the mask bytes at its offset mod 4. A
        // zero unit ends the password.
        for (size_t i = 0; i + 1 < pw.size(); i += 2) {
            char16_t ch = static_cast<char16_t>((pw[i] ^ mask[i % 4]) | ((pw[i + 1] ^ mask[(i + 1) % 4]) << 8));
            if (ch == 0)
                break;
            h.password.push_back(ch);
        }
    }
    // A failed read anywhere above is reported here as a truncated header.
    if (!c.ok())
        throw FormatError("database header is truncated");
    return h;
}

} // namespace jet
