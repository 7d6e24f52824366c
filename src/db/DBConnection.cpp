/*
 * Opens and closes the connection's single engine database: every open first drops any earlier
 * one, and only a successful open stores the new one, so a failed open leaves the connection
 * closed.
 */
#include "db/DBConnection.h"

#include "jet/Database.h"

#include <filesystem>

namespace db {

DBConnection::DBConnection() = default;
DBConnection::~DBConnection() = default;

bool DBConnection::openAccess(const QString& path, const QString& password)
{
    close();
    auto opened = jet::Database::open(std::filesystem::path(path.toStdU16String()), password.toStdU16String());
    if (!opened)
        return false;
    database_ = std::make_unique<jet::Database>(std::move(opened).value());
    return true;
}

bool DBConnection::close()
{
    database_.reset();
    return true;
}

} // namespace db
