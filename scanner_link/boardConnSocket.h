// The TCP socket of the scanner link: connecting with a time-out, bounded
// reads and writes, TCP_NODELAY and closing. boost.asio holds the socket;
// its types stay in the implementation.
//
// Every wait is bounded by its time-out and ends at once after abort(),
// which a connection uses when it is destroyed. Writes never raise SIGPIPE.
#pragma once

#include "scanner_link/boardFrames.h"

#include <memory>
#include <string>

namespace NUX::SCAN::HW::BOARD::IO {

class boardConnSocketImpl;

class boardConnSocket {
public:
    boardConnSocket();
    virtual ~boardConnSocket();
    boardConnSocket(const boardConnSocket&) = delete;
    boardConnSocket& operator=(const boardConnSocket&) = delete;

    // Connects to an IPv4 address within timeoutMs; closes an open socket
    // first. 0 when connected, 1 when refused, timed out or not possible.
    int connect(const std::string& address, ulong32 port, int timeoutMs);
    // The same with the detailed result: 2 connected, 1 timed out,
    // 0 refused or failed. Reasons go to the console.
    int connectDetailed(const std::string& address, ulong32 port, int timeoutMs);
    // Makes the I/O service ready to run again.
    void restart();
    // 0 when open and usable, 6 when not.
    int check();
    // Asks the number of readable bytes (not used) and sets TCP_NODELAY.
    void setNoDelay();
    // Sets TCP_NODELAY on or off; the option call's error code (0 on success).
    int setNoDelay(bool on);
    // Waits up to timeoutMs for bytes and appends at most 2,048 to out.
    // Returns the count read, -1 when nothing came in time (errorCode left
    // alone), -2 after an exception; errorCode becomes 2 on a failed read.
    long32 read(int timeoutMs, byteVector& out, int& errorCode);
    // The same with the reply wait, reading at most min(readBuffer.size(),
    // maxBytes) bytes through readBuffer. errorCode: 2 failed read, 3 the
    // board closed the connection, 5 exception (result -2).
    long32 readReply(int timeoutMs, byteVector& readBuffer, std::size_t maxBytes, byteVector& out,
                     int& errorCode);
    // Writes all bytes within timeoutMs; errorCode 4 on failure, else 0.
    void write(const byteVector& bytes, int& errorCode, int timeoutMs);
    // Shuts down both directions and closes the socket.
    void close();
    bool isOpen() const;
    // Ends every current and later wait at once; used on destruction.
    void abort();
    bool aborted() const;

private:
    std::unique_ptr<boardConnSocketImpl> impl;
};

} // namespace NUX::SCAN::HW::BOARD::IO
