/*
 * Runs taolin-db by passing the UTF-8 arguments and the standard output and error streams to
 * runTool, whose result becomes the exit status.
 */
#include "Commands.h"
#include "ToolSystem.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    tool_system::useBinaryOutput();
    return taolin_db::runTool(tool_system::utf8Arguments(argc, argv), std::cout, std::cerr);
}
