// libFuzzer target: the text-to-number, text-to-integer and text-to-date conversions over
// any GBK bytes, and the number-to-text ones over any eight bytes taken as a double.
#include "app/TextConversions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double number = app::textToNumber(text);
    app::textToInteger(text);
    // Whatever is typed, the date is one of the years 100 to 9999.
    const double typedDate = app::textToDateTime(text);
    if (!(typedDate > -657435.0 && typedDate < 2958466.0))
        std::abort();
    // A number written out reads back as the same text.
    if (std::isfinite(number) && app::numberToText(app::textToNumber(app::numberToText(number))) != app::numberToText(number))
        std::abort();
    if (size >= 8) {
        double value;
        std::memcpy(&value, data, sizeof value);
        app::numberToText(value);
        // A date written out and typed back in is the same date.
        const std::string date = app::dateTimeToText(value);
        if (app::dateTimeToText(app::textToDateTime(date)) != date)
            std::abort();
        app::roundNumber(value, size > 8 ? int(int8_t(data[8])) : 2);
    }
    return 0;
}
