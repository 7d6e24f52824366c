#pragma once
// The working place of group B members: the two data sheet editors, the member's own
// record, the renewal notice, and the internal file library (WEB/inner/ on the main FTP
// server), listed on demand and downloaded through the list's pop-up menu. The two
// panels share one area; both are hidden at opening, and afterwards the one whose entry
// was pressed last is shown. The library's rules and texts are FileLibrary.h.
#include "app/Window.h"

#include <cstdint>

namespace console {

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
    void showDownloadProgress(int64_t received, int64_t size);
    void setAlwaysOnTop(bool onTop);

    bool listingCut_ = false; // the last listing held more entries than it kept
};

} // namespace console
