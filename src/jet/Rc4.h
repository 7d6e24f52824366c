#pragma once
// RC4 keystream, as used for the header mask and for enciphered pages.
#include <cstdint>
#include <span>

namespace jet {

class Rc4 {
public:
    explicit Rc4(std::span<const uint8_t> key);
    // XORs data with the next keystream bytes (enciphering and deciphering are the same).
    void apply(std::span<uint8_t> data);

private:
    uint8_t s_[256];
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

} // namespace jet
