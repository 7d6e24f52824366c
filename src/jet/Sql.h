#pragma once
// The engine's SQL: exactly the statements the client issues, nothing more.
//
//   select * from <table> [where <column> = '<text>' [and <column> = '<text>']...]
//   delete from <table>
//
// Keywords are case-insensitive; names are plain words or [bracketed]; a text literal is
// quoted with apostrophes, an apostrophe inside it written twice. Any other statement is
// refused before anything runs, so a text that is not one of these can never change
// what the engine does.
#include <optional>
#include <string>
#include <vector>

namespace jet {

struct SqlCondition {
    std::string column; // UTF-8
    std::string value;  // UTF-8, apostrophes undoubled
};

struct SqlStatement {
    enum class Kind { Select, DeleteAll };
    Kind kind = Kind::Select;
    std::string table;                    // UTF-8
    std::vector<SqlCondition> conditions; // joined by AND; empty selects every row
};

// Parses a UTF-8 statement; nothing when it is not one of the statements above.
std::optional<SqlStatement> parseSql(const std::string& text);

// The literal for text, apostrophes doubled, so a value can only ever be a value.
std::string sqlQuote(const std::string& text);

} // namespace jet
