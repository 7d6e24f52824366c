#pragma once
// The Desktop of the running client, over Qt Widgets.
#include "platform/Desktop.h"

namespace platform {

// Qt's own texts (standard buttons, file dialogs) in the members' language: the
// Chinese translations of Qt (Debian qt6-translations-l10n; inside the program on
// Windows), whatever the system's language. False when they are not installed; Qt's
// English stays then.
bool loadChineseQtTexts();

class WidgetDesktop : public Desktop {
public:
    int messageBox(BoxKind kind, const QString& text, const QString& title) override;
    QString fileDialog(const FileDialogRequest& request) override;
    int popupMenu(const QStringList& entries, const QPoint& globalPosition) override;
    void beep() override;
    bool shellOpen(const QString& target) override;
    void exitProcess(int code) override;
};

} // namespace platform
