// The taolin executable: the one place that knows every window of the client.
#include "app/StartUp.h"
#include "client/WindowSet.h"

int main(int argc, char* argv[]) { return app::runClient(argc, argv, client::defineAllWindows); }
