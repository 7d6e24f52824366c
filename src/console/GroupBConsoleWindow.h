#pragma once
// The working place of group B members: the two data sheet editors, the member's own
// record, the renewal notice, and the internal file library (WEB/inner/ on the main FTP
// server), listed on demand and downloaded through the list's pop-up menu. The two
// panels share one area; both are hidden at opening, and afterwards the one whose entry
// was pressed last is shown.
#include "app/Window.h"

#include <cstdint>
#include <string>

namespace console {

// The library's folder on the main FTP server.
inline constexpr char kLibraryFolder[] = "WEB/inner/";

// Column texts of the library list: the time as "2018年8月10日9时5分" (no time part at
// midnight), the size in kilobytes rounded to two decimals, as "0.49 kb".
QString libraryTimeText(double modified);
QString librarySizeText(int64_t bytes);

// A listed name as the list shows it: the server's bytes read as GBK, zero bytes
// included, with control characters shown as their pictures ("␍", "␀", "␉").
QString libraryNameText(const std::string& name);

// Whether a listed name can be downloaded: one plain name of the folder, without control
// characters (which would break the request line) and without a path part ("/", "\",
// "." or ".."), which would reach outside the library.
bool downloadableLibraryName(const std::string& name);

// A listed name as the save dialog proposes it: a plain file name, with folder separators
// and the characters no file name may hold replaced by "_".
QString plainFileName(const QString& name);

// Where the save dialog opens: the member's downloads folder, or the home folder when
// there is none.
QString saveDialogFolder();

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
    QString hintText() const;
    void downloadSelected();
    QString askSavePath(const QString& proposedName);
    bool isOwnFile(const QString& path) const;
    void showDownloadProgress(int64_t received, int64_t size);
    void setAlwaysOnTop(bool onTop);

    bool listingCut_ = false; // the last listing held more entries than it kept
};

} // namespace console
