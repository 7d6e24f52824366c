#pragma once
// What lives for the whole run of the client. One object is made at start-up and passed
// to every window (through its WindowManager); nothing reaches it as a global, so a
// test makes a fresh one.
//
// Texts shown in or typed into windows are QString. Where a rule counts or compares
// bytes, the GBK form (platform::toGbk) is what counts; for every text that GBK can
// hold, comparing the QStrings gives the same answer as comparing the GBK bytes. The
// fade levels are GBK byte strings because the text conversions work on bytes.
#include "platform/ClientSettings.h"
#include "platform/TransferContext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace app {

// The signed-in member: filled by a successful sign-in, replaced by the next, never cleared.
struct CurrentMember {
    QString account;     // the user name as typed
    QString level;
    QString name;
    QString department;
    QString permission;
};

struct ProcessState {
    // The run folder (RunFolder.h), without a trailing separator; the current directory.
    QString runDirectory;
    // The folder of the executable, which holds the program's own files (on Windows its
    // DLLs and tools too), without a trailing separator.
    QString programDirectory;

    // client.ini of the run directory, read once at start-up; all values empty when it
    // could not be read. Holds secrets: never show or log a value.
    platform::ClientSettings settings;
    // The process's HTTP and FTP state, with its one current FTP connection. Made on
    // first use, with the size cap, the network bounds and the caFile of settings; the
    // exit clean-up releases it, closing that connection.
    platform::TransferContext& transfers();
    // What this thread does while a transfer runs (the window manager's TransferWait);
    // without one a transfer simply blocks.
    void setTransferWaiter(platform::TransferWaiter* waiter);

    CurrentMember currentMember;
    int loginFailureCount = 0;
    QString clientVersionTag;   // "true" from each SplashWindow creation on
    // The package wizard's mode, set by the window that opens it: kWizardExportMode
    // exports; anything else imports.
    static constexpr int kWizardExportMode = 95;
    int wizardMode = 0;

    // Fade level of each fading window, by catalogue name ("" while a fade starts).
    QHash<QString, std::string> fadeLevels;

    // The last listing of the internal file library, in the server's order, and the rows
    // selected in the list that shows it. Names are the server's bytes (GBK), exactly as
    // listed, so a download asks for the very file; sizes are 64-bit, as files may be.
    QList<std::string> libraryNames;
    QList<int64_t> librarySizes;
    QList<double> libraryTimes;   // OLE Automation date-times
    QList<int> librarySelectedRows;

    QString feedbackFileName;

    // Releases everything above. Runs once, on whichever road the program ends by;
    // later calls do nothing.
    void runExitCleanup();
    bool exitCleanupDone() const { return cleanedUp_; }

private:
    bool cleanedUp_ = false;
    std::unique_ptr<platform::TransferContext> transfers_;
    platform::TransferWaiter* transferWaiter_ = nullptr;
};

// Full path of a file in the run directory: runDirectory + "/" + fileName.
QString runFilePath(const ProcessState& state, const QString& fileName);

} // namespace app
