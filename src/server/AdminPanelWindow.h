#pragma once
// The administrators' panel, opened from the console's "内部管理": the member editor,
// timed connection tests of both FTP servers, the announcement editor, the database
// export, and three entries that change the local settings file (the version marker and
// the feedback switch) and then show the run directory. Those three upload nothing:
// the announcement editor carries the local file to the server.
#include "app/Window.h"

#include <QDateTime>
#include <functional>

namespace platform {
struct ClientSettings;
class TransferContext;
}

namespace server {

class AdminPanelWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "AdminPanelWindow";
    explicit AdminPanelWindow(app::WindowManager& windows);

    // The wall clock the connection tests read; tests set their own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

protected:
    void created() override;

private:
    void quit() { requestClose(); }
    void memberEditor();
    void testServerTest();
    void mainServerTest();
    void announcement();
    void exportDatabase();
    void publishVersionMarker();
    void blockFeedback();
    void allowFeedback();

    // Times a login (ServerLogin.h); tag is "#1" or "#2".
    using Login = bool (*)(platform::TransferContext&, const platform::ClientSettings&);
    void timedConnectionTest(const QString& tag, Login login);
    void changeLocalSetting(const char* key, const std::string& value);

    Clock clock_ = [] { return QDateTime::currentDateTime(); };
};

} // namespace server
