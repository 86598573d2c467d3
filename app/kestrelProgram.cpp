#include "app/kestrelProgram.h"

#include "app/alignerPages.h"
#include "app/commandLine.h"
#include "app/measuresPages.h"
#include "app/restorationHost.h"
#include "app/virtualBasePage.h"
#include "engine_types/gui/guiBackend.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <cstdlib>

kestrelProgram::kestrelProgram(const options& o)
{
    app_ = std::make_unique<application>(u"kestrel", u"0.1", o.folder);
    std::printf("kestrel: application folder %s\n", NUX::OS::toUtf8(app_->getApplicationFolder()).c_str());
    // Administrator rights of the Windows build: here, write access to the
    // application folder (no elevation exists).
    if (!app_->checkAdminRights(app_->getApplicationFolder()))
        std::puts("kestrel: the application folder is read-only; settings and work files cannot be kept");
    // The registry entry of the Windows build is kept in the
    // application-information store.
    app_->setApplicationInfoIntoRegistry(u"kestrel", u"0.1");
    parseCommandLine(o.arguments, *app_);
    if (app_->getSettings()->debug)
        std::puts("kestrel: debug mode");
    // Work files a previous run left behind go before the window exists.
    app_->onNew();

    // Only the first argument is examined; "DEBUG" is a switch, not a file.
    NUX::wstring startup;
    if (!o.arguments.empty() && !app_->getSettings()->debug)
        startup = NUX::OS::fromUtf8(o.arguments.front());
    // The workflow's pages that later parts of the program add.
    registerMeasuresPages();
    registerAlignerPages();
    registerRestorationHost();
    registerVirtualBasePage();
    window_ = std::make_unique<win1>(app_.get(), startup);
    window_->setSize(1280, 800);
}

kestrelProgram::~kestrelProgram()
{
    splash_.reset();
    window_.reset();
    app_.reset();
}

bool kestrelProgram::build()
{
    // The framework's splash screen, inside the main window, until the
    // window has built itself (its init closes it).
    splash_ = std::make_unique<winSplashscreen>(app_.get(), NUX::wstring());
    splash_->setHost(window_.get());
    if (splash_->init()) {
        splash_->show();
        app_->setSplashScreen(splash_.get());
    }
    if (!window_->init()) {
        std::puts("kestrel: the main window could not be built");
        return false;
    }
    app_->stateManager->changeNowTo(appState::ready);
    built_ = true;
    return true;
}

void kestrelProgram::chooseBackend()
{
    const char* choice = std::getenv("NUX_GUI_BACKEND");
    const bool headless = (choice != nullptr && std::string(choice) == "headless") ||
                          (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr);
    if (!headless)
        if (auto desktop = NUX::GUI::createDesktopBackend())
            app_->setBackend(std::move(desktop));
}

int kestrelProgram::runLoop()
{
    const int loop = app_->mainLoop();
    std::printf("kestrel: main loop ended (%d)\n", loop);
    return loop;
}

void kestrelProgram::requestStop(int signal)
{
    int none = 0;
    stopSignal_.compare_exchange_strong(none, signal > 0 ? signal : 1);
    if (app_)
        app_->quit(stopStatus());
}

int kestrelProgram::exitStatus(int loop) const
{
    if (stopRequested()) {
        std::printf("kestrel: stopped by signal %d\n", stopSignal_.load());
        return stopStatus();
    }
    if (loop != 0)
        return loop;
    if (window_ && window_->startupResult < 0) {
        std::puts("kestrel: the case named at start could not be opened");
        return startupCaseFailed;
    }
    return 0;
}
