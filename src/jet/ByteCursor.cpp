/*
 * Reads little-endian values from a fixed byte range. take checks the bounds before each read, and
 * the position advances only after the check succeeds. Once a read fails, every later read, skip
 * and seek fails too.
 */
#include "jet/ByteCursor.h"

#include "jet/Coding.h"

#include <cstring>

namespace jet {

bool ByteCursor::take(size_t count)
{
    // Comparing count with size_ - pos_ cannot overflow. With size 10 and position 8, a u32 asks
    // for 4 > 2 bytes, fails, and the position stays at 8.
    if (failed_ || count > size_ - pos_) {
        failed_ = true;
        return false;
    }
    return true;
}

void ByteCursor::seek(size_t offset)
{
    // Seeking to exactly size_ is allowed and leaves nothing to read.
    if (failed_ || offset > size_) {
        failed_ = true;
        return;
    }
    pos_ = offset;
}

void ByteCursor::skip(size_t count)
{
    if (take(count))
        pos_ += count;
}

template <class T>
T ByteCursor::next(size_t count, T (*decode)(std::span<const uint8_t>, size_t))
{
    if (!take(count))
        return 0;
    const T v = decode({data_, size_}, pos_);
    pos_ += count;
    return v;
}

uint8_t ByteCursor::u8()
{
    if (!take(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteCursor::u16() { return next<uint16_t>(2, getU16); }
uint32_t ByteCursor::u24() { return next<uint32_t>(3, getU24); }
uint32_t ByteCursor::u32() { return next<uint32_t>(4, getU32); }
uint64_t ByteCursor::u64() { return next<uint64_t>(8, getU64); }

double ByteCursor::f64()
{
    // A failed read gives zero bits, which read as 0.0.
    uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float ByteCursor::f32()
{
    uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::span<const uint8_t> ByteCursor::bytes(size_t count)
{
    if (!take(count))
        return {};
    std::span<const uint8_t> v(data_ + pos_, count);
    pos_ += count;
    return v;
}

} // namespace jet
