// The framework's top-level windows. winMainInterface joins winInterface
// with the engine's top-level window: the program's main window (its menu,
// its 3D view, the column its wizard containers live in) and, hosted inside
// it as modal windows, the about box, the splash screen, the settings, input
// and language windows. The text console is here too.
//
// The main window's widgets come from winMainInterface.nui under the prefix
// "win_" (menu items gMagnifyIn, gMagnifyOut, gTrackballReset, gParallelProj,
// gPerspProj, gShadingFlat, gShadingSmooth, gShowVertexColor, gShowFaces,
// gShowEdges, gShowPoints, gViewFront..gViewBottom, gSnap, gFullscreen,
// gSettings, gLanguage, gConsole, gAbout, gExit; gPages, the column of the
// wizard containers; gView, the 3D view; gStatus). A hosted window (one
// given a host with setHost) loads its descriptor, whose root is a modal
// `window`, into the host's GUI and is shown and hidden there.
#pragma once

#include "framework_types/gui/winInterface.h"

#include "engine_types/gui/winMain.h"
#include "engine_types/scene/color.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/scene/node.h"
#include "engine_types/system/mutex.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace NUX::TEXTURE {
class img;
}
namespace NUX::MESH::EDITING {
class polylineNode;
}
namespace NUX::GUI {
class richtextbox;
class menu;
}
class gWinInterface;
class console;

class winMainInterface : public winInterface, public NUX::SYSTEM::winMain {
public:
    // `application` runs the window; `mainWindow` true for the program's
    // main window (registered with the application), false for a hosted one.
    winMainInterface(NUX::SYSTEM::application* application, bool mainWindow, bool resizable,
                     const NUX::wstring& caption);
    winMainInterface(const winMainInterface&) = delete;
    winMainInterface& operator=(const winMainInterface&) = delete;
    ~winMainInterface() override;

    // One body for both halves (main loop and framework).
    bool init() override { return winInterface::init(); }
    bool update() override;
    void draw() override;
    void refresh() override { NUX::SYSTEM::winMain::refresh(); }
    bool deInit() override;
    void resize(int width, int height) override;
    void maximized() override;

    void setGuiLanguage() override;
    void setProjection(CAM_PROJECTION_MODE mode) override;
    bool widgetsInit() override;
    void show() override;
    void show(float x, float y, float width, float height, float minWidth, float minHeight) override;

    virtual bool getTrackballResetIsEnabled() { return true; }
    virtual bool getMagnifyInIsEnabled() { return true; }
    virtual bool getMagnifyOutIsEnabled() { return true; }
    virtual bool getParallelProjIsEnabled() { return projection_ != CAM_PROJECTION_PARALLEL; }
    virtual bool getPerspProjIsEnabled() { return projection_ != CAM_PROJECTION_PERSPECTIVE; }
    // The engine's 3D view draws lit smooth faces only: the other drawing
    // modes are disabled commands until the renderer offers them.
    virtual bool getMeshShadingFlatIsEnabled() { return false; }
    virtual bool getMeshShadingSmoothIsEnabled() { return false; }
    virtual bool getRenderFlagsShowVertexColorIsEnabled() { return false; }
    virtual bool getRenderFlagsShowFacesIsEnabled() { return false; }
    virtual bool getRenderFlagsShowEdgeIsEnabled() { return false; }
    virtual bool getRenderFlagsShowPointsIsEnabled() { return false; }
    virtual void onTrackBallShowHide(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeMeshShadingToFlat(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeMeshShadingToSmooth(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeRenderFlagsToShowVertexColor(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeRenderFlagsToShowFaces(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeRenderFlagsToShowEdge(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeRenderFlagsToShowPoints(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeProjectionToParallel(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeProjectionToPersp(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void hideTreeProductData() {}
    virtual void gotoMainGuiInFirstPlane();
    // Switches the language table: the settings' index, then every caption.
    virtual void changeLanguage(int index);
    // Asks for a file and writes the window as a PNG.
    virtual void onSnap();
    virtual void onSnapToClipboard();
    virtual bool snap(NUX::TEXTURE::img* image);
    virtual bool onSnapToMail(NUX::IO::ioTexture::FORMAT_TYPE format, const std::string& to,
                              const std::string& subject);
    virtual bool onPrintSnap();
    virtual void saveJob() {}
    virtual void onCallBack() {}
    virtual void onExit(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void updateSize();
    virtual void switchSnapShot(int index);
    virtual void hideAll();
    virtual void onButtongroupSnap(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onFullscreen(const NUX::SYSTEM::INPUT::inputEvent* event);

    // The grid in the 3D view: square, `size` wide around `centre` in the
    // plane of the unit axes `across` and `up` (by default z = centre.z), a
    // line every `spacing`; shown while visible.
    void setTexteditGridVisible(bool visible);
    bool isTexteditGridVisible() const { return texteditGridVisible_; }
    void setGridPlacement(const NUX::MATH::point3<float>& centre, float size, float spacing,
                          const NUX::MATH::point3<float>& across = NUX::MATH::point3<float>(1.0f, 0.0f, 0.0f),
                          const NUX::MATH::point3<float>& up = NUX::MATH::point3<float>(0.0f, 1.0f, 0.0f));
    // The grid's lines (two points each), as drawn.
    std::size_t getGridLineCount() const { return gridLines_.size(); }
    // Whether the back end offers full screen (its menu item is disabled
    // otherwise, its tool tip saying why).
    bool canFullscreen() const;
    bool isFullscreen() const { return fullscreen_; }
    void updateColorThemeFromDisk();
    void updateIconFromDisk() {}

    NUX::GUI::item* getPerspProjItem() const { return perspProjItem_; }
    NUX::GUI::item* getParallelProjItem() const { return parallelProjItem_; }
    NUX::GUI::item* getTrackballResetItem() const { return trackballResetItem_; }
    NUX::GUI::item* getMagnifyInItem() const { return magnifyInItem_; }
    NUX::GUI::item* getMagnifyOutItem() const { return magnifyOutItem_; }

    // ---- hosting
    // A hosted window (one made with mainWindow false) lives in `host`'s GUI
    // as a modal window (in its own GUI while it has no host).
    void setHost(winMainInterface* host) { host_ = host; }
    winMainInterface* getHost() const { return host_; }
    // The GUI the window's widgets live in: the host's, else its own.
    NUX::GUI::guiController* hostGui();
    NUX::GUI::guiController* getGui() const override;
    // The hosted window's widget (null for a main window or before init).
    NUX::GUI::window* getDialog() const { return dialog_; }
    // Hides a hosted window (its close button and Cancel/OK do this).
    virtual void closeDialog();
    bool isDialogShown() const;
    // The descriptor (resource name) and prefix the window loads.
    virtual std::string descriptorName() const { return "winMainInterface"; }
    virtual std::string prefix() const { return "win_"; }
    // Registers a wizard container (or any framework window) in the pages
    // column: attached, initialised at once (so it follows the state even
    // while hidden), kept in the list of child windows.
    bool addChildWindow(gWinInterface* child);
    const std::vector<gWinInterface*>& getChildWindows() const { return childWindows_; }
    NUX::GUI::canvas* getView() const { return view_; }
    NUX::GUI::sceneView* getOwnSceneView() const { return ownSceneView_.get(); }
    NUX::SYSTEM::application* getEngineApplication() const { return application_; }
    console* getConsole() const { return console_.get(); }
    // The windows the main window opens from its menu (null: that command is disabled).
    void setAboutWindow(winMainInterface* about) { about_ = about; }
    void setSettingsWindow(winMainInterface* settings) { settings_ = settings; }
    void setLanguageWindow(winMainInterface* language) { language_ = language; }
    void setConsoleWindow(winMainInterface* consoleWindow) { consoleWindow_ = consoleWindow; }
    // The settings command builds its window anew each time it runs, with
    // `make`; the window built before is deleted first. Takes the place of
    // a window given with setSettingsWindow.
    using windowFactory = std::function<std::unique_ptr<winMainInterface>()>;
    void setSettingsWindowFactory(windowFactory make);
    winMainInterface* getSettingsWindow() const { return settings_; }
    // Sets the enabled flag of every view command from its getter.
    void updateCommandEnabling();

protected:
    // Hosted windows: finds `<prefix>gWindow`, makes it modal and hidden.
    bool initDialog();
    void openHosted(winMainInterface* window);
    void onOpenSettings(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onOpenLanguage(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onOpenAbout(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onOpenConsole(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onCloseDialog(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::SYSTEM::application* application_ = nullptr;
    winMainInterface* host_ = nullptr;
    NUX::GUI::window* dialog_ = nullptr;
    std::vector<gWinInterface*> childWindows_;
    std::unique_ptr<NUX::GUI::sceneView> ownSceneView_;
    std::unique_ptr<console> console_;
    NUX::GUI::canvas* view_ = nullptr;
    NUX::GUI::panel* pages_ = nullptr;
    NUX::GUI::label* status_ = nullptr;
    NUX::GUI::item* magnifyInItem_ = nullptr;
    NUX::GUI::item* magnifyOutItem_ = nullptr;
    NUX::GUI::item* trackballResetItem_ = nullptr;
    NUX::GUI::item* parallelProjItem_ = nullptr;
    NUX::GUI::item* perspProjItem_ = nullptr;
    NUX::GUI::item* shadingFlatItem_ = nullptr;
    NUX::GUI::item* shadingSmoothItem_ = nullptr;
    NUX::GUI::item* showVertexColorItem_ = nullptr;
    NUX::GUI::item* showFacesItem_ = nullptr;
    NUX::GUI::item* showEdgesItem_ = nullptr;
    NUX::GUI::item* showPointsItem_ = nullptr;
    NUX::GUI::item* settingsItem_ = nullptr;
    NUX::GUI::item* languageItem_ = nullptr;
    NUX::GUI::item* aboutItem_ = nullptr;
    NUX::GUI::item* consoleItem_ = nullptr;
    winMainInterface* about_ = nullptr;
    winMainInterface* settings_ = nullptr;
    winMainInterface* language_ = nullptr;
    winMainInterface* consoleWindow_ = nullptr;
    windowFactory settingsFactory_;
    std::unique_ptr<winMainInterface> ownedSettings_;
    NUX::GUI::item* fullscreenItem_ = nullptr;
    bool hosted_ = false;
    bool texteditGridVisible_ = false;
    NUX::SG::node gridNode_;
    std::vector<std::unique_ptr<NUX::MESH::EDITING::polylineNode>> gridLines_;
    bool fullscreen_ = false;
    int snapShot_ = 0;
};

// The about box: the program's name, version and a line of text.
class winAbout : public winMainInterface {
public:
    winAbout(applicationInterface* app, const NUX::wstring& name, const NUX::wstring& version,
             const NUX::wstring& text);
    bool init() override;
    void setGuiLanguage() override;
    bool widgetsInit() override;
    virtual void show(float x, float y, float width, float height);
    using winMainInterface::show;
    void windowIsClosing(bool& cancel) override;
    std::string descriptorName() const override { return "winAbout"; }
    std::string prefix() const override { return "about_"; }

    NUX::SYSTEM::fieldBase<bool> shown{false};
    NUX::wstring name, version, text;
};

// The splash screen shown while the program starts: a message line.
class winSplashscreen : public winMainInterface {
public:
    winSplashscreen(applicationInterface* app, const NUX::wstring& message);
    bool init() override;
    void setGuiLanguage() override;
    void show() override;
    bool widgetsInit() override;
    void windowIsClosing(bool& cancel) override;
    std::string descriptorName() const override { return "winSplashscreen"; }
    std::string prefix() const override { return "splash_"; }
    // Replaces the message line.
    void setMessage(const NUX::wstring& message);

    NUX::wstring message;
};

// The text console: coloured lines written from any thread, shown in a
// rich text box on the GUI thread (updateWidget).
class console {
public:
    struct line {
        NUX::wstring text;
        NUX::CORE::color color;
    };

    console();
    console(const console&) = delete;
    console& operator=(const console&) = delete;
    virtual ~console();
    // Copies the new lines into the attached text box.
    virtual void updateWidget(NUX::RENDERING::renderingContext* rc, NUX::SYSTEM::updateContext* uc);
    virtual void setScrollValue(float value);

    // Any thread: appends a line in `color` (the console's colour when none).
    void print(const NUX::wstring& text);
    void print(const NUX::wstring& text, const NUX::CORE::color& color);
    void clear();
    void attach(NUX::GUI::richtextbox* box);
    std::vector<line> getLines() const;
    // Lines kept at most; older ones are dropped.
    static constexpr std::size_t maxLines = 2000;

    NUX::SYSTEM::fieldBase<NUX::CORE::color> textColor;

private:
    std::list<line> lines_;
    mutable NUX::SYSTEM::mutex mutex_{true};
    NUX::GUI::richtextbox* box_ = nullptr;
    std::size_t shown_ = 0;
    bool cleared_ = false;
    float scroll_ = 1.0f;
    NUX::SYSTEM::flags<int> flags_;
};

// The console's window: its text box and Clear and Close buttons.
class winConsole : public winMainInterface {
public:
    winConsole(applicationInterface* app, console* target);
    bool widgetsInit() override;
    bool update() override;
    std::string descriptorName() const override { return "winConsole"; }
    std::string prefix() const override { return "console_"; }
    void onClear(const NUX::SYSTEM::INPUT::inputEvent* event);

private:
    console* console_ = nullptr;
};
