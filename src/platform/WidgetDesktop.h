#pragma once
// The Desktop of the running client, over Qt Widgets.
#include "platform/Desktop.h"

namespace platform {

class WidgetDesktop : public Desktop {
public:
    int messageBox(BoxKind kind, const QString& text, const QString& title) override;
    QString fileDialog(const FileDialogRequest& request) override;
    void beep() override;
    bool shellOpen(const QString& target) override;
    void exitProcess(int code) override;
};

} // namespace platform
