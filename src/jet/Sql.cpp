/*
 * Parses the two statement forms the engine accepts and builds quoted text literals. SqlLexer
 * walks a borrowed string with one cursor, and each method skips blanks first and advances only
 * past what it matched. That lets parseSql try delete, then select, from the same place. parseSql
 * returns a statement only when the whole text is used; anything left over makes it return
 * nothing.
 */
#include "jet/Sql.h"

#include <cctype>

namespace jet {

namespace {

class SqlLexer {
public:
    // Only a reference is kept, so the text must outlive the lexer.
    explicit SqlLexer(const std::string& text) : text_(text) {}

    void skipBlanks()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }

    bool atEnd()
    {
        skipBlanks();
        return pos_ == text_.size();
    }

    // A keyword, matched without regard to letter case and ending at a word boundary.
    bool keyword(const char* word)
    {
        skipBlanks();
        size_t i = 0;
        for (; word[i]; ++i) {
            // Only the text side is lowered, so the word must be passed in lower case.
            if (pos_ + i >= text_.size() || std::tolower(static_cast<unsigned char>(text_[pos_ + i])) != word[i])
                return false;
        }
        // Example: keyword("and") fails on "android" because 'r' is a name byte, but matches
        // "and'x'".
        if (pos_ + i < text_.size() && isNameByte(text_[pos_ + i]))
            return false;
        pos_ += i;
        return true;
    }

    bool symbol(char c)
    {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // A plain name (letters, digits, underscore and any non-ASCII byte) or a [bracketed] one.
    std::optional<std::string> name()
    {
        skipBlanks();
        // Inside brackets every byte up to the first ']' is kept, spaces included; an empty [] is
        // refused.
        if (symbol('[')) {
            const size_t close = text_.find(']', pos_);
            if (close == std::string::npos || close == pos_)
                return std::nullopt;
            std::string n = text_.substr(pos_, close - pos_);
            pos_ = close + 1;
            return n;
        }
        const size_t start = pos_;
        while (pos_ < text_.size() && isNameByte(text_[pos_]))
            ++pos_;
        if (pos_ == start)
            return std::nullopt;
        return text_.substr(start, pos_ - start);
    }

    std::optional<std::string> literal()
    {
        skipBlanks();
        // Example: 'it''s' yields it's, because a doubled apostrophe is one character and a single
        // one ends the literal.
        if (!symbol('\''))
            return std::nullopt;
        std::string value;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c != '\'') {
                value += c;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                value += '\'';
                ++pos_;
                continue;
            }
            return value;
        }
        return std::nullopt; // unterminated
    }

private:
    static bool isNameByte(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so non-ASCII names pass
        // without decoding.
        return u >= 0x80 || std::isalnum(u) || c == '_';
    }

    const std::string& text_;
    size_t pos_ = 0;
};

} // namespace

std::optional<SqlStatement> parseSql(const std::string& text)
{
    SqlLexer lex(text);
    SqlStatement statement;
    // A failed keyword only skips blanks, so select can still be tried here.
    if (lex.keyword("delete")) {
        statement.kind = SqlStatement::Kind::DeleteAll;
        if (!lex.keyword("from"))
            return std::nullopt;
        auto table = lex.name();
        if (!table || !lex.atEnd())
            return std::nullopt;
        statement.table = *table;
        return statement;
    }
    if (!lex.keyword("select") || !lex.symbol('*') || !lex.keyword("from"))
        return std::nullopt;
    auto table = lex.name();
    if (!table)
        return std::nullopt;
    statement.table = *table;
    if (lex.atEnd())
        return statement;
    if (!lex.keyword("where"))
        return std::nullopt;
    // At least one condition must follow where; each further one needs and before it.
    do {
        auto column = lex.name();
        if (!column || !lex.symbol('='))
            return std::nullopt;
        auto value = lex.literal();
        if (!value)
            return std::nullopt;
        statement.conditions.push_back({*column, *value});
    } while (lex.keyword("and"));
    if (!lex.atEnd())
        return std::nullopt;
    return statement;
}

// Does the reverse of literal(): "it's" becomes 'it''s', which literal() reads back as it's.
std::string sqlQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

} // namespace jet
