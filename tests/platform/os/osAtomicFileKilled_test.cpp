// The durable writer killed for real: a child process rewrites a file over
// and over, in pieces and whole, and is SIGKILLed at times spread over its
// writes. After every kill the file holds one complete version, whatever
// the kill left is a temporary named after the dead writer, and the next
// write succeeds.
#include "platform/os/osAtomicFile.h"

#include "osTestFolder.h"
#include "testing/sanitizerBuild.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t contentSize = 3u << 20;

// Version g of the file: a header naming g, then bytes that depend on g and
// on their place, so a mix of two versions or a cut-off one is seen.
std::string version(unsigned g)
{
    std::string s(contentSize, '\0');
    const std::string head = "VERSION " + std::to_string(g) + "\n";
    s.replace(0, head.size(), head);
    for (std::size_t i = head.size(); i < s.size(); ++i)
        s[i] = static_cast<char>((i * 31 + g * 7) & 0xff);
    return s;
}

// The version the file holds whole, or -1.
long wholeVersion(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    const std::string s{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (s.rfind("VERSION ", 0) != 0)
        return -1;
    const long g = std::strtol(s.c_str() + 8, nullptr, 10);
    return g >= 0 && s == version(static_cast<unsigned>(g)) ? g : -1;
}

// The child's loop: versions 1 and 2 in turn, 2 through the streaming form
// in 64 KB pieces, 1 in one call. Tells the parent once it is writing.
[[noreturn]] void rewriteForever(const fs::path& target, int ready)
{
    const std::string versions[2] = {version(1), version(2)};
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(2);
    for (unsigned g = 1;; g = 3 - g) {
        const std::string& content = versions[g - 1];
        if (g == 2) {
            NUX::OS::atomicFileStream out(target);
            if (!out.open())
                ::_exit(3);
            for (std::size_t at = 0; at < content.size(); at += 65536)
                out.write(std::string_view(content).substr(at, 65536));
            if (!out.commit())
                ::_exit(3);
        } else if (!NUX::OS::writeFileAtomically(target, std::string_view(content))) {
            ::_exit(3);
        }
    }
}

TEST(osAtomicFileKilled, aKilledWriteLeavesOneWholeVersionAndTheNextWriteSucceeds)
{
    nuxOsTest::tempFolder dir;
    const fs::path target = dir.path() / "record.bin";
    ASSERT_TRUE(NUX::OS::writeFileAtomically(target, std::string_view(version(0))));

    std::set<long> seen;
    unsigned killedMidWrite = 0;
    constexpr int kills = 24;
    for (int k = 0; k < kills; ++k) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            rewriteForever(target, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
        ::close(pipeFds[0]);
        // From at once to several whole writes in (slower with a sanitizer).
        std::this_thread::sleep_for(std::chrono::microseconds(k * (NUX::fixtures::sanitizerBuild ? 5000 : 2500)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: status " << status;

        const std::string what = "kill " + std::to_string(k);
        const long g = wholeVersion(target);
        EXPECT_GE(g, 0) << what << ": the file is not one whole version";
        seen.insert(g);
        // Left behind: only the dead writer's temporary, which its name
        // tells apart from a live writer's.
        const std::string ownPrefix = "record.bin.tmp" + std::to_string(child) + "_";
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name == "record.bin")
                continue;
            EXPECT_EQ(name.rfind(ownPrefix, 0), 0u) << what << ": " << name;
            ++killedMidWrite;
            fs::remove(e.path());
        }
        // The next write over what the kill left.
        const unsigned next = 1000 + static_cast<unsigned>(k);
        ASSERT_TRUE(NUX::OS::writeFileAtomically(target, std::string_view(version(next)))) << what;
        EXPECT_EQ(wholeVersion(target), static_cast<long>(next)) << what;
    }
    // The kills fell inside writes and between versions, not only before the first.
    EXPECT_GT(killedMidWrite, 0u);
    EXPECT_GT(seen.size(), 2u);
}

} // namespace
