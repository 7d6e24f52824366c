// libFuzzer target: `taolin-db import` over arbitrary CSV for a table of every column
// type (tests/peers/data/every_type.sql). Rows the importer accepts are written into a
// new file, which must then open, pass the consistency check and give every row back.
#include "CsvImport.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

const jet::TableSpec& everyType()
{
    static const jet::TableSpec table = [] {
        std::ifstream in(TAOLIN_CSV_SCHEMA, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto tables = jet::parseSchema(text);
        if (!tables || tables->empty())
            std::abort();
        return tables->front();
    }();
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto records = taolin_db::parseCsv(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!records)
        return 0;
    jet::TableDef table = jet::layoutTable(everyType(), false);
    table.name = everyType().name;
    auto rows = taolin_db::csvRows(table, records.value(), nullptr);
    if (!rows)
        return 0;
    jet::NewDatabase file;
    file.tables.push_back({everyType(), rows.value(), 0});
    const auto bytes = jet::buildDatabaseFile(file);
    if (!bytes)
        return 0;
    auto db = jet::Database::openBytes(bytes.value(), u"");
    if (!db)
        std::abort();
    const auto report = jet::checkDatabase(db.value());
    if (!report || !report->consistent())
        std::abort();
    // Every accepted cell reads back as given; the autonumber is the file's, and a BIT
    // left empty reads as false.
    const auto stored = db->readRows(db->table(table.name).value());
    if (!stored || stored->size() != rows->size())
        std::abort();
    for (size_t r = 0; r < rows->size(); ++r)
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const jet::Value& given = rows->at(r)[c];
            const jet::Value& read = stored->at(r).values.at(c);
            const bool asFalse = table.columns[c].type == jet::ColumnType::Boolean && jet::isNull(given);
            if (!table.columns[c].isAutoNumber() && read != (asFalse ? jet::Value{false} : given))
                std::abort();
        }
    return 0;
}
