#pragma once
// Running the peer readers (mdb-export, mdb-tables, node) from the peer tests.
#include <cstdio>
#include <string>

namespace peers {

// What a shell command printed; empty when it failed.
inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        if (pclose(p) != 0)
            out.clear();
    }
    return out;
}

inline std::string quoted(const std::string& s)
{
    return "'" + s + "'"; // test paths and table names hold no quote
}

} // namespace peers
