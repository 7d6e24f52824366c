#pragma once
// The Access-made sample files in TAOLIN_FIXTURES/mdb, and writable copies of them.
#include "db/DBConnection.h"
#include "db/RecordSet.h"
#include "jet/JetFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace dbtest {

// The fixture's path, or an empty text when it is not there.
inline QString fixture(const char* name)
{
    return QString::fromStdString(jet_fixtures::file(name).string());
}

#define DB_REQUIRE_FIXTURE(path, name)       \
    const QString path = dbtest::fixture(name); \
    ASSERT_FALSE(path.isEmpty()) << "fixture " << name << " not found (TAOLIN_FIXTURES)"

// A connection and a cursor bound to it, as a window holds them.
struct Cursor {
    db::DBConnection connection;
    db::RecordSet records;

    Cursor() { records.bindConnection(connection); }

    // Opens the file and the source; false when either fails.
    bool open(const QString& path, const std::string& source, int kind = db::RecordSet::TableName,
              const QString& password = {})
    {
        return connection.openAccess(path, password) && records.open(source, kind);
    }
};

// A writable copy of a fixture in a temporary folder that lives as long as the object.
class FixtureCopy {
public:
    explicit FixtureCopy(const QString& source)
    {
        path_ = dir_.filePath(QFileInfo(source).fileName());
        ok_ = dir_.isValid() && QFile::copy(source, path_) &&
              QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool ok() const { return ok_; }
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
    bool ok_ = false;
};

} // namespace dbtest
