// The cut of one jaw into teeth, gingiva and extraction plugs, from the
// accepted outline network: the worker the accept-outlines page starts when
// the user presses Next. Each tooth is cut from what the previous cuts left
// (shortest-path segmentation along its cycle), the gum holes are filled
// (the patches become the extraction plugs) and the teeth stitched to the
// gum border, every new tooth gets a default frame, rotation centre and
// root, all teeth are measured, and the result goes into the jaw's record.
//
// The page gathers the inputs (`cutInput`) from the work sheet, the model
// set and the settings; the worker touches nothing else. Messages for the
// user go to `messageSink` (the page shows them as message boxes from the
// GUI thread); without a sink they are printed.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/thread.h"
#include "framework_types/applicationSettingsInterface.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class applicationInterface;

namespace NUX::SYSTEM {
class callBack;
}

class gwCutToothAcceptPolyline {
public:
    enum cutResult : int {
        CUT_OK = 0,
        CUT_TOOTH_FAILED = 1,          // a tooth's cut left an empty part
        CUT_HOLE_FILLING_FAILED = 2,   // not one patch and one border per cut tooth
        CUT_INVALID_INPUT = 3,         // records or arch missing
    };
    enum messageKind : int { MESSAGE_INFORMATION = 0, MESSAGE_ERROR = 1, MESSAGE_QUESTION = 2 };

    struct cutInput {
        int jaw = 0; // 0 upper, 1 lower
        // Working record: user outlines, trim-line manager, cycles and, in its
        // gingiva entry, a clone of the arch mesh.
        toothSegmentationDescriptor* working = nullptr;
        // The jaw's record in the current setup: decides which teeth are cut,
        // gives the roots, receives the result.
        toothSegmentationDescriptor* jawRecord = nullptr;
        // The jaw's arch mesh (the reference the gum holes are filled toward).
        const NUX::MESH::EDITING::editMeshNode* archMesh = nullptr;
        // Per tooth its mesio-distal measuring outline (two points for a measured tooth).
        std::array<NUX::SEGMENTATION::outlinePolyline, toothSegmentationDescriptor::toothCount> measuring;
        // The jaw's auxiliary gingiva model, trimmed by the teeth; may be null.
        NUX::MESH::EDITING::editMeshNode* auxGingiva = nullptr;
        NUX::MESH::vertexColor teethColour{240, 235, 215, 255};
        NUX::MESH::vertexColor gingivaColour{230, 140, 140, 255};
        applicationSettingsInterface::CROWN_NUMERATION numbering = applicationSettingsInterface::CROWN_NUMERATION_FDI;
        NUX::SYSTEM::callBack* progress = nullptr;
        // Texts of the messages (language table); may be null.
        const applicationInterface* application = nullptr;
    };

    gwCutToothAcceptPolyline();
    gwCutToothAcceptPolyline(const gwCutToothAcceptPolyline&) = delete;
    gwCutToothAcceptPolyline& operator=(const gwCutToothAcceptPolyline&) = delete;
    // Waits for a running worker.
    virtual ~gwCutToothAcceptPolyline();

    // The cut, on the calling thread. On CUT_OK the jaw's record holds the
    // teeth, tooth-with-root meshes, plugs, gingiva, frames, centres and
    // dimensions, and the working record is reset; `droppedFiles` lists the
    // model files the jaw's record no longer uses (to be deleted at the next
    // save). On a failure nothing reaches the jaw's record; a failed tooth
    // is named in `failedTooth` / `failedCrownNumber`.
    cutResult segmentTeeth(cutInput& input);

    // The same on a worker thread (the previous worker is waited for first);
    // `done` is called on the worker with the result once it ends.
    bool start(const cutInput& input, std::function<void(cutResult)> done = {});
    // Waits for the worker; true when none runs any more.
    bool wait(NUX::long32 timeoutMs = NUX::SYSTEM::thread::infinite);

    std::function<void(messageKind, const NUX::wstring&)> messageSink;
    bool verbose = false; // the time of each step on standard output

    unsigned int failedTooth = 0xFFFFFFFFu;
    unsigned int failedCrownNumber = 0;
    std::vector<NUX::wstring> droppedFiles;
    // Diagnostics of the last run: the teeth whose region the cut found, and
    // the counts the hole filling returned.
    std::vector<unsigned int> cutTeeth;
    std::size_t filledHoles = 0, refinedBorders = 0;
    // The time of each step of the last run, in order, seconds since its start.
    std::vector<std::pair<const char*, double>> stepTimes;

private:
    void report(messageKind kind, const NUX::wstring& text) const;
    NUX::wstring text(const cutInput& input, std::size_t number) const;

    class worker;
    std::unique_ptr<worker> worker_;
    cutInput pending_;
};
