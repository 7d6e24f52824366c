#include "jet/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kOleEpochFromUnixDays = -25569; // 1899-12-30

} // namespace

std::string doubleToString(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string floatToString(float v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string currencyToString(const Currency& c)
{
    uint64_t mag = c.units < 0 ? 0 - static_cast<uint64_t>(c.units) : static_cast<uint64_t>(c.units);
    std::string s = c.units < 0 ? "-" : "";
    s += std::to_string(mag / 10000);
    unsigned frac = static_cast<unsigned>(mag % 10000);
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%04u", frac);
        std::string f = buf;
        while (f.back() == '0')
            f.pop_back();
        s += f;
    }
    return s;
}

std::string decimalToString(const Decimal& d)
{
    unsigned __int128 mag = (static_cast<unsigned __int128>(d.high) << 64) | d.low;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
        mag /= 10;
    } while (mag != 0);
    if (d.scale > 0) {
        if (digits.size() <= d.scale)
            digits.insert(0, d.scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - d.scale, 1, '.');
    }
    bool zero = digits.find_first_not_of("0.") == std::string::npos;
    return d.negative && !zero ? '-' + digits : digits;
}

std::string dateTimeToString(const DateTime& d)
{
    // Outside Access's range (years 100-9999) there is no calendar form worth printing.
    if (!std::isfinite(d.days) || d.days < -657435.0 || d.days > 2958466.0)
        return doubleToString(d.days);
    int64_t day = static_cast<int64_t>(std::trunc(d.days));
    // The fraction is the time of day even for negative dates.
    int64_t seconds = std::llround(std::fabs(d.days - static_cast<double>(day)) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += 1;
    }
    int64_t y;
    unsigned m, dd;
    civilFromDays(day + kOleEpochFromUnixDays, y, m, dd);
    char buf[64];  // room for what the format writes for any year, not only the four-digit ones
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, dd,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

std::string guidToString(const Guid& g)
{
    const auto& b = g.bytes;
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return buf;
}

} // namespace jet
