#include "app/ProcessState.h"

#include <QDir>

namespace app {

namespace {

// client.ini's caFile, a relative one counted from the run directory; empty when none is set.
std::string caFilePath(const ProcessState& state)
{
    if (state.settings.caFile.empty())
        return {};
    return QDir(state.runDirectory).filePath(QString::fromStdString(state.settings.caFile)).toStdString();
}

} // namespace

platform::TransferContext& ProcessState::transfers()
{
    if (!transfers_) {
        transfers_ = std::make_unique<platform::TransferContext>(settings.maxBodySize, settings.network,
                                                                 caFilePath(*this));
        transfers_->setWaiter(transferWaiter_);
    }
    return *transfers_;
}

void ProcessState::setTransferWaiter(platform::TransferWaiter* waiter)
{
    transferWaiter_ = waiter;
    if (transfers_)
        transfers_->setWaiter(waiter);
}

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
    feedbackFileName = {};
    settings = {};
    transfers_.reset();
}

QString runFilePath(const ProcessState& state, const QString& fileName)
{
    return state.runDirectory + QLatin1Char('/') + fileName;
}

} // namespace app
