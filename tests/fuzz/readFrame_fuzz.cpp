// Feeds arbitrary bytes as the board's reply to a command over a real
// loopback connection, cut into pieces, so the link's reply assembly
// (readFrame) is driven as a board would drive it. The first input byte is
// the piece size (0: one piece), the rest is what the board sends.
//
// Checked: the result is one of the link's results; data come only from a
// reply that parsed; a reply that is exactly one well-formed frame gives
// what the parser gives, and the link then carries the next command's reply
// untouched; any other reply closes the link or leaves it in step.
#include "scanner_link/boardConn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

using namespace NUX::SCAN::HW::BOARD::IO;

// The scripted board: one connection at a time; greets, answers the first
// command with the current reply in pieces and a second with the probe.
class loopbackBoard {
public:
    explicit loopbackBoard(std::size_t commandLength) : commandLength(commandLength)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            ::listen(listener, 4) != 0)
            __builtin_trap();
        socklen_t len = sizeof(a);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        boundPort = ntohs(a.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    NUX::ulong32 port() const { return boundPort; }
    void setReply(const byteVector& reply, std::size_t pieceSize)
    {
        std::lock_guard<std::mutex> lock(m);
        current = reply;
        piece = pieceSize;
    }
    static byteVector probe() { return {'B', 'Z', '0', 5, 0, 0, 0, 'p', 'r', 'o', 'b', 'e', 'E'}; }

private:
    static void sendAll(int fd, const std::uint8_t* p, std::size_t n)
    {
        while (n > 0) {
            const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            p += sent;
            n -= std::size_t(sent);
        }
    }
    // Reads one command frame; false on end of connection or a stall.
    bool readCommand(int fd)
    {
        std::size_t have = 0;
        std::uint8_t buffer[256];
        while (have < commandLength) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, commandLength - have), 0);
            if (n <= 0)
                return false;
            have += std::size_t(n);
        }
        return true;
    }
    void serve()
    {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            static const char greeting[] = "control board ready\r\n";
            sendAll(fd, reinterpret_cast<const std::uint8_t*>(greeting), sizeof greeting - 1);
            if (readCommand(fd)) {
                byteVector reply;
                std::size_t size = 0;
                {
                    std::lock_guard<std::mutex> lock(m);
                    reply = current;
                    size = piece;
                }
                if (size == 0 || reply.size() / size > 64)
                    size = reply.size();
                for (std::size_t at = 0; at < reply.size(); at += size) {
                    if (at > 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    sendAll(fd, reply.data() + at, std::min(size, reply.size() - at));
                }
                if (readCommand(fd)) {
                    const byteVector p = probe();
                    sendAll(fd, p.data(), p.size());
                    std::uint8_t rest[256];
                    pollfd w{fd, POLLIN, 0};
                    while (::poll(&w, 1, 5000) > 0 && ::recv(fd, rest, sizeof rest, 0) > 0) {
                    }
                }
            }
            ::close(fd);
        }
    }

    const std::size_t commandLength;
    int listener = -1;
    NUX::ulong32 boundPort = 0;
    std::mutex m;
    byteVector current;
    std::size_t piece = 0;
};

boardConnTimeouts quick()
{
    boardConnTimeouts t;
    t.replyWait = 150;
    t.replyComplete = 150;
    t.reconnectGuard = 0;
    t.reconnectPoll = 1;
    t.retryConnect = 500;
    t.keepAliveInterval = 1000000;
    t.idleLimit = 1000000;
    t.writeTimeout = 1000;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // Never destroyed: the board's thread serves until the process ends.
    static const byteVector command = buildRawFrame(1, {}, 1);
    static loopbackBoard& board = *new loopbackBoard(command.size());
    static boardConn& link = *new boardConn("127.0.0.1", quick());
    static bool addressed = false;
    if (!addressed) {
        link.setAddress("127.0.0.1", board.port());
        addressed = true;
    }

    const byteVector reply(data + 1, data + size);
    board.setReply(reply, data[0]);
    if (link.connect(2000) != 5)
        __builtin_trap(); // the board is always there

    byteVector out = {'s', 't', 'a', 'l', 'e'};
    const NUX::long32 result = link.sendCommandRaw(1, {}, true, out);
    if (result != 1 && result != 2 && result != 4 && result != 5)
        __builtin_trap();
    if (out.size() > reply.size() || (result != 5 && !out.empty()))
        __builtin_trap(); // data only from this reply, and only from one that parsed

    // A reply that is exactly one frame: the parser's verdict and data, and
    // the link stays in step for the next command.
    std::size_t frame = 0;
    if (!reply.empty() && scanReply(reply.data(), reply.size(), receiveBufferSize, frame) == replyScan::complete &&
        frame == reply.size()) {
        boardConnProtocol protocol;
        const bool ok = protocol.parse(reply) && protocol.reply().replyOk;
        if (result != (ok ? 5 : 4) || (ok && out != protocol.reply().zData))
            __builtin_trap();
        if (!link.isConnected())
            __builtin_trap(); // a whole reply leaves nothing to fall out of step over
        byteVector next;
        if (link.sendCommandRaw(1, {}, true, next) != 5 || next != byteVector{'p', 'r', 'o', 'b', 'e'})
            __builtin_trap(); // the next command got bytes of this reply
    }
    link.disconnect();
    return 0;
}
