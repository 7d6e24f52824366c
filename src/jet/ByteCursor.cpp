#include "jet/ByteCursor.h"

#include <cstring>

namespace jet {

bool ByteCursor::take(size_t count)
{
    if (failed_ || count > size_ - pos_) {
        failed_ = true;
        return false;
    }
    return true;
}

void ByteCursor::seek(size_t offset)
{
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

uint8_t ByteCursor::u8()
{
    if (!take(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteCursor::u16()
{
    if (!take(2))
        return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t ByteCursor::u24()
{
    if (!take(3))
        return 0;
    uint32_t v = data_[pos_] | (data_[pos_ + 1] << 8) | (uint32_t(data_[pos_ + 2]) << 16);
    pos_ += 3;
    return v;
}

uint32_t ByteCursor::u32()
{
    if (!take(4))
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | data_[pos_ + i];
    pos_ += 4;
    return v;
}

uint64_t ByteCursor::u64()
{
    if (!take(8))
        return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | data_[pos_ + i];
    pos_ += 8;
    return v;
}

double ByteCursor::f64()
{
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
