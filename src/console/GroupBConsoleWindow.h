#pragma once
// The working place of group B members: the two data sheet editors, the member's own
// record, the renewal notice, and the internal file library (WEB/inner/ on the main FTP
// server), listed on demand and downloaded through the list's pop-up menu. The two
// panels share one area; both are hidden at opening, and afterwards the one whose entry
// was pressed last is shown.
#include "app/Window.h"

#include <cstdint>

namespace console {

// The library's folder on the main FTP server.
inline constexpr char kLibraryFolder[] = "WEB/inner/";

// Column texts of the library list: the time as "2018年8月10日9时5分" (no time part at
// midnight), the size in kilobytes rounded to two decimals, as "0.49 kb".
QString libraryTimeText(double modified);
QString librarySizeText(int64_t bytes);

// A listed name as the save dialog proposes it: a plain file name, with folder separators
// and the characters no file name may hold replaced by "_".
QString plainFileName(const QString& name);

class GroupBConsoleWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "GroupBConsoleWindow";
    explicit GroupBConsoleWindow(app::WindowManager& windows);

protected:
    void created() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void newData();
    void reservedData();
    void showFilePanel();
    void showRenewalPanel();
    void myInformation();
    void quit() { requestClose(); }

    void fetchListing();
    void fillList();
    void downloadSelected();
    void showDownloadProgress(int64_t received, int64_t size);
    void setAlwaysOnTop(bool onTop);
};

} // namespace console
