// A program that runs until a file appears (at most five minutes), for tests that need
// another process under a name of their choosing.
//   taolin_wait_for_file FILE
#include "support/ChildProcess.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return testsupport::waitForFile(argv[1], std::chrono::minutes(5)) ? 0 : 1;
}
