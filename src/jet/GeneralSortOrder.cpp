/*
 * Builds index keys for text in the General sort order. On first use the generated runs are
 * expanded into a 65536-entry table indexed by code unit. appendGeneralLegacyText walks the text
 * and writes inline bytes straight to the output. Meanwhile it gathers extra bytes, two-bit flags
 * and unprintable entries on the side, then appends them after the end-of-text byte. Extras
 * records how many inline positions its bytes cover, so that padding and the unprintables' offsets
 * line up with the inline characters.
 */
#include "jet/GeneralSortOrder.h"

#include "jet/GeneralSortOrderCodes.h"

#include <memory>

namespace jet {
namespace {

// One code unit's codes, unpacked from the runs for a lookup by index.
struct CharCode {
    SortCodeKind kind;
    // The lengths and the flag are masked to their bit widths when unpacked (3, 2 and 2 bits), so
    // larger run values are cut short rather than rejected.
    uint8_t inlineLength : 3;
    uint8_t extraLength : 2;
    uint8_t flag : 2;
    uint8_t bytes[4]; // the inline bytes; for an unprintable or a modifier, bytes[0] is its code
    uint8_t extra[2];
};

using CodeTable = std::unique_ptr<CharCode[]>;

CodeTable unpackRuns()
{
    // One entry per UTF-16 code unit, filled from the runs.
    CodeTable table(new CharCode[0x10000]);
    for (const SortCodeRun& run : generalSortCodeRuns()) {
        for (uint32_t c = run.first; c <= run.last; ++c) {
            // The step is signed and multiplied as int32 before wrapping into uint32_t. Value
            // 0x100 with step -1 therefore gives 0xFF for the run's second unit.
            const uint32_t value = run.value + uint32_t(int32_t(c - run.first) * run.step);
            CharCode& code = table[c];
            code.kind = run.kind;
            code.inlineLength = run.inlineLength & 7;
            code.extraLength = run.extraLength & 3;
            code.flag = run.flag & 3;
            // A unit with no inline bytes still gets its value as one byte in bytes[0], which is
            // where unprintables and modifiers keep their code. Values are big-endian:
            // inlineLength 2 with value 0x1234 gives 12 34 00 00.
            const uint8_t valueLength = run.inlineLength ? run.inlineLength : 1;
            for (uint8_t i = 0; i < 4; ++i)
                code.bytes[i] = i < valueLength ? uint8_t(value >> (8 * (valueLength - 1 - i))) : 0;
            // With two extra bytes, extra[0] is the high byte and extra[1] the low one. With one,
            // both hold the low byte, and only extra[0] is copied out.
            code.extra[0] = uint8_t(run.extraLength == 2 ? run.extra >> 8 : run.extra);
            code.extra[1] = uint8_t(run.extra);
        }
    }
    return table;
}

const CharCode& codeOf(char16_t c)
{
    // Built once, on the first call; initialising a function-local static is thread-safe from
    // C++11 on.
    static const CodeTable table = unpackRuns();
    return table[c];
}

constexpr uint8_t kEndOfText = 0x01;
constexpr uint8_t kNoExtra = 0x02;
constexpr uint8_t kUnprintableMarker = 0x06;
constexpr uint8_t kFlagByte = 0x80;
constexpr uint8_t kFlagEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kFlagsBeforeUnprintables = 0xFF;
constexpr uint8_t kDroppedFlag = 3;
// Counted in UTF-16 code units, so a surrogate pair uses two of the 255.
constexpr size_t kMaxIndexedChars = 255;

// The extra bytes of one value, with the inline positions they cover.
struct Extras {
    std::vector<uint8_t> bytes;
    size_t covered = 0; // inline positions accounted for
    size_t prefix = 0;  // 1 when a modifier came before any extra byte

    // Fills the positions that have no extra bytes with 0x02. For example, covered 1 and position
    // 4 appends three 0x02 bytes and sets covered to 4.
    void padTo(size_t position)
    {
        if (covered < position) {
            bytes.insert(bytes.end(), position - covered, kNoExtra);
            covered = position;
        }
    }
};

// Trailing flags of 3 are dropped first. The rest are packed three to a byte behind the 0x80 bit,
// first flag in the highest pair: flags 2,3,2 give 0xAE, and a lone 2 gives 0xA0. The fixed end
// sequence follows even when every flag was dropped.
void appendFlags(std::vector<uint8_t>& out, std::vector<uint8_t> flags)
{
    while (!flags.empty() && flags.back() == kDroppedFlag)
        flags.pop_back();
    for (size_t i = 0; i < flags.size(); i += 3) {
        uint8_t b = kFlagByte;
        for (size_t k = 0; k < 3 && i + k < flags.size(); ++k)
            b |= uint8_t(flags[i + k] << (2 * (2 - k)));
        out.push_back(b);
    }
    out.insert(out.end(), std::begin(kFlagEnd), std::end(kFlagEnd));
}

} // namespace

void appendGeneralLegacyText(std::vector<uint8_t>& out, std::u16string_view text, bool ascending)
{
    // Cut to 255 code units before trailing spaces are stripped, so spaces that end up last after
    // the cut are stripped too.
    text = text.substr(0, kMaxIndexedChars);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);

    const size_t start = out.size();
    Extras extras;
    std::vector<uint8_t> unprintables;
    std::vector<uint8_t> flags;
    size_t position = 0; // characters that produced inline bytes so far
    for (char16_t c : text) {
        const CharCode& code = codeOf(c);
        // The position before this character. Modifiers and unprintables use it but do not advance
        // it.
        const size_t here = position;
        switch (code.kind) {
        case SortCodeKind::Ignored:
            break;
        case SortCodeKind::Simple:
            out.insert(out.end(), code.bytes, code.bytes + code.inlineLength);
            ++position;
            break;
        case SortCodeKind::International:
            out.insert(out.end(), code.bytes, code.bytes + code.inlineLength);
            ++position;
            // Pads up to this character's position, and then its extra bytes cover that one
            // position.
            if (code.extraLength) {
                extras.padTo(here);
                extras.bytes.insert(extras.bytes.end(), code.extra, code.extra + code.extraLength);
                ++extras.covered;
            }
            if (code.flag)
                flags.push_back(code.flag);
            break;
        case SortCodeKind::Modifier:
            // Padding comes first, so a modifier after a character without extras adds to that
            // character's 0x02 pad. The sum wraps modulo 256. With no extra byte at all yet, the
            // modifier's code becomes a leading byte, and prefix makes later unprintable offsets
            // discount it.
            extras.padTo(here);
            if (!extras.bytes.empty()) {
                extras.bytes.back() = uint8_t(extras.bytes.back() + code.bytes[0]);
            } else {
                extras.bytes.push_back(code.bytes[0]);
                extras.prefix = 1;
            }
            break;
        case SortCodeKind::Unprintable: {
            // q counts places in extra bytes. Example: extras 02 05 cover 2 positions with no
            // prefix, and an unprintable comes at position 3. Then q = 2 + 1 - 0 = 3 and the
            // offset is 0x8000 | 19 = 0x8013.
            const size_t q = extras.bytes.size() + (here - extras.covered) - extras.prefix;
            const uint16_t offset = static_cast<uint16_t>(0x8000 | (7 + 4 * q));
            unprintables.insert(unprintables.end(), {static_cast<uint8_t>(offset >> 8),
                                                     static_cast<uint8_t>(offset & 0xFF),
                                                     kUnprintableMarker, code.bytes[0]});
            break;
        }
        }
    }

    out.push_back(kEndOfText);
    // Trailing bytes 0x00..0x02, whether padding or modifier sums that landed there, are trimmed.
    // An extras list made only of such bytes vanishes.
    while (!extras.bytes.empty() && extras.bytes.back() <= kNoExtra)
        extras.bytes.pop_back();
    out.insert(out.end(), extras.bytes.begin(), extras.bytes.end());
    // The tail is written only when there are flags or unprintables, and the FF separator only
    // when both are present.
    if (!flags.empty() || !unprintables.empty()) {
        out.insert(out.end(), {kEndOfText, kEndOfText});
        if (!flags.empty()) {
            appendFlags(out, std::move(flags));
            if (!unprintables.empty())
                out.push_back(kFlagsBeforeUnprintables);
        }
        if (!unprintables.empty()) {
            out.push_back(kEndOfText);
            out.insert(out.end(), unprintables.begin(), unprintables.end());
        }
    }
    // The extra 0x00 is appended before the inversion, so it becomes 0xFF. Every byte from this
    // value's start is inverted, but the closing 0x00 pushed afterwards is not.
    if (!ascending) {
        out.push_back(0x00);
        for (size_t i = start; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>(~out[i]);
    }
    out.push_back(0x00);
}

} // namespace jet
