// Parse and write of a 5 MB case-like XML document: our document model
// against pugixml alone on the same file. Then opening a case as the
// program does, once in a fresh process, at 2.2, 35 and 141 MB: the time of
// the open and the memory it adds at its peak, ours against pugixml loading
// the file (goals: at most 1.3x the time, 1.2x the peak).
#include "bench/benchRatio.h"
#include "engine_types/io/xmlNode.h"

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Generates tooth-record XML files in the temp directory and times reading and writing them with
// the document model and with pugixml. The in-process benchmarks share one cached file. The
// fresh-process ones start this same executable with a flag, and the child times a single load and
// reports it as one line of text through a pipe. main therefore has two roles: with the flag it
// opens one file and exits, otherwise it makes the default file, states the ratios, runs the
// benchmarks and deletes the generated inputs.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Teeth with points, matrices and planes, as the case records hold them:
// 7800 teeth make about 5 MB of text.
std::string makeCaseFile(int teeth)
{
        // The process id keeps simultaneous runs from overwriting each other's input, and the
        // tooth count keeps the sizes of one run apart.
        const fs::path p = fs::temp_directory_path() /
                           ("xml_bench_case_" + std::to_string(::getpid()) + "_" + std::to_string(teeth) + ".xml");
        pugi::xml_document doc;
        // This puts a comment node ahead of the root element, so a reader that keeps comments
        // meets it as the document's first child.
        doc.append_child(pugi::node_comment).set_value("CASE");
        pugi::xml_node root = doc.append_child("CASE");
        root.append_attribute("Version") = 2;
        // The generator restarts from the same seed on each call, so a larger file begins with the
        // same teeth as a smaller one. A tooth takes 29 draws: 9 for the points, 16 for the
        // matrix, 4 for the plane.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-50, 50);
        for (int t = 0; t < teeth; ++t) {
            pugi::xml_node tooth = root.append_child("Tooth");
            tooth.append_attribute("Id") = t;
            tooth.append_attribute("Name") = "Tooth number";
            for (const char* name : {"UpperAxis", "RotationCenter", "Tra"}) {
                pugi::xml_node pt = tooth.append_child(name);
                for (const char* c : {"X", "Y", "Z"}) pt.append_attribute(c) = u(rng);
            }
            pugi::xml_node m = tooth.append_child("RotMatrix");
            // Row and column digits form the attribute name: r = 1, c = 2 gives fM12, and the 16
            // names run from fM00 to fM33.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    m.append_attribute(("fM" + std::to_string(r) + std::to_string(c)).c_str()) = u(rng);
            pugi::xml_node pl = tooth.append_child("Plane");
            pl.append_attribute("Constant") = u(rng);
            pugi::xml_node n = pl.append_child("Normal");
            for (const char* c : {"X", "Y", "Z"}) n.append_attribute(c) = u(rng);
        }
        doc.save_file(p.c_str());
        return p.string();
}

// Paths of the generated inputs, filled by caseFile and read by main when it removes them.
std::vector<std::string>& madeFiles()
{
    static std::vector<std::string> all;
    return all;
}

// Makes the file for a tooth count on first request and afterwards only looks it up. Inserting
// into a std::map leaves its elements in place, so a returned reference stays valid when other
// sizes are added.
const std::string& caseFile(int teeth = 7800)
{
    static std::map<int, std::string> files;
    auto it = files.find(teeth);
    if (it == files.end()) {
        it = files.emplace(teeth, makeCaseFile(teeth)).first;
        madeFiles().push_back(it->second);
    }
    return it->second;
}

// /proc/self/status field in kB, as bytes.
double statusBytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // The field is passed with its colon and must start the line. For "VmRSS:" followed by 2000
    // kB, the number is parsed from behind the separator and gives 2048000 bytes; a field that is
    // not found gives 0.
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atof(line.c_str() + n + 1) * 1024.0;
    return 0;
}

// The child's side of a fresh-process open: reads `file` once with `reader`
// and prints the seconds taken and the bytes the peak resident size rose
// above the size before the open.
int openOnce(const char* reader, const char* file)
{
    {
        // The inner scope closes the stream, which flushes the request to the kernel before the
        // sizes are read below.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak resident size restarts from the current one
    }
    const double before = statusBytes("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    if (std::strcmp(reader, "ours") == 0) {
        NUX::IO::XML::xmlDocument doc;
        ok = doc.readFromFile(std::string(file));
        benchmark::DoNotOptimize(doc.getRootElement());
        // The time is taken before statusBytes runs, so reading /proc does not count towards the
        // open.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%d %.9f %.0f\n", ok, seconds, statusBytes("VmHWM:") - before);
    } else {
        pugi::xml_document doc;
        // pugixml's default flags drop comments, so the extra flag makes it keep the comment node
        // written before the root.
        ok = bool(doc.load_file(file, pugi::parse_default | pugi::parse_comments));
        benchmark::DoNotOptimize(doc.first_child());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%d %.9f %.0f\n", ok, seconds, statusBytes("VmHWM:") - before);
    }
    return ok ? 0 : 1;
}

// Runs this executable again to open the file once; false when it failed.
bool openFresh(const char* reader, const std::string& file, double& seconds, double& peak)
{
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, so the printf in openOnce arrives
    // here.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char flag[] = "--open-once";
    // The argument array needs pointers to mutable characters, hence the local copies, which must
    // outlive the spawn call.
    std::string r = reader, f = file;
    char* args[] = {self.data(), flag, r.data(), f.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Reading ends when no write end is left open, which is why the parent has just closed its
    // own. Draining the pipe before waitpid also means the child cannot block on a full one. After
    // a failed spawn there is no writer and the loop ends at once.
    std::string text;
    char b[256];
    for (ssize_t n; (n = ::read(out[0], b, sizeof b)) > 0;) text.append(b, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    // The spawn result is tested first, because pid holds no child to wait for if it failed.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    int ok = 0;
    // The three fields must match the order openOnce prints: success flag, seconds, bytes.
    return std::sscanf(text.c_str(), "%d %lf %lf", &ok, &seconds, &peak) == 3 && ok == 1;
}

void openFreshBench(benchmark::State& state, const char* reader)
{
    const std::string& file = caseFile(int(state.range(0)));
    // Overwritten by each iteration, so the counter below shows the last child's peak.
    double peak = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!openFresh(reader, file, seconds, peak)) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        // The child's own measurement is the iteration time, which leaves process start and pipe
        // traffic out.
        state.SetIterationTime(seconds);
    }
    state.counters["peakMB"] = peak / 1e6;
    state.counters["fileMB"] = double(fs::file_size(file)) / 1e6;
}
void open_fresh_ours(benchmark::State& state) { openFreshBench(state, "ours"); }
void open_fresh_bare(benchmark::State& state) { openFreshBench(state, "bare"); }

void parse_bare(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(caseFile().c_str(), pugi::parse_default | pugi::parse_comments));
    }
    // Iterations times file size lets the library report throughput in bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(caseFile())));
}

void parse_ours(benchmark::State& state)
{
    for (auto _ : state) {
        NUX::IO::XML::xmlDocument doc;
        benchmark::DoNotOptimize(doc.readFromFile(caseFile()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(caseFile())));
}

void write_bare(benchmark::State& state)
{
    // Loaded once outside the loop, so only saving is timed.
    pugi::xml_document doc;
    doc.load_file(caseFile().c_str());
    const std::string out = (fs::temp_directory_path() / "xml_bench_bare.xml").string();
    for (auto _ : state) benchmark::DoNotOptimize(doc.save_file(out.c_str()));
}

void write_ours(benchmark::State& state)
{
    NUX::IO::XML::xmlDocument doc;
    doc.readFromFile(caseFile());
    const std::string out = (fs::temp_directory_path() / "xml_bench_ours.xml").string();
    for (auto _ : state) benchmark::DoNotOptimize(doc.writeToFile(out));
}

} // namespace

BENCHMARK(parse_bare)->Name("parse/bare")->Unit(benchmark::kMillisecond);
BENCHMARK(parse_ours)->Name("parse/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(write_bare)->Name("write/bare")->Unit(benchmark::kMillisecond);
BENCHMARK(write_ours)->Name("write/ours")->Unit(benchmark::kMillisecond);
// 3400, 54000 and 216000 teeth: about 2.2, 35 and 141 MB.
BENCHMARK(open_fresh_ours)->Name("open_fresh/ours")->Arg(3400)->Arg(54000)->Arg(216000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open_fresh_bare)->Name("open_fresh/bare")->Arg(3400)->Arg(54000)->Arg(216000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come first: the child would otherwise generate files and run the benchmarks itself. The
    // four arguments are those openFresh assembles: program, flag, reader, file.
    if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0) return openOnce(argv[2], argv[3]);
    caseFile(); // made before any clock starts
    benchRatio::compare("XML parse: document model / pugixml", "parse/ours", "parse/bare", 1.3);
    benchRatio::compare("XML write: document model / pugixml", "write/ours", "write/bare", 1.5);
    for (const char* teeth : {"3400", "54000", "216000"}) {
        // Registered name plus argument, such as open_fresh/ours/3400; it has to follow the Name
        // and Arg values above.
        const std::string o = std::string("open_fresh/ours/") + teeth;
        const std::string b = std::string("open_fresh/bare/") + teeth;
        benchRatio::compare(std::string("XML open in a fresh process, ") + teeth + " teeth: ours / pugixml", o, b, 1.3);
        // The same pair is compared again, this time on the peakMB counter that openFreshBench
        // sets, so the two spellings must agree.
        benchRatio::compare(std::string("XML open peak memory, ") + teeth + " teeth: ours / pugixml", o, b, 1.2,
                            "peakMB");
    }
    const int r = benchRatio::run(argc, argv);
    // The inputs may go only after the run, since the children open them by path; the result is
    // kept for the exit code.
    for (const std::string& f : madeFiles()) fs::remove(f);
    return r;
}
