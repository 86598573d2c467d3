// The program's help box (the framework's "gToolboxHelp_" panel) shown
// inside a page's own panel, below its commands, rather than where the box
// was loaded (over the main window's menu bar).
#pragma once

#include "platform/os/osTypes.h"

namespace NUX::GUI {
class guiController;
class widget;
} // namespace NUX::GUI

namespace NUX::COMMON {

// Moves the help box to the end of `parent`, gives it `title` and
// `description` without pictures and shows it. Meant for every frame of the
// page: nothing changes when all is in place already. False when the
// program has no help box or `parent` is null.
bool showHelpIn(GUI::guiController* gui, GUI::widget* parent, const wstring& title, const wstring& description);

} // namespace NUX::COMMON
