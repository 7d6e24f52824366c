/*
 * Drives GroupBConsoleWindow through a WindowManager built over a shared ProcessState, with a
 * ScriptedDesktop that answers menus, file dialogs and message boxes from queued answers and
 * records every request. Before each test function and data row, init resets the state, rebuilds
 * the desktop and the manager, and seeds the main FTP root with WEB/inner/x.txt. startMain then
 * runs a local FTP server of a chosen kind over mainRoot_ and points the settings at it, and
 * openWindow opens the console. fetch starts a listing and download selects rows and takes the
 * first context-menu entry. Results are read from the list rows, the state_ library fields, the
 * recorded boxes and dialogs, and the servers' logs.
 */
#include "app/ProcessState.h"
#include "app/WindowManager.h"
#include "console/GroupBConsoleWindow.h"
#include "platform/FtpListing.h"
#include "platform/Gbk.h"
#include "WindowTesting.h"
#include "support/FtpServerKinds.h"
#include "support/HeapMeter.h"
#include "support/LocalServer.h"
#include "support/TlsSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using platform::BoxKind;

// Warning text expected from both group-gated entries when the member's department is refused; it
// is compared exactly, including the CRLF between its two sentences.
const QString kNotGroupB =
    QStringLiteral("您不是B组成员或管理员，您没有足够权限使用此功能。\r\n您不应该使用此项目。");
// Title that the listing and download boxes carry. The gate warnings in entriesKeepTheirGates
// expect a different title, which has " - " in it.
const QString kLibraryTitle = QStringLiteral("Mirt Tessel TaoLinShe");
const QString kConnectFailed = QStringLiteral("与服务器取得连接的过程中发生错误，请联系管理员！");
const QString kDownloaded = QStringLiteral("文件下载成功，请自行查看！");
const QString kDownloadFailed = QStringLiteral("文件下载失败，请申报管理员！");
// GBK bytes of a Chinese file name, so the name can be written on disk and sent by the server as
// raw bytes; the window must show it decoded through platform::fromGbk.
const std::string kMinutes = platform::toGbk(QStringLiteral("会议记录.txt"));
const QString kHint = QStringLiteral("右键选择文件下载");
// Hint that 标签5 shows when a listing was truncated; its count matches the kept column of the first
// two hugeListingsAreCut rows.
const QString kCutHint = QStringLiteral("列表过长，只列出了前 100000 项");

// Sets the modification time of file to a UTC date and time.
void stamp(const fs::path& file, int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    // Midnight of the given day as sys_days, plus hours and minutes. No time zone is applied, so
    // the result is UTC.
    const sys_seconds when =
        sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day)) + hours(hour) +
        minutes(minute);
    // last_write_time takes a file_clock time, so the system-clock value is converted with
    // file_clock::from_sys.
    fs::last_write_time(file, file_clock::from_sys(when));
}

// Collects one column's text for each top-level row in displayed order, so a test can compare a
// whole column with one QStringList.
QStringList rowTexts(const QTreeWidget& list, int column)
{
    QStringList texts;
    // Reads top-level items only. Child items are never visited.
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts << list.topLevelItem(row)->text(column);
    return texts;
}

// A window without a native handle counts as not on top.
bool onTop(const app::Window& window)
{
    return window.windowHandle() && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// Records every text a label shows when it is drawn.
class PaintedTexts : public QObject {
public:
    // Texts in paint order, so the first entry is the earliest text drawn after installation.
    QStringList texts;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The static_cast assumes the filter is installed on QLabel objects only; this file
        // installs it on 标签5 alone.
        if (event->type() == QEvent::Paint)
            texts << static_cast<QLabel*>(watched)->text();
        // Returning false lets the paint go ahead, so the filter only observes.
        return false;
    }
};

// Counts the times a widget is drawn.
class PaintCounter : public QObject {
public:
    // Keeps a reference to the caller's int, which must outlive this filter.
    explicit PaintCounter(int& count) : count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The bool adds 1 for a paint event and 0 for any other event.
        count_ += event->type() == QEvent::Paint;
        return false;
    }

private:
    // Reference member, so the count lands in the test's local variable.
    int& count_;
};

} // namespace

// Lets FtpKind serve as a QTest data column with addColumn and QFETCH.
Q_DECLARE_METATYPE(testsupport::FtpKind)

class GroupBConsoleWindowTest : public QObject {
    Q_OBJECT

private:
    // Served by the main server. init removes its WEB folder and writes x.txt again, so each test
    // starts with one listed file.
    testsupport::TempDir mainRoot_;
    // Root of the second server, which only downloadGoesToTheServerOfTheLastConnect starts.
    testsupport::TempDir testRoot_;
    testsupport::TempDir run_;    // the client's run folder
    testsupport::TempDir local_;  // a folder of the member's, where downloads go
    // Held by pointer so goneServerFailsTheDownload can reset it mid-test and take the server
    // away.
    std::unique_ptr<testsupport::FtpServer> main_;
    // Optional because only one test starts a second server; cleanup resets it either way.
    std::optional<testsupport::FtpServer> test_;
    // Shared with the window manager. The window reads settings from it and writes libraryNames,
    // librarySizes and librarySelectedRows back. Tests assign settings before openWindow.
    app::ProcessState state_;
    // Records boxes, menus and dialogs. menuAnswers and dialogAnswers hold the answers it gives.
    std::unique_ptr<taolin_test::ScriptedDesktop> desktop_;
    std::unique_ptr<app::WindowManager> windows_;
    // Names of windows opened through the manager, in order, appended by the opened-signal slot
    // connected in init.
    QStringList opened_;
    // Non-owning pointer to the window the manager returned; set by openWindow.
    app::Window* window_ = nullptr;

    // Dereferenced without a check, so it is only valid after openWindow succeeded.
    QTreeWidget& list() { return *window_->control<QTreeWidget>("tab"); }

    // Defaults to no server options and the Pyftpdlib kind.
    void startMain(const testsupport::FtpServerOptions& options = {},
                   testsupport::FtpKind kind = testsupport::FtpKind::Pyftpdlib)
    {
        // The account's password is "secret", matching the mainFtpPassword that init sets; a test
        // that changes the password afterwards gets a refused login.
        const testsupport::FtpUser user = testsupport::ftpUser(kind, "secret", mainRoot_.path());
        main_ = testsupport::startFtpServer(kind, user, options);
        QVERIFY2(main_->running(), main_->error().c_str());
        // Host and account come from this server, and TLS settings follow its kind. Tests that
        // need other TLS settings override them after this call.
        state_.settings.mainFtpHost = main_->host();
        state_.settings.mainFtpAccount = user.name;
        testsupport::setMainFtpTls(state_.settings, kind);
    }

    void openWindow()
    {
        // Opens by registered name; a null result fails the test.
        window_ = windows_->open("GroupBConsoleWindow");
        QVERIFY(window_);
    }

    // Tests read rows right after this call, and the stalled-listing test times it, so the listing
    // has finished when the press returns.
    void fetch() { taolin_test::press(*window_, "透明标签3"); }

    // A right click on row (-1: on empty space below the rows).
    void rightClick(int row)
    {
        // Clicks go to the viewport because visualItemRect gives viewport coordinates.
        QWidget* area = list().viewport();
        // For a row, the centre of its rectangle. For -1, a point 4 pixels above the viewport's
        // bottom edge at mid-width, which is empty while the rows do not fill the view.
        const QPoint where = row >= 0 ? list().visualItemRect(list().topLevelItem(row)).center()
                                      : QPoint(area->width() / 2, area->height() - 4);
        QTest::mouseClick(area, Qt::RightButton, {}, where);
    }

    // Selects rows, right-clicks the first and chooses "下载选中文件".
    void download(const QList<int>& rows)
    {
        // Adds to any existing selection. Callers clear it first when that matters.
        for (int row : rows)
            list().topLevelItem(row)->setSelected(true);
        // Answer 0 picks the menu's first entry, 下载选中文件.
        desktop_->menuAnswers = {0};
        // Clicks the first row given, which need not be the topmost selected row. With {2, 1} the
        // click lands on row 2.
        rightClick(rows.isEmpty() ? -1 : rows.constFirst());
    }

    // Lines of the server's log that start with prefix.
    static int lines(const testsupport::LocalServer& server, const std::string& prefix)
    {
        // rfind(prefix, 0) == 0 is a prefix test, so each log line that starts with prefix adds
        // one.
        int count = 0;
        for (const std::string& line : server.log())
            count += line.rfind(prefix, 0) == 0;
        return count;
    }
    // One "RETR " line per file the server was asked to send.
    int retrievals(const testsupport::FtpServer& server) const { return lines(server, "RETR "); }

private slots:
    // Runs before every test function and every data row, so nothing carries over between them.
    void init()
    {
        // Drops files that earlier tests wrote under WEB so they are not listed.
        fs::remove_all(mainRoot_.path() / "WEB");
        state_ = app::ProcessState{};
        state_.runDirectory = QString::fromStdString(run_.path().string());
        // The name and role that the renewal panel shows come from this member.
        // entriesKeepTheirGates overrides its department.
        state_.currentMember = {"bob", "组员", "王博", "b", "成员"};
        // Matches the password of the account that startMain creates.
        state_.settings.mainFtpPassword = "secret";
        state_.settings.payeeName = "陶林社财务组";
        desktop_ = std::make_unique<taolin_test::ScriptedDesktop>();
        // The manager is built over state_, so settings set later in a test but before openWindow
        // still reach the window.
        windows_ = std::make_unique<app::WindowManager>(state_);
        windows_->define<console::GroupBConsoleWindow>();
        opened_.clear();
        // Registers the three windows the console opens under their names, so opening them can be
        // recorded in opened_.
        taolin_test::defineStandIns(*windows_, {"NewDataWindow", "ReservedDataWindow", "IdentityWindow"});
        connect(windows_.get(), &app::WindowManager::opened, this,
                [this](app::Window* window) { opened_ << window->name(); });
        // x.txt is the single file a listing shows unless a test adds or removes files.
        mainRoot_.write("WEB/inner/x.txt", "x");
    }

    // The window manager goes first, then the desktop, then the servers.
    void cleanup()
    {
        windows_.reset();
        desktop_.reset();
        main_.reset();
        test_.reset();
    }

    // At opening both 外形框4 and 外形框8 are hidden and 外形框7 shows. 透明标签1 shows 外形框4 and 透明标签12 shows
    // 外形框8, each hiding the other.
    void panelsAreHiddenAtOpeningThenExactlyOneShows()
    {
        openWindow();
        QWidget* files = window_->control("外形框4");
        QWidget* renewal = window_->control("外形框8");
        QVERIFY(!files->isVisible() && !renewal->isVisible());
        QVERIFY(window_->control("外形框7")->isVisible());
        taolin_test::press(*window_, "透明标签1");
        QVERIFY(files->isVisible() && !renewal->isVisible());
        taolin_test::press(*window_, "透明标签12");
        QVERIFY(!files->isVisible() && renewal->isVisible());
        // A second press of the same mark leaves its panel shown, so the marks select a panel
        // rather than toggle it.
        taolin_test::press(*window_, "透明标签12");
        QVERIFY(!files->isVisible() && renewal->isVisible());
        taolin_test::press(*window_, "透明标签1");
        QVERIFY(files->isVisible() && !renewal->isVisible());
    }

    void renewalPanelShowsTheSignedInMemberAndThePayee()
    {
        // A 50×50 black picture saved in the run folder. The setting holds a bare file name, which
        // the window resolves in the run folder.
        QImage code(50, 50, QImage::Format_RGB32);
        code.fill(Qt::black);
        QVERIFY(code.save(QString::fromStdString((run_.path() / "code.png").string())));
        state_.settings.paymentPicture = "code.png";
        openWindow();
        QCOMPARE(window_->text("name"), QStringLiteral("您的姓名：王博"));
        QCOMPARE(window_->text("sf"), QStringLiteral("您的身份：组员"));
        // No expiry is set for the member, so the label states that none is set.
        QCOMPARE(window_->text("dqsj"), QStringLiteral("到期时间：目前未为您设定期限，保持现状！"));
        QCOMPARE(window_->text("标签3"),
                 QStringLiteral("扫一扫向我支付！\r\n\r\n收款人：陶林社财务组\r\n\r\n推荐使用支付宝！\r\n\r\n"
                                "推荐使用微  信！\r\n\r\n当前支付方式：支付宝\r\n\r\n"
                                "支付完毕后请向管理员提交付款凭证！"));
        const QPixmap picture = window_->control<QLabel>("图片框1")->pixmap();
        QVERIFY(!picture.isNull());
        // Only an upper bound is checked: the picture fits 208×192, whether or not it was scaled.
        QVERIFY(picture.width() <= 208 && picture.height() <= 192);
    }

    void entriesKeepTheirGates_data()
    {
        // Only an exact "b" or "com" passes. A capital B or a trailing blank is refused.
        QTest::addColumn<QString>("department");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("b") << "b" << true;
        QTest::newRow("com") << "com" << true;
        QTest::newRow("a") << "a" << false;
        QTest::newRow("capital B") << "B" << false;
        QTest::newRow("b and a blank") << "b " << false;
    }

    void entriesKeepTheirGates()
    {
        QFETCH(QString, department);
        QFETCH(bool, allowed);
        state_.currentMember.department = department;
        openWindow();
        // Clears the record of the console itself, so only the two entries' windows are counted.
        opened_.clear();
        taolin_test::press(*window_, "透明标签11");
        taolin_test::press(*window_, "透明标签6");
        if (allowed) {
            // When allowed, 透明标签11 opens NewDataWindow and 透明标签6 opens ReservedDataWindow, in that
            // order, with no box.
            QCOMPARE(opened_, QStringList({"NewDataWindow", "ReservedDataWindow"}));
            QVERIFY(desktop_->boxes.isEmpty());
        } else {
            QVERIFY(opened_.isEmpty());
            // When refused, each press gives its own warning, two in all, and no window opens.
            QCOMPARE(desktop_->boxes.size(), 2);
            for (const auto& box : desktop_->boxes) {
                QCOMPARE(box.kind, BoxKind::Warning);
                QCOMPARE(box.text, kNotGroupB);
                QCOMPARE(box.title, QStringLiteral("Mirt Tessel - TaoLinShe"));
            }
        }
    }

    void myInformationIsModalAndBothMarksClose()
    {
        openWindow();
        bool disabledMeanwhile = false;
        // Runs while the identity window is open. It records whether the console is disabled at
        // that moment, then closes the identity window.
        taolin_test::whenOpened(*windows_, "IdentityWindow", [&](app::Window& identity) {
            disabledMeanwhile = !window_->isEnabled();
            identity.requestClose();
        });
        taolin_test::press(*window_, "透明标签13");
        // The console is disabled while the identity window is open and enabled again after it
        // closes.
        QVERIFY(disabledMeanwhile);
        QVERIFY(window_->isEnabled());
        QVERIFY(opened_.contains("IdentityWindow"));

        // Both marks close the console. QTRY waits until the manager no longer finds it, and the
        // console is reopened for the next mark.
        for (const char* mark : {"透明标签2", "透明标签5"}) {
            taolin_test::press(*window_, mark);
            QVERIFY(window_->isClosing());
            QTRY_VERIFY(!windows_->find("GroupBConsoleWindow"));
            openWindow();
        }
    }

    // The server lists by name (or by name reversed); the rows show its order reversed.
    void listingShowsTheServersOrderReversed_data()
    {
        QTest::addColumn<QString>("serverOrder");
        QTest::newRow("server lists by name") << "name";
        QTest::newRow("server lists by name reversed") << "reverse";
    }

    void listingShowsTheServersOrderReversed()
    {
        QFETCH(QString, serverOrder);
        mainRoot_.write("WEB/inner/y.txt", "y");
        mainRoot_.write("WEB/inner/z.txt", "z");
        // listOrder makes the server sort its listing by name or by name reversed.
        startMain({.listOrder = serverOrder.toStdString()});
        openWindow();
        fetch();
        const QStringList byName = {"x.txt", "y.txt", "z.txt"};
        const QStringList reversed = {"z.txt", "y.txt", "x.txt"};
        // Rows are the server's order reversed, so a server listing by name gives z, y, x.
        QCOMPARE(rowTexts(list(), 0), serverOrder == "name" ? reversed : byName);
        QCOMPARE(state_.libraryNames.size(), 3);
        // libraryNames keeps the server's order, not the rows' order: its first entry is x.txt
        // when the server lists by name.
        QCOMPARE(state_.libraryNames.constFirst(), serverOrder == "name" ? "x.txt" : "z.txt");
        QVERIFY(desktop_->boxes.isEmpty());
        // A successful listing leaves the window without the on-top flag.
        QVERIFY(!onTop(*window_));
    }

    // One listing of every kind of entry, as a Windows server lists it (DOS style).
    void listingShowsNamesTimesAndSizes()
    {
        // name is on-disk bytes; size, hour and minute build the file; time and sizeText are the
        // expected cell texts.
        struct Entry {
            std::string name;
            int64_t size;
            int hour, minute;
            QString time, sizeText;
        };
        // Sizes are bytes over 1024, shown with up to two decimals: 500 gives 0.49, 1536 gives
        // 1.5, 3 gives 0, and 3 GiB gives 3145728. Times drop a zero minute and a zero hour: 14:00
        // shows only the hour, 0:00 only the date.
        const Entry entries[] = {
            {"a-empty.txt", 0, 0, 0, "2018年8月10日", "0 kb"},
            {"b-half.txt", 500, 14, 0, "2018年8月10日14时", "0.49 kb"},
            {"c-one-and-a-half.bin", 1536, 9, 5, "2018年8月10日9时5分", "1.5 kb"},
            {"d-mebibyte.bin", 1048576, 23, 59, "2018年8月10日23时59分", "1024 kb"},
            {"e-three-gibibytes.iso", int64_t(3) << 30, 12, 0, "2018年8月10日12时", "3145728 kb"},
            {kMinutes, 3, 8, 30, "2018年8月10日8时30分", "0 kb"},
        };
        for (const Entry& entry : entries) {
            const fs::path file = mainRoot_.write("WEB/inner/" + entry.name, "");
            // resize_file extends with zeros from an empty file, giving each entry its exact size.
            fs::resize_file(file, entry.size);  // sparse: the big one takes no room
            stamp(file, 2018, 8, 10, entry.hour, entry.minute);
        }
        // Removes the default x.txt, so the listing holds only these six entries.
        fs::remove(mainRoot_.path() / "WEB/inner/x.txt");
        // Makes the server send DOS-style listing lines, which the window must parse as well.
        startMain({.listStyle = "dos"});
        openWindow();
        fetch();

        QStringList names, times, sizes;
        // Expected rows are the array read backwards, so the GBK name comes first.
        for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) {
            names << platform::fromGbk(it->name);
            times << it->time;
            sizes << it->sizeText;
        }
        QCOMPARE(rowTexts(list(), 0), names);
        QCOMPARE(rowTexts(list(), 1), times);
        QCOMPARE(rowTexts(list(), 2), sizes);
        QCOMPARE(names.constFirst(), QStringLiteral("会议记录.txt"));
        // librarySizes follows the server's order: index 4 is the 3 GiB entry, whose size needs 64
        // bits.
        QCOMPARE(state_.librarySizes[4], int64_t(3) << 30);
    }

    // tls=required and a certificate that does not check, or a server without TLS: the
    // listing ends in the failure box and the account never reaches the server.
    void refusedTlsSaysSo_data()
    {
        QTest::addColumn<testsupport::FtpKind>("kind");
        // The column is an int because the enum value is stored as a number; -1 means the server
        // has no TLS.
        QTest::addColumn<int>("certificate");  // a ServerCertificate; -1: the server has no TLS
        QTest::newRow("vsftpd, other authority")
            << testsupport::FtpKind::VsftpdTls << int(testsupport::ServerCertificate::OtherAuthority);
        QTest::newRow("ProFTPD, wrong name")
            << testsupport::FtpKind::ProftpdTls << int(testsupport::ServerCertificate::WrongName);
        QTest::newRow("server without TLS") << testsupport::FtpKind::Vsftpd << -1;
    }

    void refusedTlsSaysSo()
    {
        QFETCH(testsupport::FtpKind, kind);
        QFETCH(int, certificate);
        // The test authority's files must exist before any TLS server or CA file is used.
        QVERIFY(testsupport::testCertificates().made());
        testsupport::FtpServerOptions options;
        if (certificate >= 0)
            options.tls = testsupport::ServerCertificate(certificate);
        startMain(options, kind);
        // Overrides the TLS setting that startMain chose. The CA file is the test authority's, so
        // a certificate from another authority or with a wrong name fails verification.
        state_.settings.mainFtpTls = platform::FtpTls::Required;
        state_.settings.caFile = testsupport::testCertificates().caFile().string();
        openWindow();
        fetch();
        QCOMPARE(desktop_->boxes.size(), 1);
        QCOMPARE(desktop_->boxes[0].text, kConnectFailed);
        QCOMPARE(list().topLevelItemCount(), 0);
        // No log line starts with USER or PASS, so the account never reached the server.
        for (const std::string& line : main_->log())
            QVERIFY2(line.rfind("USER", 0) != 0 && line.rfind("PASS", 0) != 0, line.c_str());
    }

    void refusedLoginSaysSoAndLeavesTheListEmptyAndTheWindowNormal()
    {
        startMain();
        state_.settings.mainFtpPassword = "wrong";
        openWindow();
        bool onTopWhileTold = false;
        // Called while a box is shown; it records whether the window was on top at that moment.
        desktop_->whileBoxShown = [&](const auto&) { onTopWhileTold = onTop(*window_); };
        fetch();
        QCOMPARE(desktop_->boxes.size(), 1);
        QCOMPARE(desktop_->boxes[0].kind, BoxKind::Information);
        QCOMPARE(desktop_->boxes[0].text, kConnectFailed);
        QCOMPARE(desktop_->boxes[0].title, kLibraryTitle);
        // The window is on top while the box is shown and no longer on top afterwards.
        QVERIFY(onTopWhileTold);
        QVERIFY(!onTop(*window_));
        QCOMPARE(list().topLevelItemCount(), 0);
        QVERIFY(state_.libraryNames.isEmpty());
    }

    void emptyOrMissingFolderListsNoRowsAndSaysNothing()
    {
        startMain();
        openWindow();
        fetch();
        // One row for x.txt; each later fetch replaces the rows with the current folder contents.
        QCOMPARE(list().topLevelItemCount(), 1);
        fs::remove(mainRoot_.path() / "WEB/inner/x.txt");
        fetch();
        QCOMPARE(list().topLevelItemCount(), 0);
        // A missing folder gives no rows and, like an empty one, no box.
        fs::remove_all(mainRoot_.path() / "WEB/inner");
        fetch();
        QCOMPARE(list().topLevelItemCount(), 0);
        QVERIFY(desktop_->boxes.isEmpty());
    }

    void topmostSelectedRowIsDownloadedByteForByte_data()
    {
        QTest::addColumn<testsupport::FtpKind>("kind");
        QTest::newRow("pyftpdlib") << testsupport::FtpKind::Pyftpdlib;
        QTest::newRow("vsftpd") << testsupport::FtpKind::Vsftpd;
        QTest::newRow("vsftpd, TLS required") << testsupport::FtpKind::VsftpdTls;
        QTest::newRow("ProFTPD, TLS required") << testsupport::FtpKind::ProftpdTls;
    }

    void topmostSelectedRowIsDownloadedByteForByte()
    {
        QFETCH(testsupport::FtpKind, kind);
        // Twelve bytes starting with NUL, so the length is given explicitly. The 0xff byte and the
        // CRLF are checked byte for byte, so no line-ending conversion may happen.
        const std::string bytes("\0\x01\xff binary\r\n", 12);
        mainRoot_.write("WEB/inner/y.bin", bytes);
        mainRoot_.write("WEB/inner/" + kMinutes, "minutes");
        startMain({}, kind);
        openWindow();
        // Rows are the server's name order reversed.
        fetch();  // rows: 会议记录.txt, y.bin, x.txt
        const QString target = QString::fromStdString((local_.path() / "saved.bin").string());
        desktop_->dialogAnswers = {target};
        // Rows 2 and 1 are selected and row 2 is clicked, but row 1, y.bin, is downloaded, as
        // proposedName and the saved bytes show.
        download({2, 1});
        QCOMPARE(desktop_->menus.size(), 1);
        QCOMPARE(desktop_->menus[0].entries, QStringList{"下载选中文件"});
        QCOMPARE(desktop_->dialogs.size(), 1);
        const platform::FileDialogRequest& dialog = desktop_->dialogs[0];
        QCOMPARE(dialog.mode, platform::FileDialogRequest::Mode::Save);
        QCOMPARE(dialog.title, QStringLiteral("您想将文件导出的哪里？"));
        QCOMPARE(dialog.filters.size(), 1);
        QCOMPARE(dialog.filters[0].label, QStringLiteral("所有文件 *.*"));
        QCOMPARE(dialog.filters[0].pattern, QStringLiteral("*.*"));
        QVERIFY(dialog.confirmOverwrite);
        QCOMPARE(dialog.proposedName, QStringLiteral("y.bin"));
        // Selected rows are recorded in ascending order whatever order they were selected in.
        QCOMPARE(state_.librarySelectedRows, QList<int>({1, 2}));
        QCOMPARE(testsupport::readFile(local_.path() / "saved.bin"), bytes);
        QCOMPARE(desktop_->boxes.size(), 1);
        QCOMPARE(desktop_->boxes[0].kind, BoxKind::Information);
        QCOMPARE(desktop_->boxes[0].text, kDownloaded);
        QCOMPARE(desktop_->boxes[0].title, kLibraryTitle);

        // A Chinese name is asked for in the server's bytes and proposed as it reads.
        list().clearSelection();
        desktop_->dialogAnswers = {target};
        // Row 0 is the GBK name. The dialog proposes the decoded name while the server is asked
        // for the raw bytes, so the file holds "minutes".
        download({0});
        QCOMPARE(desktop_->dialogs[1].proposedName, QStringLiteral("会议记录.txt"));
        QCOMPARE(testsupport::readFile(local_.path() / "saved.bin"), "minutes");
        // For kinds that require TLS, loginInClear must find nothing in the server log.
        if (testsupport::requiresTls(kind))
            QCOMPARE(testsupport::loginInClear(main_->log()), std::string());
    }

    void cancelledDialogDownloadsNothing()
    {
        startMain();
        openWindow();
        fetch();
        // An empty answer counts as a cancelled dialog.
        desktop_->dialogAnswers = {""};
        download({0});
        QCOMPARE(desktop_->dialogs.size(), 1);
        QVERIFY(desktop_->boxes.isEmpty());
        // No RETR line, so a cancel never reaches the server.
        QCOMPARE(retrievals(*main_), 0);
    }

    void existingFileIsReplacedByTheServersBytes()
    {
        startMain();
        openWindow();
        fetch();
        // The old content is longer than "x", so a file that is not truncated would keep a tail.
        const fs::path target = local_.write("old.txt", "an older and much longer content");
        desktop_->dialogAnswers = {QString::fromStdString(target.string())};
        download({0});
        QCOMPARE(testsupport::readFile(target), "x");
        QCOMPARE(desktop_->boxes.constLast().text, kDownloaded);
    }

    // A subfolder is listed like a file; downloading it fails and leaves nothing behind,
    // and a file already at the chosen path stays as it was.
    void failedDownloadsLeaveNoFileAndKeepAnExistingOne()
    {
        // A subfolder inside inner, which the listing shows as a row like any file.
        fs::create_directories(mainRoot_.path() / "WEB/inner/archive");
        startMain();
        openWindow();
        fetch();  // rows: x.txt, archive
        QCOMPARE(rowTexts(list(), 0), QStringList({"x.txt", "archive"}));
        const fs::path fresh = local_.path() / "archive";
        // Makes sure nothing already exists at the first target.
        fs::remove(fresh);
        desktop_->dialogAnswers = {QString::fromStdString(fresh.string())};
        download({1});
        QCOMPARE(desktop_->boxes.constLast().text, kDownloadFailed);
        // A failed download leaves no partial file at a path that was free.
        QVERIFY(!fs::exists(fresh));

        const fs::path kept = local_.write("kept.txt", "keep me");
        desktop_->dialogAnswers = {QString::fromStdString(kept.string())};
        download({1});
        QCOMPARE(desktop_->boxes.constLast().text, kDownloadFailed);
        // An existing file at the chosen path stays as it was after a failed download.
        QCOMPARE(testsupport::readFile(kept), "keep me");
    }

    // The server closes the idle control connection and stays up: the download logs in
    // again with the same account on the same server and succeeds, rather than fail.
    void droppedConnectionLogsInAgain()
    {
        // The server drops an idle control connection after one second. The test waits up to 20 s
        // for its TIMEOUT log line.
        startMain({.idleTimeout = 1});
        openWindow();
        fetch();
        QTRY_COMPARE_WITH_TIMEOUT(lines(*main_, "TIMEOUT"), 1, 20000);
        const fs::path target = local_.path() / "dropped.txt";
        desktop_->dialogAnswers = {QString::fromStdString(target.string())};
        download({0});
        QCOMPARE(desktop_->boxes.constLast().text, kDownloaded);
        QCOMPARE(testsupport::readFile(target), "x");
        // Two CONNECT lines and two USER lines, one each for the listing and for the download's
        // new login.
        QCOMPARE(lines(*main_, "CONNECT"), 2);
        QCOMPARE(lines(*main_, "USER member"), 2);
    }

    // A server that has gone away altogether fails the download.
    void goneServerFailsTheDownload()
    {
        startMain();
        openWindow();
        fetch();
        // Stops the main server after the listing, so the download cannot connect.
        main_.reset();
        const fs::path target = local_.path() / "gone.txt";
        desktop_->dialogAnswers = {QString::fromStdString(target.string())};
        download({0});
        QCOMPARE(desktop_->boxes.constLast().kind, BoxKind::Information);
        QCOMPARE(desktop_->boxes.constLast().text, kDownloadFailed);
        QVERIFY(!fs::exists(target));
    }

    // Clicks made while a listing waits on a stalled server are dropped: they neither
    // start a listing of their own then nor once the wait is over. The window is drawn
    // meanwhile, and the listing ends within its bound with no rows and no message.
    void clicksDuringAStalledListingAreDropped()
    {
        // A server that stalls the transfer once LIST arrives.
        testsupport::BadServer stalled("ftp-stall-transfer");
        QVERIFY2(stalled.running(), stalled.error().c_str());
        state_.settings.mainFtpHost = stalled.host();
        // Both limits are 2 s, which bounds how long the listing can wait.
        state_.settings.network.stallSeconds = 2;
        state_.settings.network.connectSeconds = 2;
        openWindow();
        // Shows the file panel, so 标签5 is visible and can be painted during the wait.
        taolin_test::press(*window_, "透明标签1");
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        int paintsDuringWait = 0;
        int clicks = 0;
        QTimer clicker;
        // Every 200 ms, once the server has logged LIST and at most three times, the timer asks
        // 标签5 to repaint and presses the listing and identity marks.
        connect(&clicker, &QTimer::timeout, this, [&] {
            if (lines(stalled, "LIST") == 0 || clicks == 3)
                return;
            ++clicks;
            window_->control("标签5")->update();
            taolin_test::press(*window_, "透明标签3");
            taolin_test::press(*window_, "透明标签13");  // "我的信息"
        });
        // Counts paints of 标签5, so a positive count shows events are processed while the listing
        // waits.
        PaintCounter counter(paintsDuringWait);
        window_->control("标签5")->installEventFilter(&counter);
        clicker.start(200);
        QElapsedTimer clock;
        clock.start();
        fetch();
        clicker.stop();
        // With 2 s limits, the listing must end within 12 s.
        QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        // Three clicks means the timer fired during the wait, because fetch had not yet returned.
        QCOMPARE(clicks, 3);
        QVERIFY(paintsDuringWait > 0);
        // Gives any queued click time to start a listing. Only one LIST and one CONNECT may
        // appear.
        QTest::qWait(500);
        QCOMPARE(lines(stalled, "LIST"), 1);
        QCOMPARE(lines(stalled, "CONNECT"), 1);
        QVERIFY(desktop_->boxes.isEmpty());
        // The identity mark pressed during the wait never opened its window.
        QVERIFY(!opened_.contains(QStringLiteral("IdentityWindow")));
        QCOMPARE(list().topLevelItemCount(), 0);
        QVERIFY(!onTop(*window_));
    }

    // The download uses the connection the last connect left, whichever window made it.
    void downloadGoesToTheServerOfTheLastConnect()
    {
        testRoot_.write("WEB/inner/x.txt", "from the test server");
        // Second server with its own account and root; its x.txt content differs from the main
        // server's.
        test_.emplace(std::vector<testsupport::FtpUser>{{"tester", "pw", testRoot_.path()}});
        QVERIFY(test_->running());
        startMain();
        openWindow();
        fetch();
        // A connect to the second server made after the listing; the download then uses that
        // connection.
        QVERIFY(state_.transfers().ftpConnect(test_->host(), "tester", "pw"));
        const fs::path target = local_.path() / "which.txt";
        desktop_->dialogAnswers = {QString::fromStdString(target.string())};
        download({0});
        QCOMPARE(testsupport::readFile(target), "from the test server");
        QCOMPARE(retrievals(*test_), 1);
        // The main server sends nothing, so the download went only to the last-connected server.
        QCOMPARE(retrievals(*main_), 0);
    }

    void downloadWithoutSelectionAsksForOne()
    {
        startMain();
        openWindow();
        fetch();
        // A right click on empty space still shows the menu. Choosing its entry gives a box and no
        // dialog.
        download({});  // right click on empty space
        QCOMPARE(desktop_->menus.size(), 1);
        QVERIFY(desktop_->dialogs.isEmpty());
        QCOMPARE(desktop_->boxes.size(), 1);
        QCOMPARE(desktop_->boxes[0].text, QStringLiteral("请先在列表中选中要下载的文件！"));
        QCOMPARE(desktop_->boxes[0].title, kLibraryTitle);

        // Closing the menu without a choice does nothing.
        desktop_->boxes.clear();
        // No new menu answer is queued, so this menu closes without a choice.
        rightClick(0);
        QCOMPARE(desktop_->menus.size(), 2);
        QVERIFY(desktop_->boxes.isEmpty());
    }

    void longDownloadShowsItsProgress()
    {
        // 160 KiB at a 64 KiB/s rate takes about 2.5 s, long enough for progress to be painted.
        mainRoot_.write("WEB/inner/slow.bin", std::string(160 * 1024, 's'));
        startMain({.rate = 64 * 1024});
        openWindow();
        taolin_test::press(*window_, "透明标签1");
        QVERIFY(QTest::qWaitForWindowExposed(window_));
        fetch();  // rows: x.txt, slow.bin
        PaintedTexts painted;
        // Installed after the listing, so only texts drawn during the download are recorded.
        window_->control("标签5")->installEventFilter(&painted);
        const fs::path target = local_.path() / "slow.bin";
        desktop_->dialogAnswers = {QString::fromStdString(target.string())};
        download({1});
        QCOMPARE(desktop_->boxes.constLast().text, kDownloaded);
        QCOMPARE(fs::file_size(target), 160u * 1024);
        QVERIFY(!painted.texts.isEmpty());
        const QString shown = painted.texts.constFirst();
        // The first progress text starts with 正在下载： and ends with the total, " / 160 kb".
        QVERIFY2(shown.startsWith(QStringLiteral("正在下载：")) && shown.endsWith(QStringLiteral(" / 160 kb")),
                 qPrintable(shown));
        // After the download, the label returns to the plain hint.
        QCOMPARE(window_->text("标签5"), QStringLiteral("右键选择文件下载"));
    }

    void listHasItsColumns()
    {
        openWindow();
        QTreeWidget& tab = list();
        QCOMPARE(tab.columnCount(), 3);
        const QTreeWidgetItem* header = tab.headerItem();
        QCOMPARE(QStringList({header->text(0), header->text(1), header->text(2)}),
                 QStringList({"文件名", "时间", "大小"}));
        // Column widths in pixels.
        QCOMPARE(QList<int>({tab.columnWidth(0), tab.columnWidth(1), tab.columnWidth(2)}), QList<int>({220, 120, 100}));
        QCOMPARE(window_->text("标签5"), kHint);
    }

    // Names the server lists that are no plain name of the folder are shown as listed,
    // but never asked for; names with blanks at their ends are asked for exactly.
    void hostileNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("downloaded");
        // Control bytes are shown as Unicode control pictures: NUL as U+2400, tab as U+2409, CR as
        // U+240D.
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << "a\u2400b" << false;
        QTest::newRow("tab") << QByteArray("a\tb") << "a\u2409b" << false;
        QTest::newRow("carriage return") << QByteArray("a\rb") << "a\u240Db" << false;
        QTest::newRow("carriage return at the end") << QByteArray("a.txt\r") << "a.txt\u240D" << false;
        QTest::newRow("up a folder") << QByteArray("../setup_files.ini") << "../setup_files.ini" << false;
        QTest::newRow("slash") << QByteArray("sub/x.txt") << "sub/x.txt" << false;
        QTest::newRow("backslash") << QByteArray("..\\x.txt") << "..\\x.txt" << false;
        QTest::newRow("leading blanks") << QByteArray("  lead.txt") << "  lead.txt" << true;
        QTest::newRow("trailing blanks") << QByteArray("trail.txt  ") << "trail.txt  " << true;
        // 0x81 0x5C is one GBK character whose second byte is the byte of "\".
        QTest::newRow("GBK trail byte 0x5C") << QByteArray("\x81\x5C.txt") << platform::fromGbk("\x81\x5C.txt")
                                             << true;
        // A lead byte whose next byte is no trail byte does not hide that byte.
        QTest::newRow("lead byte and carriage return") << QByteArray("a\x81\rb") << "a\uFFFD\u240Db" << false;
        QTest::newRow("lead byte and tab") << QByteArray("a\x81\tb") << "a\uFFFD\u2409b" << false;
        QTest::newRow("lead byte and slash") << QByteArray("a\x81/b") << "a\uFFFD/b" << false;
    }

    void hostileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        QFETCH(bool, downloaded);
        const std::string bytes = name.toStdString();
        // One Unix-style listing line that embeds the raw name; its size of 8 matches the length
        // of "contents".
        const std::string line = "-rw-r--r--   1 owner group        8 Aug 10  2018 " + bytes + "\r\n";
        const fs::path listing = local_.write("listing.txt", line);
        // The file exists on the server only for names that must be downloaded.
        if (downloaded)
            mainRoot_.write("WEB/inner/" + bytes, "contents");
        startMain({.listing = listing});
        openWindow();
        fetch();
        QCOMPARE(rowTexts(list(), 0), QStringList{shown});
        // libraryNames keeps the raw bytes, not the shown text.
        QCOMPARE(state_.libraryNames, QList<std::string>{bytes});

        const fs::path target = local_.path() / "saved.txt";
        desktop_->dialogAnswers = {QString::fromStdString(target.string())};
        download({0});
        // A refused name gets no dialog, a failure box and no RETR.
        QCOMPARE(desktop_->dialogs.size(), downloaded ? 1 : 0);
        QCOMPARE(desktop_->boxes.size(), 1);
        QCOMPARE(desktop_->boxes[0].text, downloaded ? kDownloaded : kDownloadFailed);
        QCOMPARE(retrievals(*main_), downloaded ? 1 : 0);
        if (downloaded)
            QCOMPARE(testsupport::readFile(target), "contents");
    }

    // A folder of millions of entries: the first 100000 are listed (fewer when their names
    // are long) and the hint says the list is cut; the list costs the window a bounded
    // amount of memory and time.
    void hugeListingsAreCut_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<int>("kept");
        QTest::newRow("1 million") << 1000000 << 15 << 100000;
        QTest::newRow("3.3 million") << 3300000 << 15 << 100000;
        // For long names the kept count comes from a byte budget, platform::kMaxListedNameBytes
        // over 200 bytes per name.
        QTest::newRow("long names") << 300000 << 200 << int(platform::kMaxListedNameBytes / 200);
    }

    void hugeListingsAreCut()
    {
        QFETCH(int, entries);
        QFETCH(int, nameBytes);
        QFETCH(int, kept);
        std::string block;
        // One block of 1000 lines. Each name is nameBytes long: nameBytes − 10 letters, a
        // six-digit number and ".txt". For 15 that is 5 + 6 + 4.
        for (int i = 0; i < 1000; ++i) {
            const std::string number = std::to_string(100000 + i);
            block += "-rw-r--r--   1 owner group     1536 Aug 10  2018 "
                     + std::string(nameBytes - 10, 'f') + number + ".txt\r\n";
        }
        // The server repeats the block entries / 1000 times; 1000000 entries give 1000 repeats.
        startMain({.listing = local_.write("listing.txt", block), .listingTimes = entries / 1000});
        openWindow();
        // Measures heap growth from here, covering only the listing.
        testsupport::HeapMeter meter;
        QElapsedTimer clock;
        clock.start();
        fetch();
        const qint64 elapsed = clock.elapsed();
        const int64_t held = meter.growth();
        QCOMPARE(list().topLevelItemCount(), kept);
        QCOMPARE(state_.libraryNames.size(), kept);
        QCOMPARE(window_->text("标签5"), kCutHint);
        const QLabel* hint = window_->control<QLabel>("标签5");
        // The cut hint must fit within the label's content width.
        QVERIFY(hint->fontMetrics().horizontalAdvance(kCutHint) <= hint->contentsRect().width());
        QVERIFY(desktop_->boxes.isEmpty());
        qInfo("%d entries: %lld ms, %lld MB held, %lld MB at the peak", entries, static_cast<long long>(elapsed),
              static_cast<long long>(held >> 20), static_cast<long long>(meter.peakGrowth() >> 20));
        // After the listing, held growth stays under 64 MiB, peak growth under 96 MiB, and time
        // under 120 s.
        QVERIFY2(held < 64 << 20, qPrintable(QString::number(held)));
        QVERIFY2(meter.peakGrowth() < 96 << 20, qPrintable(QString::number(meter.peakGrowth())));
        QVERIFY2(elapsed < 120000, qPrintable(QString::number(elapsed)));

        // The hint keeps saying so after a download.
        desktop_->dialogAnswers = {QString::fromStdString((local_.path() / "x.txt").string())};
        // Downloads row 0 of the cut list; the hint must stay the cut hint.
        download({0});
        QCOMPARE(window_->text("标签5"), kCutHint);
    }

    // The save dialog opens in the member's downloads folder (the home folder when there
    // is none), never in the run directory, and takes only paths in existing folders.
    void saveDialogStartsInTheMembersDownloadsFolder()
    {
        testsupport::TempDir home;
        // HOME points at an empty folder and XDG_CONFIG_HOME is unset, so the downloads folder is
        // looked up from HOME alone.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
        qunsetenv("XDG_CONFIG_HOME");
        startMain();
        openWindow();
        fetch();
        const QString homePath = QString::fromStdString(home.path().string());
        // First without a Downloads folder, then with one.
        for (const bool hasDownloads : {false, true}) {
            if (hasDownloads)
                fs::create_directories(home.path() / "Downloads");
            desktop_->dialogAnswers = {""};
            download({0});
            const platform::FileDialogRequest& dialog = desktop_->dialogs.constLast();
            QCOMPARE(dialog.initialFolder, hasDownloads ? homePath + "/Downloads" : homePath);
            // Each dialog also requires the chosen folder to exist.
            QVERIFY(dialog.folderMustExist);
        }
        qputenv("HOME", oldHome);
        if (!oldConfig.isEmpty())
            qputenv("XDG_CONFIG_HOME", oldConfig);
        QVERIFY(desktop_->dialogs.constLast().initialFolder != state_.runDirectory);
    }

    // Nothing is saved in the run folder or the program's folder, whatever the name: a
    // download there could stand in for a file the client reads (a downloaded
    // data.mdb-journal would be replayed into data.mdb). Each such choice, also one that
    // reaches there through a link, is refused with a box that says why, and the dialog
    // asks again.
    void savesIntoTheClientsFoldersAreRefused()
    {
        testsupport::TempDir program;
        testsupport::TempDir other;
        // A separate program folder, so both protected folders are checked.
        state_.programDirectory = QString::fromStdString(program.path().string());
        const QStringList own = {"data.mdb", "client.ini", "setup_files.ini"};
        for (const QString& name : own)
            run_.write(name.toStdString(), "own");
        program.write("taolin", "own");
        fs::create_directories(run_.path() / "sub");
        // A link to the run folder and a link to its data.mdb, both placed in an unrelated folder.
        fs::create_directory_symlink(run_.path(), other.path() / "run-link");
        fs::create_symlink(run_.path() / "data.mdb", other.path() / "data-link.mdb");
        startMain();
        openWindow();
        fetch();
        const QString run = state_.runDirectory;
        const QString programFolder = state_.programDirectory;
        const QString elsewhere = QString::fromStdString(other.path().string());
        // Each path ends in the run or program folder: directly, in a subfolder, through ".." with
        // a different case, or through a link.
        const QStringList refused = {run + "/data.mdb",           run + "/data.mdb-journal",
                                     run + "/data.tmp",           run + "/inf_王博.ini",
                                     run + "/sub/x.txt",          run + "/sub/../DATA.MDB",
                                     programFolder + "/taolin",   programFolder + "/Qt6Core.dll",
                                     elsewhere + "/run-link/x.txt", elsewhere + "/data-link.mdb"};
        desktop_->dialogAnswers = refused;
        // The last answer, in the unrelated folder, is accepted. The dialog is therefore asked
        // once per refusal plus once more.
        desktop_->dialogAnswers << elsewhere + "/data.mdb";
        download({0});
        QCOMPARE(desktop_->dialogs.size(), refused.size() + 1);
        QCOMPARE(desktop_->boxes.size(), refused.size() + 1);
        for (int i = 0; i < refused.size(); ++i) {
            QCOMPARE(desktop_->boxes[i].kind, BoxKind::Warning);
            QCOMPARE(desktop_->boxes[i].title, kLibraryTitle);
            // Each box names the refused path's absolute folder with native separators.
            QCOMPARE(desktop_->boxes[i].text,
                     QStringLiteral("不能保存到“%1”：这是本程序自己的文件夹，保存在这里可能覆盖程序的文件，"
                                    "使程序无法运行。\r\n请另选一个位置。")
                         .arg(QDir::toNativeSeparators(QFileInfo(refused[i]).absolutePath())));
        }
        QCOMPARE(desktop_->boxes.constLast().text, kDownloaded);
        for (const QString& name : own)
            QCOMPARE(testsupport::readFile(run_.path() / name.toStdString()), "own");
        QCOMPARE(testsupport::readFile(program.path() / "taolin"), "own");
        // None of the refused names was created in the run folder.
        for (const char* made : {"data.mdb-journal", "data.tmp", "sub/x.txt", "x.txt"})
            QVERIFY2(!fs::exists(run_.path() / made), made);
        QVERIFY(!fs::exists(program.path() / "Qt6Core.dll"));
        QCOMPARE(testsupport::readFile(other.path() / "data.mdb"), "x");
        // A single RETR, for the accepted path.
        QCOMPARE(retrievals(*main_), 1);
    }
};

// Builds the application object and runs each private slot in order, with init and cleanup around
// each.
QTEST_MAIN(GroupBConsoleWindowTest)
#include "GroupBConsoleWindowTest.moc"
