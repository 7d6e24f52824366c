/*
 * Writes and reads the MR2 property blob that marks columns as Required. After the 4-byte
 * signature come chunks, each framed by a u32 length counting its 6-byte frame and a u16 type; the
 * names chunk lists property names, and a column chunk holds a name block followed by entries that
 * refer to those names by index. Decoding returns the columns whose boolean Required entry has a
 * nonzero first value byte, and stops at the first chunk length that is too short or runs past the
 * blob.
 */
#include "jet/Properties.h"

#include "jet/ByteCursor.h"
#include "jet/PageImages.h"
#include "jet/Text.h"

namespace jet {

namespace {

constexpr uint16_t kNamesChunk = 0x80;
constexpr uint16_t kColumnChunk = 0x01;
constexpr uint8_t kBooleanProperty = 1;
const std::u16string kRequired = u"Required";

void appendChunk(Bytes& blob, uint16_t type, const Bytes& body)
{
    // The length includes its own 4 bytes and the 2-byte type.
    appendU32(blob, uint32_t(body.size() + 6));
    appendU16(blob, type);
    blob.insert(blob.end(), body.begin(), body.end());
}

} // namespace

Bytes encodeRequiredColumns(const std::vector<std::u16string>& columns)
{
    if (columns.empty())
        return {};
    Bytes blob = {'M', 'R', '2', 0};
    Bytes names;
    appendU16(names, uint16_t(kRequired.size() * 2));
    appendUcs2(names, kRequired);
    appendChunk(blob, kNamesChunk, names);
    for (const std::u16string& column : columns) {
        Bytes body;
        // The name block counts its own 4-byte length and 2-byte name length: a column "Ab" gives
        // 6 + 4 = 10.
        appendU32(body, uint32_t(6 + column.size() * 2));
        appendU16(body, uint16_t(column.size() * 2));
        appendUcs2(body, column);
        // u16 length, flag byte, type byte, u16 name index, u16 value length and a 1-byte value: 2
        // + 1 + 1 + 2 + 2 + 1 = 9.
        appendU16(body, 9);  // entry length
        body.push_back(1);   // a DDL property
        body.push_back(kBooleanProperty);
        appendU16(body, 0);  // name index of "Required"
        appendU16(body, 1);
        body.push_back(1);
        appendChunk(blob, kColumnChunk, body);
    }
    return blob;
}

std::vector<std::u16string> decodeRequiredColumns(const Bytes& blob)
{
    std::vector<std::u16string> required;
    if (blob.size() < 4 || blob[0] != 'M' || blob[1] != 'R' || blob[2] != '2' || blob[3] != 0)
        return required;
    std::vector<std::u16string> names;
    ByteCursor c(blob.data(), blob.size());
    c.seek(4);
    while (c.ok() && c.remaining() >= 6) {
        size_t start = c.position();
        uint32_t length = c.u32();
        uint16_t type = c.u16();
        // Measured from the chunk's start against the blob's size, so a chunk claiming more than
        // is left ends the decoding.
        if (length < 6 || length > blob.size() - start)
            break;
        size_t end = start + length;
        if (type == kNamesChunk) {
            while (c.ok() && c.position() + 2 <= end) {
                uint16_t n = c.u16();
                names.push_back(decodeJet4Text(c.bytes(n)));
            }
        } else if (type == 0x00 || type == kColumnChunk) {
            size_t block = c.position();
            uint32_t blockLength = c.u32();
            uint16_t nameLength = c.u16();
            std::u16string column = decodeJet4Text(c.bytes(nameLength));
            // Jumps by the block's own length, passing any bytes after the name.
            c.seek(block + blockLength);
            // Eight bytes are an entry's fixed fields before its value.
            while (c.ok() && c.position() + 8 <= end) {
                size_t entry = c.position();
                uint16_t entryLength = c.u16();
                c.skip(1);
                uint8_t dataType = c.u8();
                uint16_t nameIndex = c.u16();
                uint16_t valueLength = c.u16();
                auto value = c.bytes(valueLength);
                // A length under 8 would not move the cursor past the entry's fields, and a zero
                // length would loop in place.
                if (entryLength < 8)
                    break;
                if (type == kColumnChunk && dataType == kBooleanProperty && nameIndex < names.size() &&
                    names[nameIndex] == kRequired && !value.empty() && value[0] != 0)
                    required.push_back(column);
                c.seek(entry + entryLength);
            }
        }
        // Jumps to the chunk's end however far its parsing got.
        c.seek(end);
    }
    return required;
}

} // namespace jet
