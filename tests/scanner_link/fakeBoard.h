// A scripted control board on 127.0.0.1 (ephemeral port) for the link's
// tests. It serves one connection at a time in its own thread: on accept it
// sends a greeting, then for each script step reads the step's number of
// bytes, records them and replies (whole or in chunks), closes, or stays
// silent. After the script it can acknowledge every 8-byte frame with
// "BR0E". Every loop is bounded by a lifetime and polls in 5 ms slices.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boardTest {

using bytes = std::vector<std::uint8_t>;

inline bytes wire(const std::string& s)
{
    return bytes(s.begin(), s.end());
}

inline bytes le32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

inline bytes join(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// 'B' 'Z' status, length, payload, 'E'.
inline bytes zReply(const bytes& payload, char status = '0')
{
    return join({wire(std::string("BZ") + status), le32(std::int32_t(payload.size())), payload,
                 wire("E")});
}

struct boardStep {
    enum class act { reply, close, silent };
    std::size_t expect = 0;      // bytes of the command read before acting
    act action = act::reply;
    std::vector<bytes> chunks;   // the reply, sent piece by piece
    int chunkPauseMs = 0;        // pause between pieces

    static boardStep reply(std::size_t expect, bytes answer)
    {
        return {expect, act::reply, {std::move(answer)}, 0};
    }
    static boardStep chunked(std::size_t expect, std::vector<bytes> pieces, int pauseMs)
    {
        return {expect, act::reply, std::move(pieces), pauseMs};
    }
    static boardStep close(std::size_t expect) { return {expect, act::close, {}, 0}; }
    static boardStep silent(std::size_t expect) { return {expect, act::silent, {}, 0}; }
};

struct boardOptions {
    bool greeting = true;
    bool ackAfterScript = false; // answer 8-byte frames with "BR0E" once the script is done
    int lifetimeMs = 8000;
    bool neverRead = false;      // accept and greet, then never read a byte
};

class fakeBoard {
public:
    explicit fakeBoard(std::vector<boardStep> script = {}, boardOptions options = {})
        : script(std::move(script)), options(options)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listener, 4);
        socklen_t len = sizeof(a);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        boundPort = ntohs(a.sin_port);
        worker = std::thread([this] { serve(); });
    }
    ~fakeBoard()
    {
        stop.store(true);
        worker.join();
        if (listener >= 0) {
            ::close(listener);
        }
    }
    fakeBoard(const fakeBoard&) = delete;
    fakeBoard& operator=(const fakeBoard&) = delete;

    std::uint32_t port() const { return boundPort; }
    int connections() const { return accepted.load(); }
    // Frames read, one entry per step (and per acknowledged frame).
    std::vector<bytes> frames()
    {
        std::lock_guard<std::mutex> lock(m);
        return received;
    }
    std::size_t frameCount()
    {
        std::lock_guard<std::mutex> lock(m);
        return received.size();
    }
    // Refuses later connections (closes the listener at its next pass).
    void stopAccepting() { refuse.store(true); }

    // Waits (bounded) until pred() holds; true when it did.
    template <typename P>
    static bool waitUntil(P pred, int timeoutMs = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }

private:
    void sendAll(int fd, const bytes& data)
    {
        std::size_t off = 0;
        for (int spins = 0; off < data.size() && spins < 10000; ++spins) {
            const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            off += std::size_t(n);
        }
    }

    void serve()
    {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(options.lifetimeMs);
        int conn = -1;
        bytes pending;
        std::size_t step = 0;
        while (!stop.load() && std::chrono::steady_clock::now() < end) {
            if (refuse.load() && listener >= 0) {
                ::close(listener);
                listener = -1;
            }
            pollfd fds[2] = {{listener, POLLIN, 0}, {conn, POLLIN, 0}};
            if (::poll(fds, 2, 5) <= 0) {
                continue;
            }
            if (listener >= 0 && (fds[0].revents & POLLIN)) {
                const int fresh = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fresh >= 0) {
                    if (conn >= 0) {
                        ::close(conn);
                    }
                    conn = fresh;
                    pending.clear();
                    ++accepted;
                    if (options.greeting) {
                        sendAll(conn, wire("control board ready\r\n"));
                    }
                }
            }
            if (conn >= 0 && !options.neverRead && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::uint8_t buffer[65536];
                const ssize_t n = ::recv(conn, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    ::close(conn);
                    conn = -1;
                    continue;
                }
                pending.insert(pending.end(), buffer, buffer + n);
            }
            while (conn >= 0) {
                if (step < script.size()) {
                    const boardStep& s = script[step];
                    if (pending.size() < s.expect) {
                        break;
                    }
                    record(pending, s.expect);
                    ++step;
                    if (s.action == boardStep::act::close) {
                        ::close(conn);
                        conn = -1;
                        break;
                    }
                    for (std::size_t i = 0; i < s.chunks.size() && !stop.load(); ++i) {
                        if (i > 0 && s.chunkPauseMs > 0) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(s.chunkPauseMs));
                        }
                        sendAll(conn, s.chunks[i]);
                    }
                } else if (options.ackAfterScript && pending.size() >= 8) {
                    record(pending, 8);
                    sendAll(conn, wire("BR0E"));
                } else {
                    break;
                }
            }
        }
        if (conn >= 0) {
            ::close(conn);
        }
    }

    void record(bytes& pending, std::size_t count)
    {
        std::lock_guard<std::mutex> lock(m);
        received.emplace_back(pending.begin(), pending.begin() + long(count));
        pending.erase(pending.begin(), pending.begin() + long(count));
    }

    std::vector<boardStep> script;
    boardOptions options;
    int listener = -1;
    std::uint32_t boundPort = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> refuse{false};
    std::atomic<int> accepted{0};
    std::mutex m;
    std::vector<bytes> received;
    std::thread worker;
};

// A port on 127.0.0.1 with nothing listening.
inline std::uint32_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace boardTest
