#pragma once
// Reading a file made by FileCreator back into the model FileCreator writes, so the
// whole file can be rewritten (copy and rename) with tables changed: the way import and
// clear keep a file all-or-nothing. Only files that hold nothing but tables (the catalog
// objects FileCreator writes and user tables) can be rewritten this way; anything else
// (queries, relationships, forms, Access's own objects) would be lost, so such a file
// is refused.
#include "jet/FileCreator.h"
#include "jet/Result.h"

#include <filesystem>

namespace jet {

// The file's tables with their rows, autonumber counters, password and creation date.
Result<NewDatabase> readForRewrite(const std::filesystem::path& path, const std::u16string& password);

// The spec a table definition describes (NOT NULL from the `required` names).
TableSpec specOfTable(const TableDef& def, const std::vector<std::u16string>& required);

} // namespace jet
