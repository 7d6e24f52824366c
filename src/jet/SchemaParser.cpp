/*
 * Parses a small SQL-like schema text into TableSpecs. It handles CREATE TABLE statements, with
 * columns and an optional PRIMARY KEY clause, and CREATE [UNIQUE] INDEX statements, separated by
 * semicolons. tokenize first turns the text into words, numbers and punctuation, each tagged with
 * its line. Parser then walks the tokens by recursive descent and throws SchemaError at the first
 * problem. parseSchema catches that error as "line N: message" and finally runs validateSchema on
 * the tables it got.
 */
#include "jet/SchemaParser.h"

#include "jet/Text.h"

#include <cctype>
#include <optional>

namespace jet {

namespace {

// Every token list ends in exactly one End token, which peek and next rely on.
struct Token {
    enum Kind { Word, Number, Punct, End } kind = End;
    std::string text;
    int line = 1;
};

// SchemaError is used only inside this file; parseSchema converts it into an error Result.
struct SchemaError {
    int line;
    std::string message;
};

bool isPunct(char c)
{
    return c == '(' || c == ')' || c == ',' || c == ';';
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (isPunct(c)) {
            tokens.push_back({Token::Punct, std::string(1, c), line});
            ++i;
        } else if (c == '[') {
            size_t end = s.find(']', i);
            if (end == std::string_view::npos)
                throw SchemaError{line, "a [name] is not closed"};
            tokens.push_back({Token::Word, std::string(s.substr(i + 1, end - i - 1)), line});
            i = end + 1;
        } else {
            // A bare word stops at punctuation, whitespace or '[', so "a[b]" gives the two words a
            // and b.
            size_t start = i;
            while (i < s.size() && !isPunct(s[i]) && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '[')
                ++i;
            std::string word(s.substr(start, i - start));
            // Only words made entirely of digits become Numbers: "12" is a Number, while "12x" and
            // "-5" are Words.
            bool digits = word.find_first_not_of("0123456789") == std::string::npos;
            tokens.push_back({digits ? Token::Number : Token::Word, word, line});
        }
    }
    // The End token carries the last line, so errors at the end of the text name that line.
    tokens.push_back({Token::End, "", line});
    return tokens;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    std::vector<TableSpec> schema()
    {
        std::vector<TableSpec> tables;
        // Stray semicolons are skipped. A semicolon is required between statements but not after
        // the last one.
        while (peek().kind != Token::End) {
            if (acceptPunct(";"))
                continue;
            expectKeyword("CREATE");
            if (acceptKeyword("TABLE")) {
                tables.push_back(createTable());
            } else {
                bool unique = acceptKeyword("UNIQUE");
                expectKeyword("INDEX");
                createIndex(tables, unique);
            }
            if (peek().kind != Token::End)
                expectPunct(";");
        }
        return tables;
    }

private:
    const Token& peek() const { return t_[pos_]; }
    // next never moves past the End token: once there, every call returns End again.
    const Token& next() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    [[noreturn]] void fail(const std::string& message) const { throw SchemaError{peek().line, message}; }

    bool acceptKeyword(const char* kw)
    {
        // Keywords are matched without regard to case. Bracketed names are Words too, so [table]
        // is read as the keyword TABLE.
        if (peek().kind == Token::Word && upper(peek().text) == kw) {
            next();
            return true;
        }
        return false;
    }
    void expectKeyword(const char* kw)
    {
        if (!acceptKeyword(kw))
            fail(std::string("expected ") + kw + " but found " + describe(peek()));
    }
    bool acceptPunct(const char* p)
    {
        if (peek().kind == Token::Punct && peek().text == p) {
            next();
            return true;
        }
        return false;
    }
    void expectPunct(const char* p)
    {
        if (!acceptPunct(p))
            fail(std::string("expected \"") + p + "\" but found " + describe(peek()));
    }
    static std::string describe(const Token& t) { return t.kind == Token::End ? "the end" : "\"" + t.text + "\""; }

    std::u16string name()
    {
        // Only a Word can serve as a name, so a plain number cannot name a column or table.
        if (peek().kind != Token::Word)
            fail("expected a name but found " + describe(peek()));
        return fromUtf8(next().text);
    }

    uint16_t size()
    {
        expectPunct("(");
        // next() runs only when the token is a Number, because || stops at the first true test.
        if (peek().kind != Token::Number || next().text.size() > 3)
            fail("expected a size from 1 to 255");
        // t_[pos_ - 1] is the Number token that next() just consumed.
        uint16_t n = uint16_t(std::stoi(t_[pos_ - 1].text));
        expectPunct(")");
        return n;
    }

    ColumnSpec column()
    {
        ColumnSpec c;
        c.name = name();
        if (peek().kind != Token::Word)
            fail("expected a type for column " + toUtf8(c.name));
        std::string type = upper(next().text);
        // These types take no size. TEXT, BINARY and COUNTER are handled separately below.
        static const std::pair<const char*, ColumnType> simple[] = {
            {"MEMO", ColumnType::Memo},       {"BYTE", ColumnType::Byte},         {"SHORT", ColumnType::Integer},
            {"LONG", ColumnType::Long},       {"SINGLE", ColumnType::Single},     {"DOUBLE", ColumnType::Double},
            {"CURRENCY", ColumnType::Currency}, {"DATETIME", ColumnType::DateTime}, {"BIT", ColumnType::Boolean}};
        bool known = false;
        for (auto& [word, t] : simple)
            if (type == word) {
                c.type = t;
                known = true;
            }
        // COUNTER is a Long column flagged as an autonumber.
        if (type == "COUNTER") {
            c.type = ColumnType::Long;
            c.autoNumber = true;
        } else if (type == "TEXT") {
            c.type = ColumnType::Text;
            // TEXT without "(n)" gets 255; BINARY must always give a size.
            c.size = peek().text == "(" ? size() : 255;
        } else if (type == "BINARY") {
            c.type = ColumnType::Binary;
            c.size = size();
        } else if (!known) {
            fail("unknown type " + type + " for column " + toUtf8(c.name));
        }
        // NOT must be followed by NULL. NOT NULL is the only column clause accepted after the
        // type.
        if (acceptKeyword("NOT")) {
            expectKeyword("NULL");
            c.notNull = true;
        }
        return c;
    }

    static std::optional<size_t> findColumn(const TableSpec& t, std::u16string_view n)
    {
        // Names are compared with sameJetName, the rule that also finds the table for CREATE
        // INDEX.
        for (size_t i = 0; i < t.columns.size(); ++i)
            if (sameJetName(t.columns[i].name, n))
                return i;
        return std::nullopt;
    }

    std::vector<IndexColumnSpec> indexColumns(const TableSpec& t, bool allowOrder)
    {
        std::vector<IndexColumnSpec> cols;
        expectPunct("(");
        // Each column must already be declared, so a PRIMARY KEY clause sees only the columns
        // listed before it.
        do {
            std::u16string n = name();
            auto pos = findColumn(t, n);
            if (!pos)
                fail("table " + toUtf8(t.name) + " has no column " + toUtf8(n));
            bool ascending = true;
            // ASC and DESC are accepted only when allowOrder is set, as in CREATE INDEX. Without
            // an order the column is ascending.
            if (allowOrder && acceptKeyword("DESC"))
                ascending = false;
            else if (allowOrder)
                acceptKeyword("ASC");
            // The index refers to the column by its position in t.columns.
            cols.push_back({*pos, ascending});
        } while (acceptPunct(","));
        expectPunct(")");
        return cols;
    }

    TableSpec createTable()
    {
        TableSpec t;
        t.name = name();
        expectPunct("(");
        do {
            if (acceptKeyword("PRIMARY")) {
                expectKeyword("KEY");
                // The primary key is always named "PrimaryKey". It goes to the front of the list,
                // before any index added by a later statement.
                IndexSpec pk{u"PrimaryKey", indexColumns(t, false), true, true};
                t.indexes.insert(t.indexes.begin(), std::move(pk));
            } else {
                t.columns.push_back(column());
            }
        } while (acceptPunct(","));
        expectPunct(")");
        return t;
    }

    void createIndex(std::vector<TableSpec>& tables, bool unique)
    {
        IndexSpec x;
        x.name = name();
        x.unique = unique;
        expectKeyword("ON");
        std::u16string table = name();
        // The table must be created by an earlier statement; an index cannot come before its
        // table.
        for (TableSpec& t : tables)
            if (sameJetName(t.name, table)) {
                x.columns = indexColumns(t, true);
                t.indexes.push_back(std::move(x));
                return;
            }
        fail("index " + toUtf8(x.name) + " is on table " + toUtf8(table) + ", which is not created before it");
    }

    std::vector<Token> t_;
    size_t pos_ = 0;
};

} // namespace

Result<std::vector<TableSpec>> parseSchema(std::string_view text)
{
    try {
        std::vector<TableSpec> tables = Parser(tokenize(text)).schema();
        // A text holding only comments or semicolons parses without error but is still refused
        // here.
        if (tables.empty())
            return Error{"the schema creates no table"};
        // The tables are checked further by validateSchema, whose message is passed on unchanged.
        if (std::string problem = validateSchema(tables); !problem.empty())
            return Error{problem};
        return tables;
    } catch (const SchemaError& e) {
        return Error{"line " + std::to_string(e.line) + ": " + e.message};
    }
}

} // namespace jet
