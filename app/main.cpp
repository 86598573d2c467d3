// Program entry of the orthodontic planning suite: builds the application
// (settings, state manager, case document, folders), applies the command
// line and resets the application. The main window and its loop come later.
#include "app/application.h"
#include "app/commandLine.h"
#include "app/openCase.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::puts("kestrel: starting");
    application app(u"kestrel", u"0.1");
    std::printf("kestrel: application folder %s\n", NUX::OS::toUtf8(app.getApplicationFolder()).c_str());
    // Administrator rights of the Windows build: here, write access to the
    // application folder (no elevation exists).
    if (!app.checkAdminRights(app.getApplicationFolder()))
        std::puts("kestrel: the application folder is read-only; settings and work files cannot be kept");
    // The registry entry of the Windows build is kept in the
    // application-information store.
    app.setApplicationInfoIntoRegistry(u"kestrel", u"0.1");
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    parseCommandLine(arguments, app);
    if (app.getSettings()->debug)
        std::puts("kestrel: debug mode");
    app.onNew();
    // A case file named as the first argument opens as the start page opens it.
    if (!arguments.empty() && isCaseFile(NUX::OS::fromUtf8(arguments.front()))) {
        startupCaseOpener opener(*app.getOrthoWorkSheet());
        opener.start(NUX::OS::fromUtf8(arguments.front()));
        std::printf("kestrel: %s %s\n", arguments.front().c_str(), opener.wait() ? "opened" : "not opened");
    }
    std::puts("kestrel: started; no main window in this build, exiting");
    return 0;
}
