/*
 * Implements RC4: the constructor runs the key schedule to shuffle the 256-byte state, and each
 * apply call continues from the saved i and j, so consecutive calls draw one unbroken keystream.
 */
#include "jet/Rc4.h"

#include <utility>

namespace jet {

Rc4::Rc4(std::span<const uint8_t> key)
{
    for (int k = 0; k < 256; ++k)
        s_[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + s_[k] + (key.empty() ? 0 : key[k % key.size()]));
        std::swap(s_[k], s_[j]);
    }
}

void Rc4::apply(std::span<uint8_t> data)
{
    for (uint8_t& b : data) {
        i_ = static_cast<uint8_t>(i_ + 1);
        j_ = static_cast<uint8_t>(j_ + s_[i_]);
        std::swap(s_[i_], s_[j_]);
        b ^= s_[static_cast<uint8_t>(s_[i_] + s_[j_])];
    }
}

} // namespace jet
