/*
 * Builds a note line by line on an edited copy, which becomes the kept note only on Next. Adding
 * or removing a line changes the copy, marks it changed and redraws the label through showLines,
 * while setNote and onNew reset both copies together. The container creates the page in its own
 * widgetsInit and passes it to the shared page setup.
 */
#include "framework_types/pages/gwNote.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"

namespace NUX::COMMON {

namespace {
constexpr int titleText = 9331;
constexpr int emptyText = 9332;
} // namespace

gwNote::gwNote(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_FIXED), name_(name)
{
    GUI::window::setName(GUI::widen(name));
}

bool gwNote::init() { return gwAppWindowInterface::init(); }

bool gwNote::widgetsInit()
{
    // The descriptor and each lookup use the same prefix: a page named "notePage" has its edit
    // line under "notePage_gLine".
    const std::string p = name_ + "_";
    if (!loadDescriptor("gwNote", p))
        return false;
    missing_.clear();
    findWidget<GUI::panel>(p + "gPanel");
    lines_ = findWidget<GUI::label>(p + "gLines");
    line_ = findWidget<GUI::textedit>(p + "gLine");
    add_ = findWidget<GUI::button>(p + "gAdd");
    remove_ = findWidget<GUI::button>(p + "gRemove");
    if (!reportMissing("gwNote") || !widgetsEngineInit())
        return false;
    // A note given to setNote before the label existed could not be drawn then, so it is drawn
    // here.
    showLines();
    return gwAppWindowInterface::widgetsInit();
}

bool gwNote::widgetsEngineInit()
{
    bindClick<&gwNote::onAdd>(add_, this);
    bindClick<&gwNote::onRemove>(remove_, this);
    return true;
}

void gwNote::setGuiLanguage() { showLines(); }
void gwNote::resizeUpdate() { gwAppWindowInterface::resizeUpdate(); }
bool gwNote::update() { return gwAppWindowInterface::update(); }
void gwNote::draw() {}
void gwNote::show() { gwAppWindowInterface::show(); }

void gwNote::onNew()
{
    note.clear();
    edited_.clear();
    changed = false;
    if (line_ != nullptr)
        line_->setCaption(wstring(), true);
    showLines();
}

void gwNote::setNote(const noteDescription& n)
{
    note = n;
    edited_ = n;
    changed = false;
    showLines();
}

bool gwNote::addLine()
{
    // An empty edit line adds nothing and leaves the changed flag as it was.
    if (line_ == nullptr || line_->getCaption().empty())
        return false;
    edited_.lines.emplace_back(line_->getCaption());
    line_->setCaption(wstring(), true);
    changed = true;
    showLines();
    return true;
}

bool gwNote::removeLastLine()
{
    // Calling pop_back on an empty vector is undefined, so an empty note is refused here.
    if (edited_.lines.empty())
        return false;
    edited_.lines.pop_back();
    changed = true;
    showLines();
    return true;
}

void gwNote::onAdd(const SYSTEM::INPUT::inputEvent*) { addLine(); }
void gwNote::onRemove(const SYSTEM::INPUT::inputEvent*) { removeLastLine(); }

void gwNote::onNext(const SYSTEM::INPUT::inputEvent*)
{
    // Text typed but not yet added is taken in first, otherwise it would be missing from the kept
    // note. When the edit line is empty this does nothing and the copy below still happens.
    addLine();
    note = edited_;
    changed = false;
}

void gwNote::onKeyUp(const SYSTEM::INPUT::inputEvent* event) { gwAppWindowInterface::onKeyUp(event); }

void gwNote::showLines()
{
    if (lines_ == nullptr)
        return;
    if (edited_.lines.empty()) {
        lines_->setCaption(text(emptyText), true);
        return;
    }
    wstring all;
    // The break goes before each line except the first, so "a" and "b" give "a\nb" with no
    // trailing break.
    for (const auto& l : edited_.lines)
        all += (all.empty() ? u"" : u"\n") + l.text;
    lines_->setCaption(all, true);
}

gwWizardContainerNote::gwWizardContainerNote(SYSTEM::winBase* parent, const std::string& name,
                                             CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball)
{
}

gwWizardContainerNote::~gwWizardContainerNote() = default;

bool gwWizardContainerNote::widgetsInit()
{
    page_ = std::make_unique<gwNote>(this, getTrackball(), getName() + "Page");
    page_->owner = this;
    return widgetsInitWithPage(*page_, titleText);
}

void gwWizardContainerNote::setGuiLanguage() { gwWizardContainer::setGuiLanguage(); }

void gwWizardContainerNote::show()
{
    gwWizardContainer::show();
    opened_ = true;
}

void gwWizardContainerNote::onNew()
{
    gwWizardContainer::onNew();
    opened_ = false;
}

} // namespace NUX::COMMON
