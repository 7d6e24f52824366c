#pragma once
// Writable copies of the Access-made fixtures for the row writer's tests, and the
// table as our reader sees it, in text form comparable with the peer readers.
#include "jet/Database.h"
#include "jet/JetFixtures.h"
#include "jet/Text.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace writertest {

using Cells = std::vector<std::optional<std::string>>; // NULL = nullopt

inline std::filesystem::path fixturePath(const std::string& name)
{
    return jet_fixtures::dir() / name;
}

#define REQUIRE_FIXTURE(name) \
    ASSERT_FALSE(jet_fixtures::file(name).empty()) << "fixture " << (name) << " not found (TAOLIN_FIXTURES)"

// A copy of a fixture in its own temporary folder, removed with it.
class FixtureCopy {
public:
    explicit FixtureCopy(const std::string& name) : path_(dir_.path() / name)
    {
        std::filesystem::copy_file(fixturePath(name), path_);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    jet::Database open(const std::u16string& password = u"") const
    {
        auto db = jet::Database::open(path_, password);
        EXPECT_TRUE(db) << db.error();
        return std::move(db).value();
    }

private:
    testsupport::TempDir dir_;
    std::filesystem::path path_;
};

inline std::optional<std::string> textOf(const jet::Value& v)
{
    if (auto s = std::get_if<std::u16string>(&v))
        return jet::toUtf8(*s);
    if (jet::isNull(v))
        return std::nullopt;
    if (auto d = std::get_if<jet::Decimal>(&v))
        return jet::decimalToString(*d);
    if (auto i = std::get_if<int32_t>(&v))
        return std::to_string(*i);
    if (auto d = std::get_if<jet::DateTime>(&v))
        return jet::dateTimeToString(*d);
    if (auto b = std::get_if<bool>(&v))
        return *b ? "1" : "0";
    if (auto d = std::get_if<double>(&v)) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, *d).ptr);
    }
    return "?";
}

// Every row of the table through our reader, in table order.
inline std::vector<Cells> ourRows(const jet::Database& db, std::u16string_view table)
{
    std::vector<Cells> rows;
    auto def = db.table(table);
    EXPECT_TRUE(def) << def.error();
    auto read = db.readRows(def.value());
    EXPECT_TRUE(read) << read.error();
    if (read)
        for (const jet::Row& r : read.value()) {
            Cells cells;
            for (const jet::Value& v : r.values)
                cells.push_back(textOf(v));
            rows.push_back(cells);
        }
    return rows;
}

inline std::vector<jet::Row> rowsOf(const jet::Database& db, std::u16string_view table)
{
    auto read = db.readRows(db.table(table).value());
    EXPECT_TRUE(read) << read.error();
    return read ? read.value() : std::vector<jet::Row>{};
}

} // namespace writertest
