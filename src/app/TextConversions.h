#pragma once
// The fixed conversions between texts, numbers and date-times. Texts are GBK byte
// strings; numbers are doubles; integers are 32-bit; date-times are OLE Automation
// dates (days since 1899-12-30, the fraction's absolute value is the time of day).
// None of them fails: every input has a defined result.
#include <cstdint>
#include <string>

namespace app {

std::string integerToText(int32_t value);
std::string numberToText(double value);
double textToNumber(const std::string& text);
int32_t textToInteger(const std::string& text);
std::string dateTimeToText(double dateTime);
double roundNumber(double value, int decimals);

} // namespace app
