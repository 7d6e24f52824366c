#pragma once
// The package wizard. In import mode (opened by the start-up fetch when no usable package
// arrived) it unpacks a package file chosen by the user into data.mdb and starts over
// with a new SplashWindow; in export mode (ProcessState::kWizardExportMode, opened by the
// administration panel) it turns data.mdb into a package file for publication. The mode
// is read once, when the window is created.
#include "app/Window.h"

namespace package {

class PackageWizardWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "PackageWizardWindow";
    explicit PackageWizardWindow(app::WindowManager& windows);

protected:
    void created() override;

private:
    void quit() { requestClose(); }
    void importBrowse();
    void importPackage();
    void exportBrowse();
    void exportPackage();
    void showFailure();
};

} // namespace package
