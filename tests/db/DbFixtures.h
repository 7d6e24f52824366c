#pragma once
// The Access-made sample files in TAOLIN_FIXTURES/mdb, and writable copies of them.
#include "db/DBConnection.h"
#include "db/RecordSet.h"
#include "jet/File.h"
#include "jet/JetFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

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
    bool open(const QString& path, const std::string& source,
              db::RecordSet::SourceKind kind = db::RecordSet::TableName,
              const QString& password = {})
    {
        return connection.openAccess(path, password) && records.open(source, kind);
    }
};

// Waits (up to a minute) until the file's times are older than any file clock's
// granularity, after which the cursor reads rows a run of pages at a time; false when
// they never are.
inline bool waitUntilSettled(const QString& path)
{
    const auto settled = [&] {
        const auto stamp = jet::stampOfPath(path.toStdString());
        return stamp && jet::fileClockNow() - std::max(stamp->modified, stamp->changed) > 3'000'000'000;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!settled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return settled();
}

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
