// Extraction of a 50 MB archive: ioFile against the unzip tool on the same
// file (each run into a fresh folder).
#include "bench/benchRatio.h"
#include "engine_types/io/ioFile.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Times the unpacking of one generated archive by ioFile and by the unzip command, and hands both
// results to benchRatio for comparison. The two benchmarks share the archive, which is built on
// first request, and write to separate folders under a common work folder in the system's
// temporary directory. The comparison is registered before the run, and the work folder is deleted
// after it.
const fs::path& workDir()
{
    static const fs::path d = fs::temp_directory_path() / "zip_bench";
    return d;
}

// About 50 MB of mesh-like binary and XML entries in a packed-case layout.
const std::string& archive()
{
    static const std::string path = [] {
        fs::create_directories(workDir());
        const fs::path p = workDir() / "case.ortho";
        static std::vector<std::string> blobs;
        // The fixed seed gives the same entry contents on repeated runs.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-40, 40);
        int err = 0;
        zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        // Ten entries of about 1 MB of XML and thirty of 1.6 MB of floats make about 58 MB before
        // compression.
        for (int i = 0; i < 40; ++i) {
            std::string b;
            if (i % 4 == 0) { // XML text compresses well
                while (b.size() < 1'000'000) b += "<P X=\"" + std::to_string(u(rng)) + "\" Y=\"1.5\" Z=\"-2\"/>\n";
            } else { // float vertex data compresses poorly
                b.resize(1'600'000);
                for (size_t k = 0; k + 4 <= b.size(); k += 4) {
                    const float f = u(rng);
                    std::memcpy(&b[k], &f, 4);
                }
            }
            blobs.push_back(std::move(b));
            const std::string name = (i % 4 == 0 ? "records/r" : "models/m") + std::to_string(i) + (i % 4 == 0 ? ".xml" : ".m");
            // The final 0 leaves ownership of the bytes here, and libzip reads them only in
            // zip_close, so the blobs must live until then. Growth of the vector moves the
            // strings, but strings this long keep their heap buffer, so the pointers stay valid.
            zip_file_add(z, name.c_str(), zip_source_buffer(z, blobs.back().data(), blobs.back().size(), 0), 0);
        }
        zip_close(z);
        return p.string();
    }();
    return path;
}

void extract_bare(benchmark::State& state)
{
    const fs::path out = workDir() / "bare";
    const std::string cmd = "unzip -q -o '" + archive() + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed (is it installed?)");
    }
}

void extract_ours(benchmark::State& state)
{
    const fs::path out = workDir() / "ours";
    std::vector<std::string> files;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (!NUX::IO::ioFile::exportAllFromZipFile(archive(), out.string(), files)) state.SkipWithError("extraction failed");
    }
}

} // namespace

// Real time is needed because unzip works in a child process, whose effort this process's own CPU
// time would not show.
BENCHMARK(extract_bare)->Name("extract/bare")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(extract_ours)->Name("extract/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchRatio::compare("extract: ioFile / unzip tool", "extract/ours", "extract/bare", 1.5);
    const int r = benchRatio::run(argc, argv);
    fs::remove_all(workDir());
    return r;
}
