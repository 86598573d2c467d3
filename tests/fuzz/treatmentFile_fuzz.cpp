// Fuzzes the restoration designer's treatment file: the job reader with its
// tooth, connector, stitched-connector and merged-job records, then loading
// the meshes the file names (looked for in the scratch folder, which holds
// none) and writing the job back. A rejected file leaves the job as it was.
#include "restoration/job/treatment.h"

#include "platform/os/osText.h"
#include "tests/fuzz/fuzzScratch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static NUX::PONTICA::toothSettingsInterface settings(fuzzScratchFolder().string());
    const auto file = fuzzInputFile("treatment.xml", data, size);
    NUX::PONTICA::treatment job;
    job.tooth(0, 5)->reconstructionType = NUX::PONTICA::TRT_COPING;
    if (!job.readFromXmlFile(&settings, NUX::OS::fromUtf8(file.string()))) {
        // Nothing of a rejected file may reach the job.
        if (job.tooth(0, 5)->reconstructionType != NUX::PONTICA::TRT_COPING)
            std::abort();
        return 0;
    }
    const auto folder = NUX::OS::fromUtf8(fuzzScratchFolder().string());
    job.loadAll(nullptr, folder, nullptr);
    job.writeToXmlFile(NUX::OS::fromUtf8((fuzzScratchFolder() / "written.xml").string()));
    std::vector<NUX::wstring> files;
    job.invalidateAfter(501, 0, files);
    job.invalidateAfter(503, 1, files);
    return 0;
}
