/*
 * Renders rows as CSV text. csvHeader writes the column names as one line, and appendCsvRow and
 * csvCell turn each value into text by visiting the jet::Value variant with CellText, which
 * appends to one shared output string. Text values go through appendQuoted, which always quotes
 * them and doubles any quotes inside. Header names are quoted only when they hold a comma, quote
 * or line break. Header and row lines end in CR LF; csvCell adds no line break.
 */
#include "CsvExport.h"

#include "jet/Text.h"

#include <charconv>

namespace taolin_db {

namespace {

// Doubles the quotes of out from `from` on, where a text was just appended.
void doubleQuotesFrom(std::string& out, size_t from)
{
    // Only the part from the first quote on is rebuilt. For example, with out = "a"b and from = 1,
    // the quote is found at 2, the tail "b is cut off, and appending it back with its quote
    // doubled gives "a""b.
    size_t quote = out.find('"', from);
    if (quote == std::string::npos)
        return;
    std::string tail = out.substr(quote);
    out.resize(quote);
    for (char c : tail) {
        if (c == '"')
            out += '"';
        out += c;
    }
}

void appendQuoted(std::string& out, std::u16string_view text)
{
    out += '"';
    // start is taken after the opening quote, so that quote is never doubled with the text.
    const size_t start = out.size();
    jet::appendUtf8(text, out);
    // Most texts hold no quote: the look for one stays in the short UTF-16 text.
    if (text.find(u'"') != std::u16string_view::npos)
        doubleQuotesFrom(out, start);
    out += '"';
}

// Names are quoted only when they must be.
void appendHeaderCell(std::string& out, const std::u16string& name)
{
    const std::string utf8 = jet::toUtf8(name);
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    out += utf8;
    doubleQuotesFrom(out, out.size() - utf8.size());
    out += '"';
}

template <class Number>
void appendNumber(std::string& out, Number v)
{
    char buf[64];
    // 64 bytes is more than the shortest round-trip form of any of these integer or floating types
    // needs, so to_chars does not run out of room.
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, end);
}

void appendHex(std::string& out, const jet::Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        // The high nibble comes first, so byte 0x3A gives "3A".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

struct CellText {
    std::string& out;
    // NULL appends nothing, which leaves an empty unquoted field between the commas.
    void operator()(std::monostate) const {}
    void operator()(bool v) const { out += v ? '1' : '0'; }
    void operator()(uint8_t v) const { appendNumber(out, unsigned(v)); }
    void operator()(int16_t v) const { appendNumber(out, v); }
    void operator()(int32_t v) const { appendNumber(out, v); }
    void operator()(const jet::Currency& v) const { jet::appendCurrency(v, out); }
    void operator()(float v) const { appendNumber(out, v); }
    void operator()(double v) const { appendNumber(out, v); }
    void operator()(const jet::DateTime& v) const { jet::appendDateTime(v, out); }
    void operator()(const std::u16string& v) const { appendQuoted(out, v); }
    void operator()(const jet::Bytes& v) const { appendHex(out, v); }
    void operator()(const jet::Guid& v) const { jet::appendGuid(v, out); }
    void operator()(const jet::Decimal& v) const { jet::appendDecimal(v, out); }
};

} // namespace

std::string csvCell(const jet::Value& value)
{
    std::string out;
    std::visit(CellText{out}, value);
    return out;
}

std::string csvHeader(const std::vector<jet::Column>& columns)
{
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            line += ',';
        appendHeaderCell(line, columns[i].name);
    }
    return line + "\r\n";
}

void appendCsvRow(std::string& out, const std::vector<jet::Value>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        std::visit(CellText{out}, values[i]);
    }
    out += "\r\n";
}

} // namespace taolin_db
