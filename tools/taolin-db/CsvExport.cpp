#include "CsvExport.h"

#include "jet/Text.h"

namespace taolin_db {

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// Names are quoted only when they must be.
std::string headerCell(const std::string& name)
{
    return name.find_first_of(",\"\r\n") == std::string::npos ? name : quoted(name);
}

std::string hex(const jet::Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct CellText {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool v) const { return v ? "1" : "0"; }
    std::string operator()(uint8_t v) const { return std::to_string(v); }
    std::string operator()(int16_t v) const { return std::to_string(v); }
    std::string operator()(int32_t v) const { return std::to_string(v); }
    std::string operator()(const jet::Currency& v) const { return jet::currencyToString(v); }
    std::string operator()(float v) const { return jet::floatToString(v); }
    std::string operator()(double v) const { return jet::doubleToString(v); }
    std::string operator()(const jet::DateTime& v) const { return jet::dateTimeToString(v); }
    std::string operator()(const std::u16string& v) const { return quoted(jet::toUtf8(v)); }
    std::string operator()(const jet::Bytes& v) const { return hex(v); }
    std::string operator()(const jet::Guid& v) const { return jet::guidToString(v); }
    std::string operator()(const jet::Decimal& v) const { return jet::decimalToString(v); }
};

} // namespace

std::string csvCell(const jet::Value& value)
{
    return std::visit(CellText{}, value);
}

std::string csvHeader(const std::vector<jet::Column>& columns)
{
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            line += ',';
        line += headerCell(jet::toUtf8(columns[i].name));
    }
    return line + "\r\n";
}

std::string csvRow(const std::vector<jet::Value>& values)
{
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            line += ',';
        line += csvCell(values[i]);
    }
    return line + "\r\n";
}

} // namespace taolin_db
