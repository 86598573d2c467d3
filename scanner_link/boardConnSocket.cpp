/*
 * Runs a TCP connection whose waits all take place in poll, so that each has a bound and can be
 * cut short from another thread. The public class forwards to an implementation object that owns
 * the asio socket, an eventfd and an atomic flag. Connecting works on a plain descriptor, which is
 * handed to asio once the handshake has succeeded; reads and writes then use asio calls together
 * with waitFor. Aborting sets the flag and signals the eventfd, and neither is cleared again, so
 * an aborted object can no longer connect.
 */
#include "scanner_link/boardConnSocket.h"

// Boost 1.74 uses std::exchange in C++20 mode without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>

namespace NUX::SCAN::HW::BOARD::IO {

namespace asio = boost::asio;

class boardConnSocketImpl {
public:
    boardConnSocketImpl() : abortFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    virtual ~boardConnSocketImpl()
    {
        close();
        if (abortFd >= 0) {
            ::close(abortFd);
        }
    }

    asio::io_context ioService;
    // Declared after ioService, so the context exists before the socket is built on it and
    // outlives it on destruction.
    asio::ip::tcp::socket socket{ioService};
    const boost::system::error_category& category = boost::system::system_category();
    std::string text;

    // Negative when eventfd failed; a sleeping wait then notices an abort only when poll returns
    // for another reason.
    int abortFd = -1;
    std::atomic<bool> abortRequested{false};

    enum class waitResult { ready, timedOut, aborted, failed };

    // Waits for events on fd (and the abort descriptor) for up to timeoutMs.
    waitResult waitFor(int fd, short events, int timeoutMs)
    {
        using clock = std::chrono::steady_clock;
        // A fixed deadline keeps restarts after EINTR from lengthening the wait. A negative
        // timeoutMs counts as 0, which polls without blocking.
        const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            if (abortRequested.load()) {
                return waitResult::aborted;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - clock::now())
                                  .count();
            // The second entry lets abort() wake a poll that is already sleeping; without an
            // eventfd just the first one is passed.
            pollfd fds[2] = {{fd, events, 0}, {abortFd, POLLIN, 0}};
            const int rc = ::poll(fds, abortFd >= 0 ? 2 : 1, int(std::max<long long>(left, 0)));
            if (rc < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return waitResult::failed;
            }
            // An abort wins over readiness when both are reported. The eventfd is not read back,
            // so it stays readable and ends later waits too.
            if (abortRequested.load() || (abortFd >= 0 && fds[1].revents != 0)) {
                return waitResult::aborted;
            }
            // Any bit counts, including POLLERR and POLLHUP, which poll reports unasked; the
            // caller's next socket call then finds the actual error.
            if (rc > 0 && fds[0].revents != 0) {
                return waitResult::ready;
            }
            // left was measured before poll, so after sleeping through a 200 ms wait the loop goes
            // round once more and polls with 0 before giving up.
            if (left <= 0) {
                return waitResult::timedOut;
            }
        }
    }

    int connect(const std::string& address, ulong32 port, int timeoutMs)
    {
        // asio refuses to assign a descriptor to an open socket, so the old connection goes first,
        // even if the new address then proves invalid.
        close();
        if (abortRequested.load()) {
            return 0;
        }
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        // The cast keeps the low 16 bits, turning 65537 into 1; the range check below rejects such
        // a port before peer is used.
        peer.sin_port = htons(static_cast<std::uint16_t>(port));
        if (port > 0xFFFF || ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
            std::cout << "boardConnSocketImpl::connect: not an IPv4 endpoint: " << address << ":"
                      << port << std::endl;
            return 0;
        }
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            std::cout << "boardConnSocketImpl::connect: socket failed: " << std::strerror(errno)
                      << std::endl;
            return 0;
        }
        const int flags = ::fcntl(fd, F_GETFL, 0);
        // Non-blocking mode makes connect return at once with EINPROGRESS, which leaves the
        // waiting to waitFor and its time-out.
        const int modeResult = flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        if (modeResult < 0) {
            std::printf("ioctlsocket failed with error: %ld\n", long(modeResult));
            std::cout << "errno " << errno << std::endl;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0 &&
            errno != EINPROGRESS) {
            std::cout << "WSAGetLastError() " << errno << std::endl;
            std::cout << "boardConnSocketImpl::connect: " << address << ":" << port << ": "
                      << std::strerror(errno) << std::endl;
            ::close(fd);
            return 0;
        }
        const waitResult ready = waitFor(fd, POLLOUT, timeoutMs);
        // Until asio takes over, fd is a bare local and each failure path has to close it. An
        // abort and a failed poll both give 0; a time-out alone gives 1.
        if (ready != waitResult::ready) {
            if (ready == waitResult::timedOut) {
                std::cout << "boardConnSocketImpl::connect: " << address << ":" << port
                          << ": timed out after " << timeoutMs << " ms" << std::endl;
            }
            ::close(fd);
            return ready == waitResult::timedOut ? 1 : 0;
        }
        // Writable also means the attempt ended; only SO_ERROR tells whether
        // it was refused.
        int soError = 0;
        socklen_t len = sizeof(soError);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
            soError = errno;
        }
        if (soError != 0) {
            std::cout << "boardConnSocketImpl::connect: " << address << ":" << port << ": "
                      << std::strerror(soError) << std::endl;
            ::close(fd);
            return 0;
        }
        boost::system::error_code ec;
        // On success asio owns fd and close() releases it; on failure ownership stays here.
        socket.assign(asio::ip::tcp::v4(), fd, ec);
        if (ec) {
            std::cout << "boardConnSocketImpl::connect: " << ec.message() << std::endl;
            ::close(fd);
            return 0;
        }
        // Reads and writes wait in poll, never inside the socket calls.
        socket.non_blocking(true, ec);
        return 2;
    }

    int check()
    {
        // Both calls act on the local descriptor and exchange nothing with the peer, so 0 does not
        // prove that the board still answers.
        boost::system::error_code ec;
        socket.cancel(ec);
        if (ec) {
            return 6;
        }
        socket.available(ec);
        return ec ? 6 : 0;
    }

    int setNoDelay(bool on)
    {
        boost::system::error_code ec;
        socket.set_option(asio::ip::tcp::no_delay(on), ec);
        return ec.value();
    }

    // Waits, then reads at most maxBytes through buffer into out.
    long32 readSome(int timeoutMs, std::uint8_t* buffer, std::size_t maxBytes, byteVector& out,
                    int& errorCode, int eofCode, int exceptionCode)
    {
        // errorCode is written only on failures; data, a time-out or an empty read leave the
        // caller's value in place, so it must be set beforehand. eofCode and exceptionCode let the
        // two public readers report the same events differently.
        try {
            if (!socket.is_open()) {
                errorCode = 2;
                return 0;
            }
            const waitResult ready = waitFor(socket.native_handle(), POLLIN, timeoutMs);
            if (ready == waitResult::timedOut) {
                return -1;
            }
            if (ready != waitResult::ready) {
                errorCode = 2;
                return 0;
            }
            // A zero limit, for instance from an empty readBuffer, still waits for data but
            // consumes none.
            if (maxBytes == 0) {
                return 0;
            }
            boost::system::error_code ec;
            const std::size_t n = socket.receive(asio::buffer(buffer, maxBytes), 0, ec);
            // Readiness can turn out to be void; this gives 0 with errorCode untouched, unlike the
            // -1 of a time-out.
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                return 0;
            }
            // asio reports an orderly close by the peer as eof; a reset is treated the same way.
            if (ec == asio::error::eof || ec == asio::error::connection_reset) {
                errorCode = eofCode;
                return 0;
            }
            if (ec) {
                errorCode = 2;
                return 0;
            }
            out.insert(out.end(), buffer, buffer + n);
            return static_cast<long32>(n);
        } catch (...) {
            errorCode = exceptionCode;
            return -2;
        }
    }

    void write(const byteVector& bytes, int& errorCode, int timeoutMs)
    {
        // Failure is assumed up front, so every early return leaves 4. An empty vector on an open
        // socket succeeds without sending.
        errorCode = 4;
        if (!socket.is_open()) {
            return;
        }
        using clock = std::chrono::steady_clock;
        // One deadline covers the whole vector, not each send, and it is consulted only when the
        // socket would block.
        const auto deadline = clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            boost::system::error_code ec;
            const std::size_t n = socket.send(
                asio::buffer(bytes.data() + offset, bytes.size() - offset), MSG_NOSIGNAL, ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - clock::now())
                                      .count();
                if (left <= 0 ||
                    waitFor(socket.native_handle(), POLLOUT, int(left)) != waitResult::ready) {
                    return;
                }
                continue;
            }
            if (ec) {
                return;
            }
            // send may accept only a part: with 600 of 1,000 bytes taken, the next round offers
            // the remaining 400.
            offset += n;
        }
        errorCode = 0;
    }

    void close()
    {
        // A repeated call ends here, so connect and the destructor need not check the state first.
        if (!socket.is_open()) {
            return;
        }
        boost::system::error_code ec;
        // shutdown can fail when the peer is already gone; its error is ignored so that the
        // descriptor is closed regardless.
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        if (socket.non_blocking()) {
            socket.non_blocking(false, ec);
        }
        socket.close(ec);
    }
};

boardConnSocket::boardConnSocket() : impl(std::make_unique<boardConnSocketImpl>()) {}

boardConnSocket::~boardConnSocket() = default;

int boardConnSocket::connect(const std::string& address, ulong32 port, int timeoutMs)
{
    // Only 2 becomes 0; a time-out and a refusal both become 1 and can't be told apart here.
    return connectDetailed(address, port, timeoutMs) == 2 ? 0 : 1;
}

int boardConnSocket::connectDetailed(const std::string& address, ulong32 port, int timeoutMs)
{
    restart();
    return impl->connect(address, port, timeoutMs);
}

void boardConnSocket::restart()
{
    // Clears the context's stopped state only; the socket and the abort flag keep theirs.
    impl->ioService.restart();
}

int boardConnSocket::check()
{
    return impl->check();
}

void boardConnSocket::setNoDelay()
{
    boost::system::error_code ec;
    impl->socket.available(ec);
    impl->setNoDelay(true);
}

int boardConnSocket::setNoDelay(bool on)
{
    return impl->setNoDelay(on);
}

long32 boardConnSocket::read(int timeoutMs, byteVector& out, int& errorCode)
{
    std::uint8_t buffer[2048];
    return impl->readSome(timeoutMs, buffer, sizeof(buffer), out, errorCode, 2, 2);
}

long32 boardConnSocket::readReply(int timeoutMs, byteVector& readBuffer, std::size_t maxBytes,
                                  byteVector& out, int& errorCode)
{
    // The vector's size, not its capacity, sets the limit, so it must be sized beforehand: 4,096
    // bytes with maxBytes 13 reads at most 13.
    return impl->readSome(timeoutMs, readBuffer.data(), std::min(readBuffer.size(), maxBytes), out,
                          errorCode, 3, 5);
}

void boardConnSocket::write(const byteVector& bytes, int& errorCode, int timeoutMs)
{
    impl->write(bytes, errorCode, timeoutMs);
}

void boardConnSocket::close()
{
    impl->close();
}

bool boardConnSocket::isOpen() const
{
    return impl->socket.is_open();
}

void boardConnSocket::abort()
{
    // The flag is stored before the wake-up, so a wait that begins after this point ends even
    // without the eventfd.
    impl->abortRequested.store(true);
    if (impl->abortFd >= 0) {
        // An eventfd takes writes of 8 bytes and adds the value to its counter, hence the 64-bit
        // type.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(impl->abortFd, &one, sizeof(one));
    }
}

bool boardConnSocket::aborted() const
{
    return impl->abortRequested.load();
}

} // namespace NUX::SCAN::HW::BOARD::IO
