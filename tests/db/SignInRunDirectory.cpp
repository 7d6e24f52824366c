/*
 * Builds the database for the sign-in tests by running the taolin-db tool in-process. Every call
 * goes through tool(), which puts the password file written by the constructor in front of the
 * caller's arguments. create() rebuilds data.mdb from the demo schema, plus any extra statements,
 * and fills MirtUser. importRows() adds rows to another table. The two export methods read a table
 * back through the engine and through the separate mdb-export program. A failing tool call leaves
 * its error text in why_.
 */
#include "SignInRunDirectory.h"

#include "Commands.h"

#include <QProcess>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace signintest {

SignInRunDirectory::SignInRunDirectory()
{
    work_.write("password", kPassword);
}

int SignInRunDirectory::tool(std::initializer_list<std::string> arguments, std::string* out) const
{
    // The password option always comes first, then the subcommand, e.g. --password-file
    // <work>/password create <dir>/data.mdb --schema <schema>.
    std::vector<std::string> argv{"--password-file", (work_.path() / "password").string()};
    argv.insert(argv.end(), arguments);
    std::ostringstream output;
    std::ostringstream errors;
    const int code = taolin_db::runTool(argv, output, errors);
    if (out)
        *out = output.str();
    // why_ changes only on failure, so after a success it still holds the text of an earlier
    // failure. The const_cast lets the const export record errors too.
    if (code != 0)
        const_cast<SignInRunDirectory*>(this)->why_ = errors.str();
    return code;
}

bool SignInRunDirectory::create(const std::string& rows, const std::string& moreSchema)
{
    const char* source = std::getenv("TAOLIN_SOURCE_DIR");
    // Without TAOLIN_SOURCE_DIR the schema path is relative to the current directory.
    std::string schema = std::string(source ? source : ".") + "/tools/demo/schema.sql";
    if (!moreSchema.empty()) {
        std::ifstream demo(schema, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(demo)), std::istreambuf_iterator<char>());
        schema = work_.write("schema.sql", text + "\n" + moreSchema).string();
    }
    const std::string csv = work_.write("MirtUser.csv", std::string(kHeader) + rows).string();
    // Removing the old file makes create start from nothing. The import runs only if create
    // returned 0.
    std::filesystem::remove(databasePath());
    return tool({"create", databasePath().string(), "--schema", schema}) == 0 &&
           tool({"import", databasePath().string(), "MirtUser", csv}) == 0;
}

bool SignInRunDirectory::importRows(const std::string& table, const std::string& csv)
{
    const std::string file = work_.write(table + ".csv", csv).string();
    return tool({"import", databasePath().string(), table, file}) == 0;
}

std::string SignInRunDirectory::exportedByEngine(const std::string& table) const
{
    std::string csv;
    // The exit code is ignored: on failure the result is whatever the tool printed, and why()
    // holds the error.
    tool({"export", databasePath().string(), table}, &csv);
    return csv;
}

std::string SignInRunDirectory::exportedByMdbTools(const std::string& table) const
{
    QProcess process;
    process.start(QStringLiteral("mdb-export"),
                  {QString::fromStdString(databasePath().string()), QString::fromStdString(table)});
    // Waits at most 30 seconds, then returns whatever standard output has arrived.
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString();
}

} // namespace signintest
