#include "OpenAndScan.h"

#include "jet/Check.h"
#include "jet/Database.h"

namespace jet_fuzz {

uint64_t openAndScan(const uint8_t* data, size_t size)
{
    // A file without a password opens with any; this one also opens the password fixture.
    auto db = jet::Database::openBytes(std::vector<uint8_t>(data, data + size), u"password");
    if (!db)
        return 0;
    uint64_t rows = 0;
    for (const auto& name : db->tableNames(true)) {
        auto table = db->table(name);
        if (!table)
            continue;
        auto n = db->scanRows(table.value(), [](const jet::Row&) { return true; });
        if (n)
            rows += n.value();
    }
    jet::checkDatabase(db.value());
    return rows;
}

} // namespace jet_fuzz
