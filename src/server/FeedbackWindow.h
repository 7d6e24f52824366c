#pragma once
// Feedback to the administrators: a title and a text, written with the member's name
// into the INI file "inf_" + name + ".ini" (section info: whois, tile, inf), uploaded to
// WEB/ on the main server and removed from the run directory again on every road. The
// server keeps one file per member name: a new submission replaces the last one.
#include "app/Window.h"

namespace server {

// Whether a member name can stand inside the feedback file's name ("inf_" + name +
// ".ini", so "." and ".." make ordinary names): no folder separator "/" or "\", no control
// character, and nothing GBK cannot hold (it would become "?"). A name the local file
// system still refuses ("a:b" on Windows) fails the write, and the upload reports it.
bool usableInFeedbackFileName(const QString& name);

class FeedbackWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "FeedbackWindow";
    explicit FeedbackWindow(app::WindowManager& windows);

private:
    void submit();
    void quit() { requestClose(); }
    // What follows the length rule; the local file is removed by the caller.
    void send(const QString& localFile);
};

} // namespace server
