#pragma once
// Helpers for tests that drive windows: a scripted Desktop that answers message boxes
// and file dialogs and records what was shown, and ways to act on a window from inside
// the modal loop that shows it. Link taolin_window_testing.
#include "app/Window.h"
#include "app/WindowManager.h"
#include "platform/Desktop.h"
#include "platform/ProcessList.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace taolin_test {

// Installed for its lifetime in place of the real desktop.
class ScriptedDesktop : public platform::Desktop {
public:
    struct Box {
        platform::BoxKind kind;
        QString text;
        QString title;
    };

    ScriptedDesktop();
    ~ScriptedDesktop() override;

    // Answers for the next message boxes, in order; OK (0) when none is left.
    QList<int> boxAnswers;
    // Paths for the next file dialogs, in order; "" (cancelled) when none is left.
    QStringList dialogAnswers;
    // Entries to choose in the next pop-up menus, in order; kNoMenuEntry when none is left.
    QList<int> menuAnswers;
    // What shellOpen answers.
    bool shellOpenSucceeds = true;
    // Runs while each box is shown, after it was recorded (e.g. to look at timers).
    std::function<void(const Box&)> whileBoxShown;

    QList<Box> boxes;
    QList<platform::FileDialogRequest> dialogs;
    struct Menu {
        QStringList entries;
        QPoint position;
    };
    QList<Menu> menus;
    int beeps = 0;
    QStringList shellOpened;
    QList<int> exitCodes;

    int messageBox(platform::BoxKind kind, const QString& text, const QString& title) override;
    QString fileDialog(const platform::FileDialogRequest& request) override;
    int popupMenu(const QStringList& entries, const QPoint& globalPosition) override;
    void beep() override { ++beeps; }
    bool shellOpen(const QString& target) override;
    void exitProcess(int code) override { exitCodes << code; }

private:
    platform::Desktop* previous_;
};

// A window of another part of the client standing in under its catalogue name: its
// catalogue row and the fade timer, nothing more. defineStandIns defines one factory per
// name (names are string literals).
class StandInWindow : public app::Window {
public:
    StandInWindow(app::WindowManager& windows, const char* name);
};
void defineStandIns(app::WindowManager& windows, std::initializer_list<const char*> names);

// Installed for its lifetime in place of the system's process list: the instance guard
// sees exactly these executable names, ownName among them as often as it is listed.
class ScriptedProcessList : public platform::ProcessList {
public:
    ScriptedProcessList(std::vector<std::string> running, std::string ownName);
    ~ScriptedProcessList() override;

    std::vector<std::string> runningExecutableNames() override { return running_; }
    std::string ownExecutableName() override { return ownName_; }

private:
    std::vector<std::string> running_;
    std::string ownName_;
    platform::ProcessList* previous_;
};

// Runs action once, on the next window named name that opens, as soon as the event loop
// runs (inside the loop of a modal open, when it was opened modal).
void whenOpened(app::WindowManager& windows, const QString& name, std::function<void(app::Window&)> action);

// A left-button press on the middle of the control named control.
void press(app::Window& window, const QString& control);

} // namespace taolin_test
