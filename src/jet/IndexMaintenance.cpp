#include "jet/IndexMaintenance.h"

#include "jet/Text.h"

namespace jet {

// Until index pages are written, a change to a table with indexes is refused rather
// than leaving an index that no longer matches its rows.
Result<bool> updateIndexes(WriteTransaction&, const TableDef& table, const RowImage*, const RowImage*)
{
    if (table.realIndexes.empty())
        return true;
    return Error{"table " + toUtf8(table.name) + " has indexes, which this version cannot update; nothing was changed"};
}

} // namespace jet
