#pragma once
// Where a member signs in with account and password, checked against MirtUser of
// data.mdb. Success fills the current member, counts the sign-in, opens ConsoleWindow
// and closes this window; the fourth failure in a row, or a database that is missing
// or cannot be opened, ends the program.
#include "app/Window.h"
#include "db/DBConnection.h"
#include "db/RecordSet.h"

namespace db {

class LoginWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "LoginWindow";
    explicit LoginWindow(app::WindowManager& windows);

protected:
    void created() override;

private:
    void signIn();
    void failedAttempt();
    void endWithDatabaseError(const QString& text);
    void quitProgram();
    void toPasswordBox();

    // 数据库连接_验证 and 记录表: open from an attempt until the next one reopens them,
    // or until the member has signed in.
    DBConnection connection_;
    RecordSet records_;
};

} // namespace db
