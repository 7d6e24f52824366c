/*
 * Program entry: hands the command line to app::runClient and returns its result.
 */
#include "app/StartUp.h"

int main(int argc, char* argv[]) { return app::runClient(argc, argv); }
