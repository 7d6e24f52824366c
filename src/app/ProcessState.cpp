#include "app/ProcessState.h"

namespace app {

void ProcessState::runExitCleanup()
{
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    // Assigning fresh values (rather than clear()) gives the memory back as well.
    currentMember = {};
    clientVersionTag = {};
    fadeLevels = {};
    libraryNames = {};
    librarySizes = {};
    libraryTimes = {};
    librarySelectedRows = {};
    fetchedPackage = {};
    wizardPackage = {};
    feedbackFileName = {};
    settings = {};
}

QString runFilePath(const ProcessState& state, const QString& fileName)
{
    return state.runDirectory + QLatin1Char('/') + fileName;
}

} // namespace app
