// A TCP link to a scanner's control board: connects (with the board's
// greeting line), sends one command frame at a time under the command mutex,
// reads and parses the reply, records sent frames for later batches and can
// watch the connection with a keep-alive thread.
//
// Nothing connects at construction: connect(), a command's write retries or
// the keep-alive pass make the connection. A disconnect is followed by at
// least timeouts.reconnectGuard ms without a new attempt. Commands may be
// called from any thread; the destructor returns promptly even while the
// keep-alive thread is inside a command.
#pragma once

#include "scanner_link/boardConnInterface.h"
#include "scanner_link/boardConnProtocol.h"
#include "scanner_link/boardConnSocket.h"
#include "scanner_link/boardConnTimeouts.h"
#include "scanner_link/boardFrames.h"
#include "scanner_link/boardLinkSystem.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace NUX::SCAN::HW::BOARD::IO {

class boardConn : public boardConnInterface {
public:
    explicit boardConn(const std::string& address, const boardConnTimeouts& timeouts = {});
    ~boardConn() override;
    boardConn(const boardConn&) = delete;
    boardConn& operator=(const boardConn&) = delete;

    long32 sendCommandRaw(std::uint8_t command, const byteVector& payload, bool wantData,
                          byteVector& out) override;
    // Stores the endpoint; the connection is not touched.
    void setAddress(const std::string& address, ulong32 port) override;
    long32 connect(int timeoutMs) override;
    void disconnect() override;
    bool isConnected() override;
    long32 writeFile(const std::string& name, const byteVector& data) override;
    // Compressed file frame (type 3) for folder + "/" + name (name alone when
    // folder is empty).
    long32 writeFile(const std::string& folder, const std::string& name,
                     const byteVector& data) override;
    long32 pjPower(long32 value) override;
    // On 5 value becomes the first byte of the reply data (unchanged when
    // the reply carried none).
    long32 isPjPowerOn(long32& value) override;
    long32 setPattern(long32 unused) override;
    long32 startRecording() override;
    long32 stopRecording() override;
    long32 resumeRecording() override;
    long32 pauseRecording() override;
    byteVector getRecordedCmd() override;
    long32 getNumRecordedCmd(long32& count) override;
    long32 sendBatch(const byteVector& frames, long32 count) override;
    // Up to ten batch acknowledgements until one gives 5; 5 or 0.
    long32 ackBatch() override;
    long32 restartServer() override;
    long32 fileExists(const std::string& path) override;
    long32 fileExists(const std::string& folder, const std::string& name) override;
    // Requests a user file; out receives the reply's data.
    long32 getUsrFileData(const std::string& fileName, byteVector& out) override;
    bool startKeepAlive() override;

    // Connects (under the command mutex) and reads the greeting line: 5
    // connected (also when already connected), 1 no greeting in time or
    // read error, 0 connecting failed. The integer and name are not used.
    virtual long32 init(const std::string& address, ulong32 port, int unused,
                        const std::string& name, int timeoutMs);
    virtual void disconnect(const std::string& reason);
    // init without taking the mutex, for callers that hold it.
    virtual long32 initUnlocked(const std::string& address, ulong32 port, int unused,
                                const std::string& name, int timeoutMs);
    virtual long32 reconnect(int timeoutMs);

    // Connects the socket only (no guard, no greeting, `connected` unchanged;
    // under the command mutex so it cannot cut into a running command):
    // 5 with flag 0 when connected, else 0 with flag 1.
    long32 connectOnly(const std::string& address, ulong32 port, int timeoutMs, long32& flag);

    long32 getAck();
    long32 sendBatchCommand(const byteVector& frames, long32 count);
    long32 setPatternWithParams(long32 unused, long32 v1, long32 v2, long32 v3, long32 v4,
                                long32 v5);

    // Endpoint of the board's update server used by restartServer.
    void setUpdateAddress(const std::string& address, ulong32 port);

    const boardConnTimeouts& getTimeouts() const { return timeouts; }

protected:
    // Writes commandFrame (reconnecting first after idleness, retrying a
    // failed write on fresh connections) and, when wanted, reads the reply
    // into reply. The name selects the TCP option handling of
    // "sendMotorCommand" only. Callers hold the command mutex.
    long32 sendCommand(bool wantReply, byteVector& reply, const std::string& name);
    // Reads and parses one reply; reply receives its data ('Z' payload).
    long32 receiveReply(byteVector& reply);
    // The same for the answer of a user-file request.
    long32 receiveFileReply(byteVector& reply);

    NUX::SYSTEM::mutex& mutex() { return commandMutex; }
    void setCommandFrame(byteVector frame) { commandFrame = std::move(frame); }

private:
    friend long32 buildRequestFrame(boardConn& connection, const std::string& kind,
                                    const fileRequest& request);

    void keepAliveLoop();
    // Close, restart the reconnect guard, not connected. Mutex held.
    void closeLink();
    // Reads until one whole reply is in receiveBuffer, within the reply
    // waits, and parses it. Any fault that may leave bytes of this reply
    // unread closes the link, so they never become the next command's reply.
    long32 readFrame(byteVector& reply, const char* method);
    std::string endpointAddress();
    ulong32 endpointPort();

    std::unique_ptr<NUX::SYSTEM::thread> keepAliveThread;
    NUX::SYSTEM::mutex commandMutex;
    std::string address;
    ulong32 port = 1347;
    std::string boardName = "BOARD";
    boardConnSocket socket;
    detail::linkEvent stopEvent;
    std::atomic<bool> connected{false};
    NUX::SYSTEM::timer connectTimer;
    NUX::SYSTEM::timer commandTimer;
    long32 lastInitFailed = 0;
    boardConnProtocol protocol;
    byteVector commandFrame;
    byteVector receiveBuffer;
    byteVector readBuffer;
    std::atomic<bool> keepAliveRunning{false};
    const boardConnTimeouts timeouts;
    long32 writeRetries = 3;
    bool recording = false;
    long32 recordedCount = 0;
    byteVector recordedFrames;

    // Guards the endpoints and the recording, which callers touch without
    // the command mutex while a command or the keep-alive pass runs.
    std::mutex stateMutex;
    std::string updateAddress = "192.168.10.1";
    ulong32 updatePort = 1347;
    // Wakes the keep-alive pause when the connection is destroyed.
    detail::linkEvent wakeEvent;
};

// The variant that restarts the board's server.
class boardUpdConn : public boardConn {
public:
    using boardConn::boardConn;
    long32 restartBoardServer();
};

// Builds the frame of a request kind into the connection's commandFrame:
// "imgsave", "filesave", "mkdir", "direxists", "fileexists" (the whole text
// must match; any other kind leaves the frame as it was). Always 5.
long32 buildRequestFrame(boardConn& connection, const std::string& kind, const fileRequest& request);

// Size of the receive buffer; a reply that announces more is rejected.
constexpr std::size_t receiveBufferSize = 5242880;

} // namespace NUX::SCAN::HW::BOARD::IO
