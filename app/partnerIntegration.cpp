/*
 * Adapts the main window for the partner edition and keeps a case's import parameters as XML. The
 * check leaves its verdict in partnerFlag, but applyPartnerMenus does not read that flag, so its
 * caller decides when the menus change. Menu edits go through small lookup helpers that turn an
 * absent widget into a printed line and a null. The XML half works by index: elementName(i) and
 * members()[i] must describe the same member, because saving and loading both pair them that way.
 */
#include "app/partnerIntegration.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/io/xmlNode.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::wstring;
using NUX::GUI::guiController;
using NUX::GUI::widget;
using NUX::GUI::widgetgroup;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

// Works on its by-value copy and shifts the letters a to z alone, so 'z' (0x7A) becomes 0x5A while
// digits, accented letters and other scripts pass through unchanged.
wstring upperCased(wstring text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

widget* findWidget(guiController& gui, const char* name)
{
    widget* w = gui.getWidget(std::string(name));
    if (w == nullptr)
        std::printf("thirdPartyIntegration::applyPartnerMenus: no widget %s\n", name);
    return w;
}

void hide(guiController& gui, const char* name)
{
    if (widget* w = findWidget(gui, name))
        w->setVisible(false);
}

// A dynamic_cast of null gives null, so an absent widget and one of another type both end in the
// same null result.
widgetgroup* findGroup(guiController& gui, const char* name)
{
    auto* group = dynamic_cast<widgetgroup*>(findWidget(gui, name));
    if (group == nullptr)
        std::printf("thirdPartyIntegration::applyPartnerMenus: %s is no widget group\n", name);
    return group;
}

// Hides every visible separator that follows another visible separator, or
// that starts or ends the visible entries, so hidden items leave no double
// or dangling separator behind.
void collapseSeparators(widgetgroup& group)
{
    // For visible entries S A S S B S (S a separator) the loop hides indexes 0 and 3 and the final
    // step hides index 5, leaving A S B.
    int lastVisible = -1;
    bool lastWasSeparator = true; // a leading separator is dropped too
    for (int i = 0; i < group.getWidgetsCount(); ++i) {
        widget* entry = group.getWidget(i);
        if (entry == nullptr || !entry->isVisible())
            continue;
        const bool isSeparator = entry->getClass() == NUX::GUI::SEPARATOR;
        // The hidden separator updates neither variable, so lastVisible still names an entry that
        // is shown.
        if (isSeparator && lastWasSeparator) {
            entry->setVisible(false);
            continue;
        }
        lastWasSeparator = isSeparator;
        lastVisible = i;
    }
    // One step suffices: two kept separators are never neighbours, so the entry before this one is
    // no separator. The index test covers a group without visible entries, where lastWasSeparator
    // still has its starting value.
    if (lastVisible >= 0 && lastWasSeparator)
        group.getWidget(lastVisible)->setVisible(false);
}

} // namespace

bool thirdPartyIntegration::checkPartnerMode(const applicationInterface& application)
{
    // With null settings the comparison is skipped and the result rests on partnerFlag as an
    // earlier call left it.
    if (application.settings != nullptr && upperCased(application.settings->text) == u"ZEPHIRA") {
        partnerFlag = 0;
        return true;
    }
    return partnerFlag == 0;
}

void thirdPartyIntegration::applyPartnerMenus(guiController& gui) const
{
    hide(gui, "gItemCheckUpdate");
    if (auto* exitButton = dynamic_cast<NUX::GUI::button*>(findWidget(gui, "gExit")))
        exitButton->setIcon(std::string("RES_HELP32"));
    hide(gui, "gItemHelpMenu");

    if (widgetgroup* fileMenu = findGroup(gui, "gFileMenu")) {
        widget* about = findWidget(gui, "gItemAbout");
        widget* exitItem = findWidget(gui, "gItemExit");
        if (about != nullptr && exitItem != nullptr) {
            // The item moves from the help menu, which partner mode hides.
            if (auto* helpMenu = dynamic_cast<widgetgroup*>(gui.getWidget(std::string("gMenuHelp"))))
                helpMenu->removeWidget(about, false);
            // The index test keeps an item that already sits in the file menu from being added
            // twice.
            if (fileMenu->getWidgetIndex(about) < 0)
                fileMenu->addWidget(about);
            // From Open, About, Exit the steps give Open, About, separator, Exit: the new
            // separator is taken to be the last entry, at count - 1, and is then moved in front of
            // Exit.
            fileMenu->moveBefore(about, exitItem);
            if (fileMenu->addSeparator())
                fileMenu->moveBefore(fileMenu->getWidget(fileMenu->getWidgetsCount() - 1), exitItem);
        }
        // Has to follow the hiding and moving above, since it judges entries by their present
        // visibility and order.
        collapseSeparators(*fileMenu);
        fileMenu->refresh();
    }

    // Hidden before the help menu is tidied, so that the separators around them are judged
    // correctly.
    for (const char* name : {"gItemWeb", "gItemWeb2", "separator20", "separator21"})
        hide(gui, name);
    if (widgetgroup* helpMenu = findGroup(gui, "gMenuHelp")) {
        collapseSeparators(*helpMenu);
        helpMenu->refresh();
    }

    hide(gui, "gItemExportOrthotab");
    if (widget* exportGroup = findWidget(gui, "gButtongroupExport"))
        exportGroup->refresh();
}

// ---------------------------------------------------------------------------

const char* importParamDescriptor::elementName(std::size_t i)
{
    static const char* const names[memberCount] = {
        "Customization_ID",   "Patient_ID",          "Patient_FirstName",   "Patient_SecondName",
        "Patient_DateOfBirth", "Filename_UpperJaw",  "Filename_LowerJaw",   "Filename_UpperRoots",
        "Filename_LowerRoots", "Filename_UpperBone", "Filename_LowerBone",  "Filename_4DTracking",
        "Filename_3DFace"};
    // An index of 13 or more gives an empty text instead of reading past the table.
    return i < memberCount ? names[i] : "";
}

std::array<wstring*, importParamDescriptor::memberCount> importParamDescriptor::members()
{
    // Same order as the table in elementName; a new member needs an entry at the same place in
    // both, and a higher memberCount. The pointers are built on each call rather than stored, so a
    // copied descriptor refers to its own texts and not to those of its source.
    return {&customisationId, &patientId,      &patientFirstName, &patientSecondName, &patientDateOfBirth,
            &upperJawFile,    &lowerJawFile,   &upperRootsFile,   &lowerRootsFile,    &upperBoneFile,
            &lowerBoneFile,   &trackingFile,   &faceFile};
}

bool importParamDescriptor::saveToXMLFile(const wstring& path) const
{
    xmlDocument document;
    NUX::IO::XML::xmlComment("import parameters").connect(&document, true);
    NUX::IO::XML::xmlDeclaration("1.0", "", "").connect(&document, true);
    xmlElement root("parameters");
    for (std::size_t i = 0; i < memberCount; ++i) {
        // A member with empty text gets its element as well.
        xmlElement child(elementName(i));
        child.setAttribute("value", member(i));
        child.connect(&root, true);
    }
    root.connect(&document, true);
    return document.writeToFile(path);
}

bool importParamDescriptor::openFromXMLFile(const wstring& path)
{
    xmlDocument document;
    if (!document.readFromFile(path)) {
        std::printf("importParamDescriptor::openFromXMLFile: cannot read %s\n", NUX::OS::toUtf8(path).c_str());
        return false;
    }
    const xmlElement* root = document.findNode("parameters");
    if (root == nullptr) {
        std::printf("importParamDescriptor::openFromXMLFile: %s has no parameters\n", NUX::OS::toUtf8(path).c_str());
        return false;
    }
    for (int k = 0; k < root->getSlavesCount(); ++k) {
        const NUX::IO::XML::xmlNode* node = root->getSlaveAtIndex(k);
        // The static_cast below is valid for elements only, so other node kinds are passed over
        // first.
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        // Unknown element names match nothing and are ignored; when a name occurs twice, the later
        // element wins.
        for (std::size_t i = 0; i < memberCount; ++i)
            if (node->getValue() == elementName(i))
                member(i) = static_cast<const xmlElement*>(node)->getAttributeValueW("value");
    }
    return true;
}
