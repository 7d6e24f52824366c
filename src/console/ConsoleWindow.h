#pragma once
// The main window after sign-in: the administrator entries and the member entries, each
// gated by an access rule (AccessRules.h), a picture, the status line the server check
// writes, and a clock. Half a second after it opens, 时钟2 runs the server check once.
#include "app/Window.h"
#include "server/ServerCheck.h"

#include <QDateTime>

namespace console {

// The clock caption for a local date and time:
// "今天是：2018年8月10日15时32分47秒 欢迎使用陶林社系统！".
QString clockCaption(const QDateTime& localTime);

// Feedback may be submitted unless the local setup_files.ini (run directory) holds
// exactly "true" under [Setup] noinf. The server's copy is not asked.
bool feedbackAllowed(const app::ProcessState& state);

class ConsoleWindow : public app::Window, public server::ServerCheckConsole {
    Q_OBJECT
public:
    static constexpr char kName[] = "ConsoleWindow";
    explicit ConsoleWindow(app::WindowManager& windows);

    void showServerStatus(const QString& text) override;
    void stopServerCheck() override;

private:
    void serverCheckTick();
    void clockTick();

    void internalManagement();
    void taskPublishing();
    void statistics();
    void serverLogin();
    void groupATaskSubmission();
    void groupADiscussion();
    void groupBConsole();
    void feedback();
    void myInformation();
    void signInAgain();
    void quitProgram();
    void minimiseWindow();
};

} // namespace console
