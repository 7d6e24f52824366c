#pragma once
// The connection to one Jet database file. Each window that uses the database owns one,
// and its RecordSet reads and writes through it. Several connections may hold the same
// file at once; the engine sees the others' committed writes.
#include <QString>
#include <memory>

namespace jet {
class Database;
}

namespace db {

class DBConnection {
public:
    DBConnection();
    ~DBConnection();
    DBConnection(const DBConnection&) = delete;
    DBConnection& operator=(const DBConnection&) = delete;

    // Opens the file at path. password is the database password from the client's
    // settings; an empty one opens only a file that has none. An open connection is
    // closed first. False when the file is missing, damaged, not a Jet file or the
    // password is wrong.
    bool openAccess(const QString& path, const QString& password);

    // Closes the connection if it is open; it can be opened again. Always true.
    bool close();

    bool isOpen() const { return database_ != nullptr; }

private:
    friend class RecordSet;
    std::unique_ptr<jet::Database> database_;
};

} // namespace db
