/*
 * Runs the board link over loopback TCP against a fake board that plays a script, one step for
 * each command, and records the frames it receives. A test scripts the board, connects a link with
 * short time-outs, sends commands, then checks the result codes, the data handed back, the
 * recorded frames and the number of connections. For commands, 5 means success, 4 a bad or failed
 * reply, 3 a write that kept failing, 2 a closed peer and 1 no reply or no usable link. Steps are
 * used up in order, so a script must follow the order of the calls.
 */
#include "scanner_link/boardConn.h"

#include "testing/sanitizerBuild.h"
#include "tests/scanner_link/fakeBoard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>

namespace {

using namespace NUX::SCAN::HW::BOARD::IO;
using namespace boardTest;
using clock_type = std::chrono::steady_clock;
using NUX::fixtures::sanitizerTimeScale;

const std::string loopback = "127.0.0.1";

// Times in milliseconds, short enough for the failure paths to end quickly. The idle limit is a
// whole minute, so that no reconnect for idleness disturbs a test that doesn't lower it.
boardConnTimeouts quick()
{
    boardConnTimeouts t;
    t.replyWait = 400;
    t.replyComplete = 400;
    t.reconnectGuard = 20;
    t.reconnectPoll = 5;
    t.retryConnect = 300;
    t.keepAliveConnect = 300;
    t.keepAliveInterval = 30;
    t.idleLimit = 60000;
    t.writeTimeout = 500;
    return t;
}

// Uses the steady clock, so a change of the system time can't upset the bounds. The result is cut
// down to whole milliseconds, which is one reason the lower bounds below leave some slack.
long long msSince(clock_type::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

// A link already connected to the board.
std::unique_ptr<boardConn> linkTo(fakeBoard& board, boardConnTimeouts t = quick())
{
    auto link = std::make_unique<boardConn>(loopback, t);
    link->setAddress(loopback, board.port());
    // An EXPECT, since ASSERT can't be used in a function that returns a value. If it fails, the
    // test still goes on with an unconnected link.
    EXPECT_EQ(link->connect(500), 5);
    return link;
}

// The frame getAck sends and the keep-alive repeats.
const bytes ackFrame = {'B', 'D', 'G', 0, 3, 0, 0, 'E'};

// ---- connecting -------------------------------------------------------------

TEST(boardConnConnect, reportsSuccessRefusalAndMissingGreeting)
{
    fakeBoard board;
    boardConn link(loopback, quick());
    link.setAddress(loopback, board.port());
    EXPECT_FALSE(link.isConnected());
    EXPECT_EQ(link.connect(500), 5);
    EXPECT_TRUE(link.isConnected());
    // A second connect on a live link succeeds without opening another socket, which the count of
    // 1 confirms.
    EXPECT_EQ(link.connect(500), 5) << "already connected";
    EXPECT_EQ(board.connections(), 1);

    boardConn refused(loopback, quick());
    refused.setAddress(loopback, closedPort());
    // A refused connection gives 0, while a board that accepts but sends no greeting gives 1,
    // further down. Neither leaves the link connected.
    EXPECT_EQ(refused.connect(500), 0);
    EXPECT_FALSE(refused.isConnected());

    fakeBoard mute({}, {.greeting = false});
    boardConn waiting(loopback, quick());
    waiting.setAddress(loopback, mute.port());
    EXPECT_EQ(waiting.connect(100), 1);
    EXPECT_FALSE(waiting.isConnected());
}

TEST(boardConnConnect, timesOutOnABoardThatNeverAnswers)
{
    // A listener whose accept queue is full drops further connection requests.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, and getsockname then writes it back
    // into this structure for the connects below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof(a);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    // Non-blocking sockets, because a connect to the full queue would otherwise hold up the test
    // itself. They stay open until the end to keep the queue full.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        fillers.push_back(f);
    }
    // Gives the system time to put the connection requests into the queue before the measured
    // attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    boardConn link(loopback, quick());
    link.setAddress(loopback, ntohs(a.sin_port));
    NUX::long32 flag = -1;
    const auto start = clock_type::now();
    // A time-out gives the same 0 as a refusal, so the elapsed time is what tells the two apart
    // here.
    EXPECT_EQ(link.connectOnly(loopback, ntohs(a.sin_port), 150, flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_GE(msSince(start), 100) << "the attempt waited for its time-out";
    EXPECT_FALSE(link.isConnected());

    for (int f : fillers) {
        ::close(f);
    }
    ::close(listener);
}

TEST(boardConnConnect, secondAttemptWaitsForTheReconnectGuard)
{
    fakeBoard board;
    auto t = quick();
    // Ten times the usual guard, so that the wait stands out from the time an ordinary loopback
    // connect takes.
    t.reconnectGuard = 200;
    boardConn link(loopback, t);
    link.setAddress(loopback, board.port());
    ASSERT_EQ(link.connect(500), 5);
    link.disconnect();
    EXPECT_FALSE(link.isConnected());
    const auto start = clock_type::now();
    ASSERT_EQ(link.connect(500), 5);
    // 10 ms under the guard, for the time gone before the clock was read and for the cut to whole
    // milliseconds.
    EXPECT_GE(msSince(start), 190);
    EXPECT_EQ(board.connections(), 2);
}

TEST(boardConnConnect, connectOnlyLeavesTheLinkState)
{
    fakeBoard board;
    boardConn link(loopback, quick());
    // Starts at neither of the expected values, so both the 0 for success and the 1 for failure
    // must have been written by the call.
    NUX::long32 flag = -1;
    EXPECT_EQ(link.connectOnly(loopback, board.port(), 500, flag), 5);
    EXPECT_EQ(flag, 0);
    // The connection succeeded, yet the link's own state is unchanged: connectOnly is no
    // substitute for connect.
    EXPECT_FALSE(link.isConnected());
    EXPECT_EQ(link.connectOnly(loopback, closedPort(), 500, flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(link.connectOnly("not.an.address", board.port(), 500, flag), 0);
}

// ---- command frames -------------------------------------------------------

// Gives the test access to the frame builder of request kinds.
class probeConn : public boardConn {
public:
    using boardConn::boardConn;
    // Applies the kinds in order to the link's outgoing frame, then sends the outcome with one
    // sendCommand. Each kind must be accepted with 5, even one that adds nothing, and the reply
    // data is dropped.
    NUX::long32 sendKinds(const std::vector<std::string>& kinds, const fileRequest& request)
    {
        for (const auto& kind : kinds) {
            EXPECT_EQ(buildRequestFrame(*this, kind, request), 5);
        }
        byteVector reply;
        return sendCommand(true, reply, "probe");
    }
};

// Reads the typed file frame at the front of wire and its packet.
struct fileFrame {
    // The numbers start at -1 so that a field that was not read differs from a genuine 0, and ok
    // stays false until the whole frame has been checked.
    std::uint8_t type = 0;
    std::string folder, name;
    std::int32_t compressed = -1, contentSize = -1, packetSize = -1;
    decodedPacket packet;
    bool ok = false;
};

// Reads the frame without the builder's help, so an error in the builder can't hide itself. The
// order is "BT", type, body length, folder and name each behind its length, three numbers, 'E',
// and then the packet outside the frame.
fileFrame readFileFrame(const bytes& w)
{
    fileFrame f;
    // Lowest byte first, joined as unsigned values so that the top byte isn't shifted into a sign
    // bit.
    auto rd = [&](std::size_t at) {
        return std::int32_t(std::uint32_t(w[at]) | std::uint32_t(w[at + 1]) << 8 |
                            std::uint32_t(w[at + 2]) << 16 | std::uint32_t(w[at + 3]) << 24);
    };
    if (w.size() < 8 || w[0] != 'B' || w[1] != 'T') {
        return f;
    }
    f.type = w[2];
    // Seven bytes come before the body and an 'E' after it: a body of 27 ends the frame at 35,
    // where the packet begins.
    const std::size_t frameEnd = 7 + std::size_t(rd(3)) + 1;
    std::size_t at = 7;
    const std::int32_t folderLength = rd(at);
    f.folder.assign(w.begin() + long(at + 4), w.begin() + long(at + 4 + folderLength));
    at += 4 + std::size_t(folderLength);
    const std::int32_t nameLength = rd(at);
    f.name.assign(w.begin() + long(at + 4), w.begin() + long(at + 4 + nameLength));
    at += 4 + std::size_t(nameLength);
    f.compressed = rd(at);
    f.contentSize = rd(at + 4);
    f.packetSize = rd(at + 8);
    // The fields must end exactly at the 'E' and the packet must fill the rest to the last byte.
    // The decoder comes last in the chain, so it runs only once the sizes agree.
    f.ok = w[frameEnd - 1] == 'E' && at + 12 == frameEnd - 1 &&
           w.size() == frameEnd + std::size_t(f.packetSize) &&
           decodePacket(w.data() + frameEnd, w.size() - frameEnd, std::size_t(f.contentSize), f.packet);
    return f;
}

TEST(boardConnCommands, eachCommandSendsItsExactFrame)
{
    // sendBatch puts these two frames before the caller's. Three commands of 8 bytes therefore go
    // out as 5 commands and 40 bytes.
    const bytes batchOpen = join({bytes{'B', 'D', 'G', 0, 5, 0, 0, 'E'}, bytes{'B', 'D', 'L', 0, 1, 0, 0, 'E'}});
    // The 9 counts the four bytes of the name's length and the five of the name.
    const bytes usr = join({wire("BG\x03\x01"), le32(9), le32(5), wire("u.txt"), wire("E")});
    // Body length 27 is 4 + 0 for the empty folder, 4 + 7 for the name and 12 for three numbers.
    // The last of these, 13, is the size of the zero packet behind the 'E'.
    const bytes fileExistsFrame = join({wire("BT\x06"), le32(27), le32(0), le32(7), wire("a/b.txt"),
                                        le32(0), le32(0), le32(13), wire("E"), bytes(13, 0)});
    // Two commands, 32 and 16 bytes long, make up the 48 announced. With 11 bytes in front and the
    // closing 'E' that gives the 60 checked below.
    const bytes pattern =
        join({wire("BU"), bytes{0}, le32(2), le32(48), wire("BDL\x01\x05"), bytes{0, 0}, le32(20),
              le32(-1), le32(0), le32(0), le32(1), le32(1), wire("E"),
              wire("BI"), bytes(13, 0), wire("E"), wire("E")});
    ASSERT_EQ(pattern.size(), 60u);

    struct Case {
        const char* what;
        std::function<NUX::long32(boardConn&)> run;
        bytes expected;
        bytes answer;
    };
    // Filled through references when the cases run, so they can be checked only after the loop
    // over the cases.
    NUX::long32 power = -1;
    byteVector rawOut, userData;
    // pjPower(0x1234) puts only the low byte, 0x34, on the wire. The two fileExists forms expect
    // the same frame, because folder and name are joined with a slash into the name field.
    std::vector<Case> cases = {
        {"getAck", [](boardConn& c) { return c.getAck(); }, ackFrame, wire("BR0E")},
        {"pjPower", [](boardConn& c) { return c.pjPower(0x1234); }, bytes{'B', 'D', 'L', 0, 0x34, 0, 0, 'E'}, wire("BR0E")},
        {"isPjPowerOn", [&](boardConn& c) { return c.isPjPowerOn(power); }, bytes{'B', 'D', 'L', 0, 2, 0, 0, 'E'}, zReply({1})},
        {"setPattern", [](boardConn& c) { return c.setPattern(7); }, pattern, wire("BR0E")},
        {"sendCommandRaw", [&](boardConn& c) { return c.sendCommandRaw(0x31, {9, 8}, true, rawOut); },
         join({wire("BD1\x01"), le32(2), bytes{9, 8}, wire("E")}), zReply(wire("xy"))},
        {"fileExists path", [](boardConn& c) { return c.fileExists("a/b.txt"); }, fileExistsFrame, wire("BR0E")},
        {"fileExists folder and name", [](boardConn& c) { return c.fileExists("a", "b.txt"); }, fileExistsFrame, wire("BR0E")},
        {"sendBatch", [](boardConn& c) { return c.sendBatch(join({ackFrame, ackFrame, ackFrame}), 3); },
         join({wire("BU"), bytes{0}, le32(5), le32(40), batchOpen, ackFrame, ackFrame, ackFrame, wire("E")}), wire("BR0E")},
        {"ackBatch", [](boardConn& c) { return c.ackBatch(); },
         join({wire("BU"), bytes{0}, le32(1), le32(8), bytes{'B', 'D', 'G', 0, 6, 0, 0, 'E'}, wire("E")}), wire("BR0E")},
        {"getUsrFileData", [&](boardConn& c) { return c.getUsrFileData("u.txt", userData); }, usr, zReply(wire("hello"))},
    };
    // Built from the same table as the calls, so step and command stay paired when a case is added
    // or moved.
    std::vector<boardStep> script;
    for (const auto& c : cases) {
        script.push_back(boardStep::reply(c.expected.size(), c.answer));
    }
    fakeBoard board(script);
    auto link = linkTo(board);
    for (const auto& c : cases) {
        EXPECT_EQ(c.run(*link), 5) << c.what;
    }
    const auto frames = board.frames();
    ASSERT_EQ(frames.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(frames[i], cases[i].expected) << cases[i].what;
    }
    EXPECT_EQ(power, 1);
    EXPECT_EQ(rawOut, wire("xy"));
    EXPECT_EQ(userData, wire("hello"));
    // All the commands shared one connection, so none of them passed by way of a hidden reconnect.
    EXPECT_EQ(board.connections(), 1);
}

TEST(boardConnCommands, writeFileSendsACompressedPacketThatDecodesToTheData)
{
    byteVector data(50000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // In each run of 251 bytes, 200 are 'a' and the rest vary. That is regular enough to pack
        // below half the size, as the last check demands, but not so uniform that misplaced bytes
        // would go unnoticed.
        data[i] = std::uint8_t(i % 251 < 200 ? 'a' : i);
    }
    // The folder goes into the name field as "dir/f.bin", and the frame's own folder field stays
    // empty.
    struct Sent {
        std::string folder, name, expectedName;
    } sends[] = {{"", "f.bin", "f.bin"}, {"dir", "f.bin", "dir/f.bin"}};

    for (const auto& s : sends) {
        // Learn the size from the builder only to script the board; the
        // check below reads the frame field by field.
        fileRequest request;
        request.content = data;
        request.nameText = s.expectedName;
        const std::size_t size = buildFileFrame(request, 3, 1).size();
        fakeBoard b({boardStep::reply(size, wire("BR0E"))});
        auto l = linkTo(b);
        // Covers both overloads: without a folder the shorter one is called.
        const NUX::long32 result = s.folder.empty() ? l->writeFile(s.name, data) : l->writeFile(s.folder, s.name, data);
        EXPECT_EQ(result, 5) << s.expectedName;
        const auto frames = b.frames();
        ASSERT_EQ(frames.size(), 1u);
        const fileFrame f = readFileFrame(frames[0]);
        ASSERT_TRUE(f.ok) << s.expectedName;
        EXPECT_EQ(f.type, 3);
        EXPECT_EQ(f.folder, "");
        EXPECT_EQ(f.name, s.expectedName);
        EXPECT_EQ(f.compressed, 1);
        EXPECT_EQ(f.contentSize, std::int32_t(data.size()));
        EXPECT_EQ(f.packet.compressed, 1);
        EXPECT_EQ(f.packet.content, data);
        EXPECT_LT(frames[0].size(), data.size() / 2);
    }
}

TEST(boardConnCommands, requestKindsBuildTheirFrames)
{
    fileRequest request;
    request.folderText = "scans";
    request.nameText = "img.raw";
    request.content = byteVector(300, 7);
    request.imageWord1 = 2;
    request.imageWord2 = 3;
    // Several kinds in one case still give one frame. After "mkdir", the kinds "MKDIR", "mkdirs"
    // and "" change nothing, so kinds are matched exactly, case included, and unknown ones are
    // passed over.
    struct Case {
        std::vector<std::string> kinds;
        bytes expected;
    } cases[] = {
        {{"mkdir"}, join({wire("BT\x04"), le32(9), le32(5), wire("scans"), wire("E")})},
        {{"direxists"}, join({wire("BT\x05"), le32(9), le32(5), wire("scans"), wire("E")})},
        {{"mkdir", "MKDIR", "mkdirs", ""}, join({wire("BT\x04"), le32(9), le32(5), wire("scans"), wire("E")})},
        {{"imgsave"}, buildImageFrame(request)},
        {{"filesave"}, buildFileFrame(request, 3, 1)},
        {{"fileexists"}, buildFileFrame(request, 6, 0)},
    };
    std::vector<boardStep> script;
    for (const auto& c : cases) {
        script.push_back(boardStep::reply(c.expected.size(), wire("BR0E")));
    }
    fakeBoard board(script);
    probeConn link(loopback, quick());
    link.setAddress(loopback, board.port());
    ASSERT_EQ(link.connect(500), 5);
    for (const auto& c : cases) {
        EXPECT_EQ(link.sendKinds(c.kinds, request), 5) << c.kinds.front();
    }
    const auto frames = board.frames();
    ASSERT_EQ(frames.size(), std::size(cases));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], cases[i].expected) << cases[i].kinds.front();
    }
    const fileFrame image = [&] {
        // An image frame has no names: check its packet by position.
        fileFrame f;
        // Index 3 is the "imgsave" case, so this must change if the cases are reordered. The
        // packet starts 28 bytes in and must unpack to the 300 bytes of the request.
        const bytes& w = frames[3];
        f.ok = decodePacket(w.data() + 28, w.size() - 28, 300, f.packet);
        return f;
    }();
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.packet.content, request.content);
}

TEST(boardConnCommands, restartServerSendsTheRestartFrameToTheUpdateServer)
{
    // The body is four bytes long and holds a single zero number.
    const bytes restart = {'B', 'T', 0x14, 4, 0, 0, 0, 0, 0, 0, 0, 'E'};
    fakeBoard update({boardStep::reply(restart.size(), wire("BR0E"))});
    boardConn link(loopback, quick());
    // The update server has its own address. No connect comes before the call, as restartServer
    // makes its own connection.
    link.setUpdateAddress(loopback, update.port());
    EXPECT_EQ(link.restartServer(), 5);
    ASSERT_EQ(update.frames().size(), 1u);
    EXPECT_EQ(update.frames()[0], restart);
    EXPECT_FALSE(link.isConnected()) << "the board link itself is untouched";
}

// ---- replies ----------------------------------------------------------------

TEST(boardConnReplies, resultsOfGoodBadAndMissingReplies)
{
    bytes payload(5000);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Values wrap at 256 and step by 7, so neighbouring bytes differ and a piece lost or
        // joined at the wrong place shows in the comparison.
        payload[i] = std::uint8_t(i * 7);
    }
    const bytes full = zReply(payload);
    // 92 bytes of payload and 8 of frame make a reply of exactly 100 bytes.
    const bytes hundred = zReply(bytes(92, 'x'));
    struct Case {
        const char* what;
        boardStep step;
        NUX::long32 result;
        bytes data;
        // A well-formed reply keeps the link even when its status is bad or absent. One that is
        // malformed, cut short or missing drops it, as its remaining bytes could be taken for the
        // next reply.
        bool connectedAfter;
    };
    std::vector<Case> cases = {
        {"plain status", boardStep::reply(8, wire("BR0E")), 5, {}, true},
        {"failed status", boardStep::reply(8, wire("BR1E")), 4, {}, true},
        {"Z failed status", boardStep::reply(8, zReply(wire("ab"), '1')), 4, {}, true},
        {"garbage", boardStep::reply(8, wire("xyz!?")), 4, {}, false},
        {"K has no status", boardStep::reply(8, wire("BKE")), 4, {}, true},
        {"100 bytes in one piece", boardStep::reply(8, hundred), 5, bytes(92, 'x'), true},
        {"chunked Z reply",
         boardStep::chunked(8, {bytes(full.begin(), full.begin() + 100), bytes(full.begin() + 100, full.begin() + 3000),
                                bytes(full.begin() + 3000, full.end())}, 20),
         5, payload, true},
        {"Z header in pieces", boardStep::chunked(8, {wire("BZ"), bytes(full.begin() + 2, full.end())}, 20), 5, payload, true},
        {"partial Z reply", boardStep::reply(8, bytes(full.begin(), full.begin() + 100)), 4, {}, false},
        {"oversized length", boardStep::reply(8, join({wire("BZ0"), le32(100000000), bytes(50, 1)})), 4, {}, false},
        {"negative length", boardStep::reply(8, join({wire("BZ0"), le32(-20), bytes(50, 1)})), 4, {}, false},
        {"silent board", boardStep::silent(8), 1, {}, false},
        {"board closes", boardStep::close(8), 2, {}, false},
    };
    for (const auto& c : cases) {
        fakeBoard board({c.step});
        auto link = linkTo(board);
        // Filled beforehand to show that a command that was sent empties the buffer even when its
        // reply fails.
        byteVector out = wire("stale");
        const auto start = clock_type::now();
        EXPECT_EQ(link->sendCommandRaw(1, {}, true, out), c.result) << c.what;
        EXPECT_EQ(out, c.data) << c.what;
        EXPECT_EQ(link->isConnected(), c.connectedAfter) << c.what;
        EXPECT_LT(msSince(start), 2000) << c.what;
    }
}

TEST(boardConnReplies, aReplyWithoutDataHandsBackNothingOfAnEarlierOne)
{
    fakeBoard board({boardStep::reply(8, zReply(wire("first"))), boardStep::reply(8, wire("BR0E")),
                     boardStep::reply(8, wire("BKE"))});
    auto link = linkTo(board);
    NUX::long32 value = 42;
    EXPECT_EQ(link->isPjPowerOn(value), 5);
    // The value is the first data byte of the reply, here the 'f' of "first".
    EXPECT_EQ(value, 'f');
    value = 42;
    EXPECT_EQ(link->isPjPowerOn(value), 5);
    EXPECT_EQ(value, 42) << "a reply without data leaves the value";
    EXPECT_EQ(link->isPjPowerOn(value), 4) << "no status in this reply";
    EXPECT_EQ(value, 42);
}

TEST(boardConnReplies, fileRepliesAreReassembledWhateverTheirSize)
{
    const bytes big = zReply(bytes(3000, 'q'));
    const bytes small = zReply(bytes(600, 's'));
    // A reply that never completes gives 4 and leaves nothing for the next.
    const bytes short900 = bytes(big.begin(), big.begin() + 900);
    fakeBoard board({boardStep::reply(13, short900),
                     boardStep::chunked(13, {bytes(big.begin(), big.begin() + 1500), bytes(big.begin() + 1500, big.end())}, 20),
                     boardStep::chunked(13, {bytes(small.begin(), small.begin() + 300), bytes(small.begin() + 300, small.end())}, 20),
                     boardStep::reply(13, join({wire("BZ0"), le32(50000000), bytes(2000, 0)}))});
    auto link = linkTo(board);
    byteVector out;
    EXPECT_EQ(link->getUsrFileData("u.txt", out), 4);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(link->isConnected());
    // The failed call before this one dropped the link. getUsrFileData connects again by itself,
    // so no connect is needed here.
    EXPECT_EQ(link->getUsrFileData("u.txt", out), 5);
    EXPECT_EQ(out, bytes(3000, 'q'));
    EXPECT_EQ(link->getUsrFileData("u.txt", out), 5) << "a small reply in two pieces";
    EXPECT_EQ(out, bytes(600, 's'));
    EXPECT_EQ(link->getUsrFileData("u.txt", out), 4) << "announced length beyond the buffer";
    EXPECT_FALSE(link->isConnected());
}

// After any bad, partial or late reply the next command gets its own reply,
// never the rest of an earlier one.
TEST(boardConnReplies, aFaultyReplyNeverReachesTheNextCommand)
{
    const bytes first = zReply(wire("first"));
    const bytes second = zReply(wire("second"));
    struct Case {
        const char* what;
        boardStep step;
        NUX::long32 result;
        NUX::long32 value; // isPjPowerOn's value after the first command
    };
    // Twice the reply bounds set below and scaled in the same way, so a late piece stays late in
    // slower sanitizer builds too.
    const int late = 2400 * sanitizerTimeScale;
    // In the first case the second piece contains a complete "BR0E". The link has to give up at
    // the first piece, or that tail could pass for a good answer.
    std::vector<Case> cases = {
        {"garbage in two pieces", boardStep::chunked(8, {wire("xy"), wire("z!BR0E")}, 50), 4, 42},
        {"first piece one byte", boardStep::chunked(8, {wire("B"), bytes(first.begin() + 1, first.end())}, 30), 5, 'f'},
        {"status reply in pieces", boardStep::chunked(8, {wire("B"), wire("R"), wire("0E")}, 20), 5, 42},
        {"reply completes too late",
         boardStep::chunked(8, {bytes(first.begin(), first.begin() + 4), bytes(first.begin() + 4, first.end())}, late), 4,
         42},
        {"reply starts too late", boardStep::chunked(8, {bytes(), first}, late), 1, 42},
        {"junk behind a good reply", boardStep::reply(8, join({wire("BR0E"), first})), 5, 42},
    };
    // Wide margins: pauses of tens of milliseconds must stay well inside the
    // reply bounds, and late pieces well outside them, on a loaded machine.
    auto t = quick();
    t.replyWait = 1200 * sanitizerTimeScale;
    t.replyComplete = 1200 * sanitizerTimeScale;
    boardOptions lasting; // the board outlives the late pieces and the next command
    lasting.lifetimeMs *= sanitizerTimeScale;
    for (const auto& c : cases) {
        // The two payloads start with different letters, so the value alone tells whose reply the
        // second command received: 's' is its own, 'f' the earlier one.
        fakeBoard board({c.step, boardStep::reply(8, second)}, lasting);
        auto link = linkTo(board, t);
        NUX::long32 value = 42;
        EXPECT_EQ(link->isPjPowerOn(value), c.result) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        // The board finishes this step (its late pieces go to the closed link).
        std::this_thread::sleep_for(std::chrono::milliseconds(c.step.chunkPauseMs + 1000 * sanitizerTimeScale));
        // Set back so that the 's' can only come from the second command.
        value = 42;
        EXPECT_EQ(link->isPjPowerOn(value), 5) << c.what;
        EXPECT_EQ(value, 's') << c.what;
    }
}

// ---- transport failures -------------------------------------------------------

TEST(boardConnTransport, aFreshLinkConnectsThroughTheWriteRetries)
{
    fakeBoard board({boardStep::reply(8, wire("BR0E"))});
    boardConn link(loopback, quick());
    link.setAddress(loopback, board.port());
    // connect was not called: the command finds no usable socket and makes the connection itself.
    EXPECT_EQ(link.getAck(), 5);
    EXPECT_TRUE(link.isConnected());
    EXPECT_EQ(board.connections(), 1);
}

TEST(boardConnTransport, writesThatKeepFailingGive3)
{
    boardConn link(loopback, quick());
    link.setAddress(loopback, closedPort());
    // Ordinary commands try to reconnect and give 3 when that keeps failing, whereas the raw
    // command below gives up at once with 1.
    EXPECT_EQ(link.getAck(), 3);
    EXPECT_FALSE(link.isConnected());
    byteVector out;
    EXPECT_EQ(link.sendCommandRaw(1, {}, true, out), 1) << "raw commands never reconnect";
}

TEST(boardConnTransport, writingToAClosedPeerRaisesNoSignal)
{
    struct sigaction previous {};
    struct sigaction fallback {};
    // The default action of SIGPIPE ends the process, so a write that raised it would stop the
    // whole test run. Had the signal been ignored on entry, the test would prove nothing, so the
    // former setting is replaced here and restored at the end.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGPIPE, &fallback, &previous);

    fakeBoard board({boardStep::close(8)});
    auto link = linkTo(board);
    // Keeps the link from simply reconnecting, so the writes below meet a peer that is gone.
    board.stopAccepting();
    EXPECT_EQ(link->getAck(), 2);
    const byteVector big(1 << 20, 0x55);
    for (int i = 0; i < 3; ++i) {
        const NUX::long32 r = link->writeFile("f", big);
        // Which failure comes back depends on how far the closing has got when the write starts,
        // so any of the three will do.
        EXPECT_TRUE(r == 1 || r == 2 || r == 3) << r;
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(boardConnTransport, oneBoundCoversAWriteAndItsRetries)
{
    boardOptions options;
    options.neverRead = true;
    fakeBoard board({}, options);
    auto t = quick();
    t.writeTimeout = 1500;
    auto link = linkTo(board, t);
    // Far more than the loopback buffers hold.
    const byteVector huge(32u << 20, 0x5A);
    byteVector out;
    const auto start = clock_type::now();
    // No reply is asked for, so the time measured is spent on writing alone.
    EXPECT_EQ(link->sendCommandRaw(1, huge, false, out), 3);
    // Each of the four attempts alone may take the whole bound (6 s in all).
    EXPECT_LT(msSince(start), 4500 * sanitizerTimeScale);
    EXPECT_FALSE(link->isConnected());
}

TEST(boardConnTransport, idleLinkReconnectsBeforeTheNextCommand)
{
    auto t = quick();
    // The pause of 80 ms below goes past this limit, so the second command must open a new
    // connection first.
    t.idleLimit = 50;
    fakeBoard board({boardStep::reply(8, wire("BR0E")), boardStep::reply(8, wire("BR0E"))});
    auto link = linkTo(board, t);
    EXPECT_EQ(link->getAck(), 5);
    // On a slow machine the first command may already count as idle.
    const int before = board.connections();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(link->getAck(), 5);
    EXPECT_EQ(board.connections(), before + 1);
}

TEST(boardConnTransport, rawCommandOnAnUnusableSocketSendsNothing)
{
    fakeBoard board;
    boardConn link(loopback, quick());
    link.setAddress(loopback, board.port());
    byteVector out = wire("x");
    EXPECT_EQ(link.sendCommandRaw(1, {2}, true, out), 1);
    // Nothing was sent, so the buffer keeps its content, unlike after a command that went out and
    // failed.
    EXPECT_EQ(out, wire("x"));
    // Leaves time for an unwanted connection to reach the board before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(board.connections(), 0);
}

// ---- recording ------------------------------------------------------------------

TEST(boardConnRecording, recordsSentFramesUntilStopped)
{
    // The script is empty, so every command here gets the board's standing acknowledgement.
    fakeBoard board({}, {.ackAfterScript = true});
    auto link = linkTo(board);
    const bytes power = {'B', 'D', 'L', 0, 1, 0, 0, 'E'};
    EXPECT_EQ(link->startRecording(), 5);
    EXPECT_EQ(link->getAck(), 5);
    EXPECT_EQ(link->pjPower(1), 5);
    NUX::long32 count = -1;
    EXPECT_EQ(link->getNumRecordedCmd(count), 5);
    EXPECT_EQ(count, 2);
    // The recording is the sent frames themselves, end to end in the order of sending and with
    // nothing between them.
    EXPECT_EQ(link->getRecordedCmd(), join({ackFrame, power}));

    EXPECT_EQ(link->pauseRecording(), 5);
    // Sent and acknowledged as usual, but missing from the recording compared below.
    EXPECT_EQ(link->getAck(), 5);
    EXPECT_EQ(link->resumeRecording(), 5);
    EXPECT_EQ(link->pjPower(1), 5);
    EXPECT_EQ(link->getRecordedCmd(), join({ackFrame, power, power}));

    // Starting again discards what was recorded, whereas resuming adds to it.
    EXPECT_EQ(link->startRecording(), 5);
    EXPECT_TRUE(link->getRecordedCmd().empty());
    EXPECT_EQ(link->stopRecording(), 5);
    EXPECT_EQ(link->getAck(), 5);
    EXPECT_TRUE(link->getRecordedCmd().empty());
}

TEST(boardConnRecording, countIsPrintedWhateverTheConnection)
{
    boardConn link(loopback, quick());
    NUX::long32 count = -1;
    // Must come before the call, since the printed line is part of what is checked. The link has
    // no connection at all here.
    testing::internal::CaptureStdout();
    EXPECT_EQ(link.getNumRecordedCmd(count), 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "getNumRecordedCmd, numCmd 0\n");
    EXPECT_EQ(count, 0);
}

// ---- keep-alive -------------------------------------------------------------------

TEST(boardConnKeepAlive, acknowledgesAtEachInterval)
{
    fakeBoard board({}, {.ackAfterScript = true});
    auto link = linkTo(board);
    EXPECT_TRUE(link->startKeepAlive());
    // Waits for a number of frames and not for a fixed time, so a slow machine only makes the test
    // longer.
    EXPECT_TRUE(fakeBoard::waitUntil([&] { return board.frameCount() >= 3; }));
    for (const auto& f : board.frames()) {
        EXPECT_EQ(f, ackFrame);
    }
    // Passes that succeed keep using the same connection.
    EXPECT_EQ(board.connections(), 1);
    EXPECT_TRUE(link->isConnected());
}

TEST(boardConnKeepAlive, failedAcknowledgementForcesAReconnect)
{
    // Only the first acknowledgement fails. The board then answers well, so the link can settle on
    // its second connection.
    fakeBoard board({boardStep::reply(8, wire("BR1E"))}, {.ackAfterScript = true});
    auto link = linkTo(board);
    link->startKeepAlive();
    EXPECT_TRUE(fakeBoard::waitUntil([&] { return board.connections() >= 2 && board.frameCount() >= 2; }));
    // A wait of its own, as the board may count the new connection and its frame before the link
    // reports itself connected.
    EXPECT_TRUE(fakeBoard::waitUntil([&] { return link->isConnected(); }));
}

TEST(boardConnKeepAlive, destructionReturnsPromptlyDuringAPass)
{
    // Long reply wait: the pass in flight must be cut short, not waited out.
    auto t = quick();
    // Far beyond the one-second bound below, so a destructor that waited for the reply would fail
    // the test.
    t.replyWait = 20000;
    t.keepAliveInterval = 10;
    fakeBoard board({boardStep::silent(8)});
    auto link = linkTo(board, t);
    link->startKeepAlive();
    // Makes sure that a pass has sent its command and is waiting for the silent board before the
    // link is destroyed.
    ASSERT_TRUE(fakeBoard::waitUntil([&] { return board.frameCount() >= 1; }));
    const auto start = clock_type::now();
    link.reset();
    EXPECT_LT(msSince(start), 1000 * sanitizerTimeScale);

    // Waiting in the pause between passes.
    auto slow = quick();
    // Now the interval is the long wait, so destruction has to wake the thread from its pause as
    // well.
    slow.keepAliveInterval = 20000;
    auto idle = std::make_unique<boardConn>(loopback, slow);
    idle->startKeepAlive();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start2 = clock_type::now();
    idle.reset();
    EXPECT_LT(msSince(start2), 1000 * sanitizerTimeScale);

    // A link whose keep-alive was not started must also go away promptly.
    const auto start3 = clock_type::now();
    { boardConn never(loopback, t); }
    EXPECT_LT(msSince(start3), 1000 * sanitizerTimeScale);
}

// ---- interface --------------------------------------------------------------------

TEST(boardConnInterfaceDefaults, optionalOperationsReportNotSupported)
{
    // Overrides just what the interface demands. These return 5, so each -1 below must come from
    // the interface's own defaults.
    struct minimal : boardConnInterface {
        NUX::long32 sendCommandRaw(std::uint8_t, const std::vector<std::uint8_t>&, bool, std::vector<std::uint8_t>&) override { return 5; }
        void setAddress(const std::string&, NUX::ulong32) override {}
        NUX::long32 connect(int) override { return 5; }
        void disconnect() override {}
        bool isConnected() override { return false; }
        using boardConnInterface::writeFile;
        // Declaring this overload hides the inherited ones of the same name, which the using line
        // before it brings back.
        NUX::long32 writeFile(const std::string&, const std::string&, const std::vector<std::uint8_t>&) override { return 5; }
        NUX::long32 pjPower(NUX::long32) override { return 5; }
        NUX::long32 isPjPowerOn(NUX::long32&) override { return 5; }
        NUX::long32 setPattern(NUX::long32) override { return 5; }
        NUX::long32 startRecording() override { return 5; }
        NUX::long32 stopRecording() override { return 5; }
        NUX::long32 resumeRecording() override { return 5; }
        NUX::long32 pauseRecording() override { return 5; }
        std::vector<std::uint8_t> getRecordedCmd() override { return {}; }
        NUX::long32 getNumRecordedCmd(NUX::long32&) override { return 5; }
    } m;
    // Calls go through the base type, the way code that knows only the interface makes them.
    boardConnInterface& i = m;
    std::vector<std::uint8_t> out;
    EXPECT_EQ(i.writeFile("n", {}), -1);
    EXPECT_EQ(i.sendBatch({}, 0), -1);
    EXPECT_EQ(i.ackBatch(), -1);
    EXPECT_EQ(i.restartServer(), -1);
    EXPECT_EQ(i.fileExists("p"), -1);
    EXPECT_EQ(i.fileExists("f", "n"), -1);
    EXPECT_EQ(i.getUsrFileData("u", out), -1);
    // This one returns a bool, so "not supported" is false here and not -1.
    EXPECT_FALSE(i.startKeepAlive());
}

} // namespace
