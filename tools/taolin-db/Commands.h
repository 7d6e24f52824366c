#pragma once
// The subcommands of taolin-db. Each is one entry in commands(): add a new one
// (create, import, clear, check, ...) by writing its function and listing it there.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace taolin_db {

struct Invocation {
    std::vector<std::string> args;       // after the subcommand name
    std::optional<std::string> password; // UTF-8, from --password-file or TAOLIN_DB_PASSWORD
    std::ostream& out;
    std::ostream& err;
};

struct Command {
    const char* name;
    const char* arguments; // for the usage text
    size_t argumentCount;
    const char* summary;
    int (*run)(const Invocation&);
};

const std::vector<Command>& commands();

// Parses the command line and runs a command. Returns the process exit code.
// The password is never taken from an argument: only from --password-file FILE or
// the environment variable TAOLIN_DB_PASSWORD.
int runTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

} // namespace taolin_db
