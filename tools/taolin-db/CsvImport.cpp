/*
 * Turns CSV text back into table rows. CsvReader pulls one record at a time from the stream
 * buffer, records the line each record starts on, and skips a leading UTF-8 byte-order mark;
 * parseCsv drains the reader into a vector. csvColumns maps the header's names to table column
 * indexes, csvRow converts one record through cellValue into a row as wide as the whole table, and
 * csvRows runs both over every record after the header. The parse helpers return nothing on
 * malformed text, so cellValue can build the message naming the value and the column.
 */
#include "CsvImport.h"

#include "jet/Text.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <limits>

namespace taolin_db {

using jet::Error;
using jet::Result;
using jet::Value;

CsvReader::CsvReader(std::istream& in) : in_(*in.rdbuf())
{
    // sgetc looks at the first byte without consuming it, so only a leading 0xEF leads to reading
    // three bytes. If they are not the whole mark, they go into pending_, and get and peek return
    // them before the stream.
    if (in_.sgetc() == 0xEF) { // a byte-order mark some editors write
        const char bom[3] = {'\xEF', '\xBB', '\xBF'};
        char head[3] = {};
        const std::streamsize got = in_.sgetn(head, 3);
        if (got != 3 || std::memcmp(head, bom, 3) != 0)
            pending_.assign(head, size_t(got));
    }
}

int CsvReader::get()
{
    if (!pending_.empty()) {
        const int c = static_cast<unsigned char>(pending_.front());
        pending_.erase(0, 1);
        return c;
    }
    return in_.sbumpc();
}

int CsvReader::peek()
{
    return !pending_.empty() ? static_cast<unsigned char>(pending_.front()) : in_.sgetc();
}

jet::Result<std::optional<CsvRecord>> CsvReader::next()
{
    constexpr int end = std::char_traits<char>::eof();
    CsvRecord record;
    // line_ is taken before any line break inside a quoted field moves it on, so the record keeps
    // its starting line.
    record.line = line_;
    CsvCell cell;
    int c = get();
    // End of input before any byte means there are no more records, so a final line break ends the
    // last record without adding an empty one.
    if (c == end)
        return std::optional<CsvRecord>();
    for (; c != end; c = get()) {
        // A quote opens a quoted field only as the first byte of a field; a quote anywhere else is
        // kept as an ordinary character. Bytes after the closing quote are added to the same
        // field.
        if (c == '"' && cell.text.empty() && !cell.quoted) {
            cell.quoted = true;
            const size_t opened = line_;
            bool closed = false;
            for (int q; (q = get()) != end;) {
                // Two quotes inside a quoted field are one literal quote: "a""b" gives a"b.
                if (q == '"' && peek() == '"') {
                    cell.text += '"';
                    get();
                } else if (q == '"') {
                    closed = true;
                    break;
                } else {
                    // A line break inside quotes stays in the text but is still counted, so later
                    // records report their true line.
                    line_ += q == '\n';
                    cell.text += char(q);
                }
            }
            // The error names the line where the quote opened, not the end of the file.
            if (!closed)
                return Error{"line " + std::to_string(opened) + ": a quoted value is never closed"};
        } else if (c == ',') {
            record.cells.push_back(std::move(cell));
            cell = {};
        } else if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and a lone LF each end one record and count as one line.
            if (c == '\r' && peek() == '\n')
                get();
            ++line_;
            break;
        } else {
            cell.text += char(c);
        }
    }
    // The last field is pushed after the loop, so every record has at least one cell; a blank line
    // gives a single empty unquoted cell.
    record.cells.push_back(std::move(cell));
    return std::optional<CsvRecord>(std::move(record));
}

jet::Result<std::vector<CsvRecord>> parseCsv(std::string_view s)
{
    std::istringstream in{std::string(s)};
    CsvReader reader(in);
    std::vector<CsvRecord> records;
    for (;;) {
        Result<std::optional<CsvRecord>> record = reader.next();
        if (!record)
            return Error{record.error()};
        if (!record.value())
            return records;
        records.push_back(std::move(*record.value()));
    }
}

double oleDate(int year, int month, int day, int hour, int minute, int second)
{
    using namespace std::chrono;
    // Subtracting the sys_days of 1899-12-30 makes that date day 0; 1900-01-01 gives 2.
    sys_days d = std::chrono::year{year} / month / day;
    double days = double((d - sys_days{1899y / December / 30}).count());
    // The time of day is a fraction of 86400 seconds: 18:00:00 gives 0.75.
    double time = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before 1899-12-30 the time of day still counts forward: -1.25 is 1899-12-29 06:00.
    return days < 0 ? days - time : days + time;
}

namespace {

std::optional<int64_t> parseInteger(const std::string& s)
{
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole string must be consumed. from_chars takes no leading '+' or spaces, and a value
    // too large for int64 gives an error.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> parseDouble(const std::string& s)
{
    // The character filter refuses what strtod would otherwise accept, such as leading spaces,
    // hexadecimal forms, inf and nan.
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int64_t> parseCurrency(const std::string& s)
{
    size_t dot = s.find('.');
    // "12.5" splits into whole "12" and fraction "5"; with no dot the fraction is empty.
    std::string whole = s.substr(0, dot), fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (fraction.size() > 4 || fraction.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    bool negative = !whole.empty() && whole[0] == '-';
    // An empty or lone '-' whole part reads as zero, so ".5" and "-.5" parse. The sign comes from
    // the text because "-0" parses as plain 0.
    auto units = parseInteger(whole.empty() || whole == "-" ? whole + "0" : whole);
    // Keeping the whole part within max/10000 stops the multiplication by 10000 from overflowing.
    constexpr int64_t kMaxUnits = std::numeric_limits<int64_t>::max() / 10000;
    if (!units || *units < -kMaxUnits || *units > kMaxUnits)
        return std::nullopt;
    // Padding to four digits makes the fraction ten-thousandths, so "12.5" gives frac 5000 and a
    // result of 125000.
    fraction.resize(4, '0');
    const int64_t frac = std::stoll(fraction), scaled = *units * 10000;
    // The last ten-thousandths of the range: -922337203685477.5808 .. 922337203685477.5807.
    if (negative ? scaled < std::numeric_limits<int64_t>::min() + frac : scaled > std::numeric_limits<int64_t>::max() - frac)
        return std::nullopt;
    // The fraction takes the sign of the whole: "-1.25" gives -10000 - 2500 = -12500.
    return negative ? scaled - frac : scaled + frac;
}

std::optional<double> parseDate(const std::string& s)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    char tail = 0;
    // The trailing %c makes anything after full seconds a seventh match, which the count check
    // refuses. Counts 3, 5 and 6 are the date, date with HH:MM, and full forms.
    int n = std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail);
    if (!(n == 3 || n == 5 || n == 6))
        return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month(mo), std::chrono::day(d)};
    // ymd.ok() refuses dates such as February 30; years below 100 are refused as well.
    if (!ymd.ok() || y < 100 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59)
        return std::nullopt;
    return oleDate(y, mo, d, h, mi, se);
}

std::optional<jet::Bytes> parseHex(const std::string& s)
{
    // An odd count of digits cannot make whole bytes.
    if (s.size() % 2)
        return std::nullopt;
    jet::Bytes out;
    for (size_t i = 0; i < s.size(); i += 2) {
        unsigned v = 0;
        // Each byte is exactly two hex digits, upper or lower case.
        auto [end, ec] = std::from_chars(s.data() + i, s.data() + i + 2, v, 16);
        if (ec != std::errc() || end != s.data() + i + 2)
            return std::nullopt;
        out.push_back(uint8_t(v));
    }
    return out;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

jet::Result<jet::Value> cellValue(const jet::Column& c, const CsvCell& cell)
{
    using jet::ColumnType;
    // Only an empty unquoted field is NULL. A quoted empty field reaches the switch: it becomes
    // the empty text in a text column and is refused in any other.
    if (cell.text.empty() && !cell.quoted)
        return Value{};
    const std::string& s = cell.text;
    // The message quotes at most the first 40 bytes of the value.
    const std::string bad = '"' + s.substr(0, 40) + "\" is not a valid " + jet::columnTypeName(c.type) + " for column " +
                            jet::toUtf8(c.name);
    auto integer = [&](int64_t low, int64_t high) -> std::optional<int64_t> {
        auto v = parseInteger(s);
        // The range is checked on the int64 before narrowing, so 300 in a Byte column is refused
        // instead of wrapping.
        return v && *v >= low && *v <= high ? v : std::nullopt;
    };
    switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Memo: return Value{jet::fromUtf8(s)};
    case ColumnType::Byte:
        if (auto v = integer(0, 255))
            return Value{uint8_t(*v)};
        break;
    case ColumnType::Integer:
        if (auto v = integer(INT16_MIN, INT16_MAX))
            return Value{int16_t(*v)};
        break;
    case ColumnType::Long:
        if (auto v = integer(INT32_MIN, INT32_MAX))
            return Value{int32_t(*v)};
        break;
    case ColumnType::Currency:
        if (auto v = parseCurrency(s))
            return Value{jet::Currency{*v}};
        break;
    case ColumnType::Single:
        // Single is parsed as double and refused when it lies beyond float's range, so it never
        // turns into an infinity.
        if (auto v = parseDouble(s); v && std::fabs(*v) <= std::numeric_limits<float>::max())
            return Value{float(*v)};
        break;
    case ColumnType::Double:
        if (auto v = parseDouble(s))
            return Value{*v};
        break;
    case ColumnType::DateTime:
        if (auto v = parseDate(s))
            return Value{jet::DateTime{*v}};
        break;
    case ColumnType::Boolean: {
        std::string b = lower(s);
        // The match ignores case after lower(), so TRUE and Yes count as true, and so does -1.
        if (b == "1" || b == "-1" || b == "true" || b == "yes")
            return Value{true};
        if (b == "0" || b == "false" || b == "no")
            return Value{false};
        break;
    }
    case ColumnType::Binary:
    case ColumnType::Ole:
        if (auto v = parseHex(s))
            return Value{*v};
        break;
    // Column types not listed here stop the import with an error that names the column rather than
    // the value.
    default: return Error{"column " + jet::toUtf8(c.name) + " has a type import does not write"};
    }
    return Error{bad};
}

jet::Result<std::vector<int>> csvColumns(const jet::TableDef& table, const CsvRecord& header)
{
    std::vector<int> columnOf;
    for (const CsvCell& name : header.cells) {
        int c = table.columnIndex(jet::fromUtf8(name.text));
        if (c < 0)
            return Error{"line 1: table " + jet::toUtf8(table.name) + " has no column " + name.text};
        // Repeated names are found by a linear scan of the fields already mapped; a header a,b,a
        // fails on the third field.
        for (int seen : columnOf)
            if (seen == c)
                return Error{"line 1: column " + name.text + " is named twice"};
        columnOf.push_back(c);
    }
    return columnOf;
}

jet::Result<std::optional<std::vector<jet::Value>>> csvRow(const jet::TableDef& table, const std::vector<int>& columns,
                                                           const CsvRecord& record)
{
    // CsvReader::next gives a blank line as one empty unquoted cell; it is skipped rather than
    // treated as a one-field record.
    if (record.cells.size() == 1 && record.cells[0].text.empty() && !record.cells[0].quoted)
        return std::optional<std::vector<Value>>(); // a blank line
    std::string at = "line " + std::to_string(record.line) + ": ";
    if (record.cells.size() != columns.size())
        return Error{at + "the record has " + std::to_string(record.cells.size()) + " fields, the header " +
                     std::to_string(columns.size())};
    // The row has one slot per table column. Columns the header does not name keep Value{}, the
    // same value an empty field gives.
    std::vector<Value> row(table.columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        Result<Value> v = cellValue(table.columns[size_t(columns[k])], record.cells[k]);
        if (!v)
            return Error{at + v.error()};
        // columns[k] maps the field's position in the record to its table column index.
        row[size_t(columns[k])] = std::move(v.value());
    }
    return std::optional<std::vector<Value>>(std::move(row));
}

jet::Result<std::vector<std::vector<jet::Value>>> csvRows(const jet::TableDef& table,
                                                          const std::vector<CsvRecord>& records,
                                                          std::vector<size_t>* lines)
{
    if (records.empty())
        return Error{"line 1: the file has no header naming the columns"};
    Result<std::vector<int>> columns = csvColumns(table, records[0]);
    if (!columns)
        return Error{columns.error()};
    std::vector<std::vector<Value>> rows;
    // Records start at index 1 because record 0 is the header.
    for (size_t r = 1; r < records.size(); ++r) {
        Result<std::optional<std::vector<Value>>> row = csvRow(table, columns.value(), records[r]);
        if (!row)
            return Error{row.error()};
        if (!row.value())
            continue;
        rows.push_back(std::move(*row.value()));
        // lines, when given, gets the starting line of each kept row, parallel to rows, so skipped
        // blank lines do not shift it.
        if (lines)
            lines->push_back(records[r].line);
    }
    return rows;
}

} // namespace taolin_db
