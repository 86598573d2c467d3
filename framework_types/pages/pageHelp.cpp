/*
 * Re-parents the GUI's help box under a page's panel and refreshes its texts. Position and
 * captions are compared with the wanted ones first, so a call in each frame does not reconnect the
 * box or set unchanged text again.
 */
#include "framework_types/pages/pageHelp.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widget.h"

#include <algorithm>

namespace NUX::COMMON {

bool showHelpIn(GUI::guiController* gui, GUI::widget* parent, const wstring& title, const wstring& description)
{
    if (gui == nullptr || parent == nullptr)
        return false;
    GUI::widget* box = gui->getWidget("gToolboxHelp_gHelpBox");
    if (box == nullptr)
        return false;
    if (box->getParent() != parent && !box->connect(parent, true))
        return false;
    if (GUI::widget* w = gui->getWidget("gToolboxHelp_gTitle"); w != nullptr && w->getCaption() != title)
        w->setCaption(title, true);
    if (GUI::widget* w = gui->getWidget("gToolboxHelp_gDescription"); w != nullptr && w->getCaption() != description) {
        // As tall as its lines, read from the top.
        const auto lines = 1 + std::count(description.begin(), description.end(), u'\n');
        w->setTextVerticalAlign(GUI::ALIGN_TOP);
        // Height follows the newline count: one line gives 1 * 19 + 8 = 27, three lines give 65.
        w->setHeight(float(lines) * 19.0f + 8.0f);
        w->setCaption(description, true);
    }
    for (const char* id : {"gToolboxHelp_gPicKey", "gToolboxHelp_gPicSample"})
        if (GUI::widget* w = gui->getWidget(id))
            w->visible = false;
    box->visible = true;
    return true;
}

} // namespace NUX::COMMON
