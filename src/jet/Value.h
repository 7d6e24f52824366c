#pragma once
// One cell of a row, as the engine hands it out.
//
// Text (Text and Memo columns, names) is UTF-16 exactly as stored, so nothing is lost
// between reading and writing back; Text.h converts to and from UTF-8.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct Currency {
    int64_t units = 0; // value × 10 000
    bool operator==(const Currency&) const = default;
};

struct DateTime {
    double days = 0; // OLE date: days since 1899-12-30 00:00, fraction = time of day
    bool operator==(const DateTime&) const = default;
};

struct Guid {
    std::array<uint8_t, 16> bytes{}; // as stored: Data1..Data3 little-endian, then 8 bytes
    bool operator==(const Guid&) const = default;
};

struct Decimal {
    bool negative = false;
    uint64_t high = 0; // 96..127 bits are used by Access; the magnitude is high:low
    uint64_t low = 0;
    uint8_t precision = 0;
    uint8_t scale = 0; // value = magnitude × 10^-scale
    bool operator==(const Decimal&) const = default;
};

using Bytes = std::vector<uint8_t>;

// monostate = NULL. Per column type: Boolean bool, Byte uint8_t, Integer int16_t,
// Long int32_t, Currency, Single float, Double double, DateTime, Text/Memo u16string,
// Binary/OLE Bytes, Guid, Numeric Decimal.
using Value = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, Currency, float, double,
                           DateTime, std::u16string, Bytes, Guid, Decimal>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Text forms used by the tools (and handy for tests).
std::string decimalToString(const Decimal& d);      // "-12.50": exactly `scale` decimals
std::string currencyToString(const Currency& c);    // "3.5": up to four decimals
std::string dateTimeToString(const DateTime& d);    // "YYYY-MM-DD HH:MM:SS", rounded to the second
std::string guidToString(const Guid& g);            // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string doubleToString(double v);               // shortest form that reads back exactly
std::string floatToString(float v);
// The same forms appended to out, for writers that build one long text.
void appendDecimal(const Decimal& d, std::string& out);
void appendCurrency(const Currency& c, std::string& out);
void appendDateTime(const DateTime& d, std::string& out);
void appendGuid(const Guid& g, std::string& out);

} // namespace jet
