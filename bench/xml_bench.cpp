// Parse and write of a 5 MB case-like XML document: our document model
// against pugixml alone on the same file.
#include "bench/benchRatio.h"
#include "engine_types/io/xmlNode.h"

#include <pugixml.hpp>

#include <filesystem>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Teeth with points, matrices and planes, as the case records hold them,
// until the text reaches about 5 MB.
const std::string& caseFile()
{
    static const std::string path = [] {
        const fs::path p = fs::temp_directory_path() / "xml_bench_case.xml";
        pugi::xml_document doc;
        doc.append_child(pugi::node_comment).set_value("CASE");
        pugi::xml_node root = doc.append_child("CASE");
        root.append_attribute("Version") = 2;
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-50, 50);
        for (int t = 0; t < 7800; ++t) {
            pugi::xml_node tooth = root.append_child("Tooth");
            tooth.append_attribute("Id") = t;
            tooth.append_attribute("Name") = "Tooth number";
            for (const char* name : {"UpperAxis", "RotationCenter", "Tra"}) {
                pugi::xml_node pt = tooth.append_child(name);
                for (const char* c : {"X", "Y", "Z"}) pt.append_attribute(c) = u(rng);
            }
            pugi::xml_node m = tooth.append_child("RotMatrix");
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
    }();
    return path;
}

void parse_bare(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(caseFile().c_str(), pugi::parse_default | pugi::parse_comments));
    }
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

int main(int argc, char** argv)
{
    caseFile(); // made before any clock starts
    benchRatio::compare("XML parse: document model / pugixml", "parse/ours", "parse/bare", 1.3);
    benchRatio::compare("XML write: document model / pugixml", "write/ours", "write/bare", 1.5);
    return benchRatio::run(argc, argv);
}
