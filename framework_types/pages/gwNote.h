// The note page: the case note as lines of text, typed in an edit line and
// added, the last one removable; Next keeps the lines in the note description.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/noteDescription.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::COMMON {

class gwNote : public gwAppWindowInterface {
public:
    gwNote(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name);
    gwNote(const gwNote&) = delete;
    gwNote& operator=(const gwNote&) = delete;

    bool init() override;
    void setGuiLanguage() override;
    void resizeUpdate() override;
    bool update() override;
    void draw() override;
    void show() override;
    // No line.
    void onNew() override;
    // Loads gwNote.nui (ids gPanel, gLines, gLine, gAdd, gRemove).
    bool widgetsInit() override;
    // Next keeps the lines typed (the edited note becomes the note).
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void onKeyUp(const SYSTEM::INPUT::inputEvent* event) override;
    virtual bool widgetsEngineInit();

    // The note shown and edited; setNote replaces what is being edited.
    void setNote(const noteDescription& note);
    const noteDescription& getNote() const { return note; }
    const noteDescription& getEdited() const { return edited_; }
    // Adds the edit line's text as a line (nothing for an empty text).
    bool addLine();
    bool removeLastLine();

    std::array<SYSTEM::fieldBase<float>, 4> margins{};
    std::array<SYSTEM::fieldBase<float>, 2> position{};
    SYSTEM::fieldBase<CORE::color> colour{CORE::color(255, 255, 200, 255)};
    noteDescription note;
    SYSTEM::fieldBase<bool> changed{false};

private:
    void onAdd(const SYSTEM::INPUT::inputEvent* event);
    void onRemove(const SYSTEM::INPUT::inputEvent* event);
    void showLines();
    std::string name_;
    noteDescription edited_;
    GUI::label* lines_ = nullptr;
    GUI::textedit* line_ = nullptr;
    GUI::button* add_ = nullptr;
    GUI::button* remove_ = nullptr;
};

class gwWizardContainerNote : public gwWizardContainer {
public:
    gwWizardContainerNote(SYSTEM::winBase* parent, const std::string& name, CAM::trackballNode* trackball);
    ~gwWizardContainerNote() override;
    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    gwNote* getPage() const { return page_.get(); }

protected:
    bool widgetsInit() override;

private:
    std::unique_ptr<gwNote> page_;
    bool opened_ = false;
};

} // namespace NUX::COMMON
