// Background work on a jaw's setup record: loading its parts' model files on
// worker jobs, the single-model time line of a jaw that is not staged, and
// the tooth model of a position.
#pragma once

#include "engine_types/system/job.h"
#include "platform/os/osTypes.h"

#include <cstdint>

namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;
class setupDescriptor;
class toothSegmentationDescriptor;
class virtualSetupDescriptor;

// One model-loading task: part `part` (0 the segmentation, 1 the time line,
// 2 to 4 the aligner records) of a setup.
class myJob : public NUX::SYSTEM::job {
public:
    myJob() = default;
    myJob(applicationInterface* application, NUX::wstring caseFolder, std::int32_t jaw, float progressShare,
          NUX::SYSTEM::callBack* progress, std::int64_t part)
        : application(application), caseFolder(std::move(caseFolder)), jaw(jaw), progressShare(progressShare),
          progress(progress), part(part)
    {
    }
    ~myJob() override = default;

    applicationInterface* application = nullptr;
    NUX::wstring caseFolder;
    std::int32_t jaw = 0;
    float progressShare = 100.0f;
    NUX::SYSTEM::callBack* progress = nullptr;
    std::int64_t part = -1;
};

// Loads the model files of the setup's five parts in parallel and returns
// when all are done. With force the segmentation's lists are marked for a
// full load during the call and their marks restored afterwards.
void loadSetupModels(setupDescriptor& setup, applicationInterface* application, const NUX::wstring& caseFolder,
                     std::uint32_t jaw, bool force, float progressShare, NUX::SYSTEM::callBack* progress);

// Gives the setup's time line exactly one model, the start position with
// the segmentation's gingiva, and carries the parts of every position into
// it (attachments, brackets, jigs and rebuilt bracket keys). Reports
// progress in seven equal steps.
void buildSingleStageTimeLine(applicationInterface* application, setupDescriptor& setup, std::uint32_t jaw,
                              float progressShare, NUX::SYSTEM::callBack* progress);

// The tooth's mesh in a position (see virtualSetupDescriptor::getToothModel).
const NUX::MESH::EDITING::editMeshNode& toothModelOf(const virtualSetupDescriptor& virtualSetup,
                                                     std::size_t position, int tooth,
                                                     const toothSegmentationDescriptor& segmentation, bool withRoot,
                                                     bool& extracted);
