#pragma once
// A run directory for sign-in tests with a real data.mdb made by the engine (taolin-db create / import) from the demo schema and a
// CSV of MirtUser rows. CSV as taolin-db writes it: NULL is an empty unquoted cell, the
// empty text is "".
#include "support/LocalServer.h"

#include <QString>
#include <filesystem>
#include <string>

namespace signintest {

class SignInRunDirectory {
public:
    // Header of the CSV of rows.
    static constexpr const char* kHeader = "登陆帐号,密码,级别,姓名,所属部门,岗位权限,登陆次数\n";
    // The database password of these tests (the client takes its own from client.ini).
    static constexpr const char* kPassword = "test-db-secret";

    SignInRunDirectory();

    // Makes data.mdb holding rows (CSV lines after kHeader), from the demo schema followed
    // by moreSchema (statements such as CREATE INDEX). False, with why(), when the engine
    // refused the file or the rows.
    bool create(const std::string& rows, const std::string& moreSchema = {});
    // Adds rows to another table: a CSV with its header line. False, with why(), when
    // the engine refused them.
    bool importRows(const std::string& table, const std::string& csv);

    QString runDirectory() const { return QString::fromStdString(dir_.path().string()); }
    std::filesystem::path databasePath() const { return dir_.path() / "data.mdb"; }
    std::string why() const { return why_; }

    // A table as CSV, read back by the engine and by mdb-export (mdbtools).
    std::string exportedByEngine(const std::string& table = "MirtUser") const;
    std::string exportedByMdbTools(const std::string& table = "MirtUser") const;

private:
    int tool(std::initializer_list<std::string> arguments, std::string* out = nullptr) const;

    testsupport::TempDir dir_;
    testsupport::TempDir work_;
    std::string why_;
};

} // namespace signintest
