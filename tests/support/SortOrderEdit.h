#pragma once
// Gives a text column of an unencoded Jet 4 file another sort order, as a database made on
// a Windows with another collation (Chinese Pronunciation, Chinese Stroke Count) has it:
// the LCID in bytes 11-13 of the column's descriptor. Header only; the user links taolin_jet.
#include "jet/Database.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// Empty on success, else what went wrong.
inline std::string setColumnSortOrder(const std::filesystem::path& file, std::u16string_view table,
                                      std::u16string_view column, uint32_t lcid, const std::u16string& password = u"")
{
    uint64_t at = 0;
    {
        auto db = jet::Database::open(file, password);
        if (!db)
            return db.error();
        auto def = db->table(table);
        if (!def)
            return def.error();
        const int c = def->columnIndex(column);
        if (c < 0)
            return "no such column";
        const uint32_t offset = def->columns[size_t(c)].entryOffset + 11;
        if (offset + 3 > 4096)
            return "the descriptor is not on the first definition page";
        at = uint64_t(def->page) * 4096 + offset;
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::streamoff(at));
    const char bytes[3] = {char(lcid & 0xFF), char((lcid >> 8) & 0xFF), char((lcid >> 16) & 0xFF)};
    out.write(bytes, 3);
    return out ? std::string() : "cannot write " + file.string();
}

} // namespace testsupport
