// The work page of state 0: the main working view with both arches at the
// stage chosen in the stage lists and what is placed on them. Each time the
// state returns to 0 it loads the model files the case still lacks and
// builds the single-stage time line of every segmented jaw without stages,
// on a worker thread with progress and "BUSY", and only then builds its
// scene. The arrow keys step through the stages.
#pragma once

#include "app/gMySG.h"
#include "framework_types/gui/toolboxPanels.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "framework_types/gui/winInterface.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/job.h"
#include "engine_types/system/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class application;
class gSetup;
class win1;

class gwWork : public gwAppWindowInterface {
public:
    // One task of the worker: a jaw and its share of the progress bar.
    class myJob : public NUX::SYSTEM::job {
    public:
        myJob(std::uint32_t jaw, float share) : jaw(jaw), share(share) {}
        std::uint32_t jaw = 0;
        float share = 0.0f;
    };
    // What the worker ran, for the record: loads (kind 0) and time-line
    // builds (kind 1), in the order they were given to their batch.
    struct jobRecord {
        int kind;
        std::uint32_t jaw;
        float share;
    };
    // What the case still needs: per jaw model files to load, a time line.
    struct pending {
        bool load[2] = {false, false};
        bool timeLine[2] = {false, false};
        int count() const { return int(load[0]) + int(load[1]) + int(timeLine[0]) + int(timeLine[1]); }
    };

    explicit gwWork(win1& owner);
    ~gwWork() override;

    bool init() override;
    bool widgetsInit() override;
    void setGuiLanguage() override;
    bool update() override;
    void draw() override;
    // The preparation (see the header comment).
    void show() override;
    // Stops a running preparation, clears the scene and the info panel.
    void onNew() override;
    void onLastMileRender() override;
    void onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    void updateStageCaption();
    void onWorkSheetFieldChanged();
    void onDisplaySettingChanged();
    void runPendingJobs();
    void onArchJob(NUX::SYSTEM::job* job);
    void onTransitionJob(NUX::SYSTEM::job* job);
    void finishPreparation();

    // What the scanned model set needs now.
    pending computePending() const;
    bool isSceneReady() const { return sceneReady_.load(); }
    bool isPreparing() const { return worker_ != nullptr && !worker_->isFinished(); }
    // Waits for a running preparation (tests; not while the GUI thread is
    // needed by it).
    void waitPreparation();
    std::vector<jobRecord> getJobLog() const;
    // How many preparations started a worker.
    int getWorkerCount() const { return workers_; }

    gMySG scene;
    gInfo info;

private:
    bool inOwnState() const;
    bool lockGui();
    void unlockGui();
    void evaluateVisible(NUX::SYSTEM::engineBase<bool>* rule);
    void stopWorker();
    void placeInfo();
    gSetup* setupPanel() const;

    win1& owner_;
    application* app_ = nullptr;
    std::unique_ptr<NUX::SYSTEM::thread> worker_;
    std::atomic<bool> sceneReady_{false};
    std::atomic<bool> cancel_{false};
    NUX::SYSTEM::engineBase<bool> visibleRule_;
    bool shownInState_ = false;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> displayHook_, sheetHook_;
    mutable std::mutex logLock_;
    std::vector<jobRecord> jobLog_;
    int workers_ = 0;
    // Between the view and the scene: the work page's models are drawn only
    // in its own state, so that the pages of other states show theirs alone.
    NUX::COMMON::pageSceneGate gate_{[this] { return inOwnState(); }};
};
