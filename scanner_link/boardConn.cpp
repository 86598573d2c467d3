/*
 * Runs commands over one socket link to a scanner board, one at a time. A public command takes
 * commandMutex, builds its bytes into the shared commandFrame and calls sendCommand, which writes
 * them, relinking when needed, and has readFrame collect and parse the reply. stateMutex
 * separately guards the addresses and the recording, so those calls do not wait for a running
 * command. Once started, a background thread sends getAck at intervals and renews a lost link.
 * Command results are numbers: 5 is success, 3 a failed write, 4 an incomplete or bad reply.
 */
#include "scanner_link/boardConn.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

namespace NUX::SCAN::HW::BOARD::IO {

namespace {

using detail::linkLock;

long32 readLong(const std::uint8_t* p)
{
    // Lowest byte first: 0A 00 00 00 gives 10 and FF FF FF FF gives -1. The shifts are done
    // unsigned so that a high top byte does not shift into a sign bit.
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<long32>(u);
}

// The full length announced at offset 3, when it fits the receive buffer.
bool announcedLength(const std::uint8_t* bytes, std::size_t limit, std::size_t& full)
{
    // Needs 7 bytes at `bytes`. The announced number leaves out 8 bytes of the frame, so an
    // announced 10 means 18 in full. The sum is made in long long because a number near the long32
    // maximum would overflow before the limit check.
    const long long length = static_cast<long long>(readLong(bytes + 3)) + 8;
    // A sum below 8 means a negative announced number. `full` keeps its old value on false.
    if (length < 8 || static_cast<unsigned long long>(length) > limit) {
        return false;
    }
    full = static_cast<std::size_t>(length);
    return true;
}

} // namespace

boardConn::boardConn(const std::string& address, const boardConnTimeouts& timeouts)
    : address(address), timeouts(timeouts)
{
    connectTimer.start();
    commandTimer.start();
    commandMutex.create();
    receiveBuffer.resize(receiveBufferSize);
    // The loop thread is made here but set going by startKeepAlive, so a connection that never
    // calls it has no background traffic.
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> body(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&boardConn::keepAliveLoop>));
    keepAliveThread = std::make_unique<NUX::SYSTEM::thread>(body, true);
}

boardConn::~boardConn()
{
    // Only a started loop sets stopEvent; without this test the endless wait below would hang for
    // a connection whose keep-alive never ran.
    if (keepAliveThread && keepAliveRunning.load()) {
        // Reset before the flag falls: once keepAliveRunning is false the loop may set stopEvent
        // at any moment, and a later reset would lose that signal.
        stopEvent.reset();
        keepAliveRunning.store(false);
        // The pass in progress may sit in a reply wait or a reconnect: end
        // those waits so the thread reaches stopEvent at once.
        wakeEvent.set();
        socket.abort();
        stopEvent.wait(-1);
    }
    // The thread goes before commandMutex is destroyed, because its getAck, disconnect and connect
    // calls lock that mutex.
    keepAliveThread.reset();
    commandMutex.destroy();
}

// ---- transport ----------------------------------------------------------

void boardConn::closeLink()
{
    socket.close();
    // Restarting this timer makes the next initUnlocked hold back until reconnectGuard has passed
    // since the close.
    connectTimer.start();
    connected.store(false);
}

long32 boardConn::init(const std::string& address, ulong32 port, int unused,
                       const std::string& name, int timeoutMs)
{
    linkLock lock(commandMutex);
    return initUnlocked(address, port, unused, name, timeoutMs);
}

// The caller holds commandMutex. Returns 5 when linked, 0 when the socket does not connect, the
// wait is aborted or the greeting read fails with -2, and 1 when no greeting comes. `timeoutMs`
// applies to the connect and again to the greeting, with the guard pause on top.
long32 boardConn::initUnlocked(const std::string& address, ulong32 port, int /*unused*/,
                               const std::string& /*name*/, int timeoutMs)
{
    // An open link is kept without comparing address or port, so a changed endpoint takes effect
    // only after the link was closed.
    if (connected.load() && socket.isOpen()) {
        return 5;
    }
    // With a guard of 1000 ms and a close 300 ms ago, this sleeps about 700 ms in reconnectPoll
    // steps. The short steps let the destructor's abort end the wait early.
    while (connectTimer.elapsed() < timeouts.reconnectGuard) {
        if (socket.aborted()) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timeouts.reconnectPoll));
    }
    connected.store(false);
    if (socket.connect(address, port, timeoutMs) != 0) {
        // Records a failed socket connect only; a missing greeting leaves it at 0.
        lastInitFailed = 1;
        closeLink();
        return 0;
    }
    lastInitFailed = 0;
    socket.setNoDelay();
    byteVector greeting;
    int errorCode = 0;
    const long32 n = socket.read(timeoutMs, greeting, errorCode);
    if (n == -2) {
        std::cout << "boardConn::init: reading the greeting failed" << std::endl;
        closeLink();
        return 0;
    }
    if (n == -1 || errorCode != 0) {
        std::cout << "boardConn::init: no greeting from " << address << ":" << port << std::endl;
        closeLink();
        return 1;
    }
    // Any first line is accepted; its wording is the board's.
    connected.store(true);
    return 5;
}

long32 boardConn::connect(int timeoutMs)
{
    return init(endpointAddress(), endpointPort(), 0, boardName, timeoutMs);
}

// For callers that already hold commandMutex, such as sendCommand; connect is the variant that
// takes the lock itself.
long32 boardConn::reconnect(int timeoutMs)
{
    return initUnlocked(endpointAddress(), endpointPort(), 0, boardName, timeoutMs);
}

void boardConn::disconnect(const std::string& /*reason*/)
{
    linkLock lock(commandMutex);
    closeLink();
}

void boardConn::disconnect()
{
    disconnect(boardName);
}

bool boardConn::isConnected()
{
    return connected.load();
}

// Opens the socket without the guard pause or the greeting, and leaves `connected` as it was.
// `flag` is 0 on success and 1 on failure.
long32 boardConn::connectOnly(const std::string& address, ulong32 port, int timeoutMs,
                              long32& flag)
{
    linkLock lock(commandMutex);
    if (socket.connect(address, port, timeoutMs) == 0) {
        flag = 0;
        return 5;
    }
    flag = 1;
    return 0;
}

// The caller holds commandMutex and has filled commandFrame. Without `wantReply`, 5 means only
// that the frame was written; otherwise the result is that of receiveReply.
long32 boardConn::sendCommand(bool wantReply, byteVector& reply, const std::string& name)
{
    // After a long idle time the link is renewed before writing. The result is not checked here,
    // since a link that failed to come up shows as a write error and enters the retries below.
    if (commandTimer.elapsed() > timeouts.idleLimit) {
        closeLink();
        reconnect(timeouts.retryConnect);
    }
    const bool motor = name == "sendMotorCommand";
    if (motor) {
        socket.setNoDelay(true);
    }
    // One bound for the write and all its retries: a board that does not
    // read must not hold the caller for several write time-outs.
    NUX::SYSTEM::timer writeClock;
    writeClock.start();
    // With a writeTimeout of 3000 ms and 1200 ms gone, the next step gets 1800 ms; once the time
    // is used up the result is 0, not negative.
    auto writeLeft = [&] { return int(std::max<long long>(timeouts.writeTimeout - writeClock.elapsed(), 0)); };
    int errorCode = 0;
    socket.write(commandFrame, errorCode, writeLeft());
    for (long32 attempt = 0; errorCode != 0 && attempt < writeRetries; ++attempt) {
        if (socket.aborted() || writeLeft() <= 0) {
            break;
        }
        closeLink();
        reconnect(std::min<int>(timeouts.retryConnect, writeLeft()));
        // Checked again because reconnect can outlast the time it was given: the guard pause is
        // not counted in it, and connect and greeting each get the full amount.
        if (writeLeft() <= 0) {
            break;
        }
        socket.write(commandFrame, errorCode, writeLeft());
    }
    if (motor) {
        socket.setNoDelay(false);
    }
    if (errorCode != 0) {
        std::cout << "boardConn::sendCommand: " << name << ": write failed" << std::endl;
        closeLink();
        return 3;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Only frames that were written get here, whatever the reply turns out to be. A frame
        // built from several parts counts as one.
        if (recording) {
            recordedFrames.insert(recordedFrames.end(), commandFrame.begin(), commandFrame.end());
            ++recordedCount;
        }
    }
    // Restarted only after a successful write, so idleLimit measures the time since the last frame
    // that went out.
    commandTimer.start();
    if (!wantReply) {
        return 5;
    }
    socket.setNoDelay();
    return receiveReply(reply);
}

// Collects one reply in receiveBuffer piece by piece until scanReply calls it complete or
// malformed, or time runs out. `reply` is filled only on 5 and is empty otherwise. Results: 1 for
// a read error or silence, 2 when the board closed the connection, 4 for a reply that is broken,
// incomplete or refused. The caller holds commandMutex, as both buffers and the parser are shared.
long32 boardConn::readFrame(byteVector& reply, const char* method)
{
    reply.clear();
    if (readBuffer.size() < receiveBuffer.size()) {
        readBuffer.resize(receiveBuffer.size());
    }
    // The first bytes may take the reply wait; once a reply has begun, the
    // rest of it may take the completion wait.
    NUX::SYSTEM::timer clock;
    clock.start();
    long32 limit = timeouts.replyWait;
    std::size_t have = 0;
    std::size_t frameLength = 0;
    int errorCode = 0;
    replyScan scan = replyScan::incomplete;
    while (scan == replyScan::incomplete && clock.elapsed() < limit) {
        // Never read past a reply whose length is known: what follows it is
        // not this command's.
        std::size_t room = receiveBuffer.size() - have;
        // The length is known once 7 bytes are in. With 7 bytes held and 18 announced in full, the
        // next read may take 11. Until then, or when the announced length does not fit, the rest
        // of the buffer is offered.
        if (have >= 7 && receiveBuffer[0] == 'B' && receiveBuffer[1] == 'Z') {
            std::size_t full = 0;
            if (announcedLength(receiveBuffer.data(), receiveBuffer.size(), full) && full > have) {
                room = full - have;
            }
        }
        byteVector fresh;
        const int left = int(std::max<long long>(limit - clock.elapsed(), 0));
        const long32 n = socket.readReply(left, readBuffer, room, fresh, errorCode);
        // A read that failed without giving a code gets one here, so that the loop ends and the
        // error branch below closes the link.
        if (n == -2 && errorCode == 0) {
            errorCode = 5;
        }
        if (errorCode != 0) {
            break;
        }
        if (fresh.empty()) {
            continue;
        }
        // The clock restarts at the first piece only, so replyComplete bounds the whole remainder
        // and a slow trickle of bytes cannot extend it.
        if (have == 0) {
            clock.start();
            limit = timeouts.replyComplete;
        }
        std::memcpy(receiveBuffer.data() + have, fresh.data(), fresh.size());
        have += fresh.size();
        scan = scanReply(receiveBuffer.data(), have, receiveBuffer.size(), frameLength);
        // A full buffer without an end leaves no room for another read, so the reply can never
        // complete.
        if (scan == replyScan::incomplete && have == receiveBuffer.size()) {
            scan = replyScan::malformed;
        }
    }
    if (errorCode == 3) {
        std::cout << "boardConn::" << method << ": the board closed the connection" << std::endl;
        closeLink();
        return 2;
    }
    if (errorCode != 0) {
        std::cout << "boardConn::" << method << ": read failed" << std::endl;
        closeLink();
        return 1;
    }
    if (have == 0) {
        // A reply that may still come would be taken for the next command's.
        std::cout << "boardConn::" << method << ": no reply within " << timeouts.replyWait << " ms"
                  << std::endl;
        closeLink();
        return 1;
    }
    if (scan != replyScan::complete) {
        // Whatever else the board sends for this command would be read as
        // the next command's reply: start the next one on a fresh link.
        std::cout << "boardConn::" << method
                  << (scan == replyScan::malformed ? ": malformed reply" : ": incomplete reply")
                  << std::endl;
        closeLink();
        return 4;
    }
    // Closing 'E's may repeat; anything else behind the reply puts the link
    // out of step.
    const bool stray = std::any_of(receiveBuffer.begin() + long(frameLength),
                                   receiveBuffer.begin() + long(have),
                                   [](std::uint8_t c) { return c != 'E'; });
    const byteVector bytes(receiveBuffer.begin(), receiveBuffer.begin() + long(frameLength));
    const bool ok = protocol.parse(bytes) && protocol.reply().replyOk;
    // Stray bytes cost the link but not the reply: a well-formed answer in front of them is still
    // returned with 5.
    if (stray) {
        std::cout << "boardConn::" << method << ": bytes behind the reply" << std::endl;
        closeLink();
    }
    // The refused reply was read to its end, so the link stays open unless stray bytes closed it
    // above.
    if (!ok) {
        std::cout << "boardConn::" << method << ": bad reply" << std::endl;
        return 4;
    }
    reply = protocol.reply().zData;
    return 5;
}

long32 boardConn::receiveReply(byteVector& reply)
{
    return readFrame(reply, "receiveReply");
}

long32 boardConn::receiveFileReply(byteVector& reply)
{
    // File replies are reassembled like any other, however small their first
    // piece.
    return readFrame(reply, "receiveFileReply");
}

// ---- commands -------------------------------------------------------------

long32 boardConn::sendCommandRaw(std::uint8_t command, const byteVector& payload, bool wantData,
                                 byteVector& out)
{
    linkLock lock(commandMutex);
    // Tested before the frame is built, so a dead link returns 1 at once and leaves `out`
    // untouched. After a later failure `out` becomes empty when `wantData` is set.
    if (socket.check() != 0) {
        return 1;
    }
    commandFrame = buildRawFrame(command, payload, wantData ? 1 : 0);
    byteVector reply;
    const long32 result = sendCommand(true, reply, "sendCommandRaw");
    if (wantData) {
        out = std::move(reply);
    }
    return result;
}

void boardConn::setAddress(const std::string& address, ulong32 port)
{
    // Stores the endpoint for the next connect; a link already open stays on the old one.
    std::lock_guard<std::mutex> lock(stateMutex);
    this->address = address;
    this->port = port;
}

void boardConn::setUpdateAddress(const std::string& address, ulong32 port)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    updateAddress = address;
    updatePort = port;
}

std::string boardConn::endpointAddress()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return address;
}

ulong32 boardConn::endpointPort()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return port;
}

long32 boardConn::writeFile(const std::string& name, const byteVector& data)
{
    return writeFile(std::string(), name, data);
}

long32 boardConn::writeFile(const std::string& folder, const std::string& name,
                            const byteVector& data)
{
    linkLock lock(commandMutex);
    fileRequest request;
    request.content = data;
    // Folder "scans" and name "a.bin" become "scans/a.bin"; an empty folder leaves the name alone.
    request.nameText = folder.empty() ? name : folder + "/" + name;
    buildRequestFrame(*this, "filesave", request);
    byteVector reply;
    return sendCommand(true, reply, "writeFile");
}

long32 boardConn::pjPower(long32 value)
{
    linkLock lock(commandMutex);
    // Only the low byte is sent. A value of 2 makes the same frame as the query in isPjPowerOn.
    commandFrame = buildShortFrame('L', static_cast<std::uint8_t>(value & 0xFF));
    byteVector reply;
    return sendCommand(true, reply, "pjPower");
}

long32 boardConn::isPjPowerOn(long32& value)
{
    linkLock lock(commandMutex);
    commandFrame = buildShortFrame('L', 2);
    byteVector reply;
    const long32 result = sendCommand(true, reply, "isPjPowerOn");
    // `value` changes only when the reply carries data. The call can return 5 with an empty reply,
    // so the caller should set `value` beforehand.
    if (result == 5 && !reply.empty()) {
        value = reply[0];
    }
    return result;
}

long32 boardConn::setPattern(long32 unused)
{
    return setPatternWithParams(unused, -1, 0, 0, 1, 1);
}

long32 boardConn::setPatternWithParams(long32 /*unused*/, long32 v1, long32 v2, long32 v3,
                                       long32 v4, long32 v5)
{
    static const std::uint8_t header[7] = {'B', 'D', 'L', 0x01, 0x05, 0x00, 0x00};
    linkLock lock(commandMutex);
    // Both parts travel in one frame under one lock, so no other command can come between the
    // parameters and the index.
    commandFrame = buildMultiFrame({buildParamFrame(header, {v1, v2, v3, v4, v5}), buildIndexFrame(0)});
    byteVector reply;
    return sendCommand(true, reply, "setPattern with params");
}

long32 boardConn::startRecording()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // Starts from empty, whereas resumeRecording keeps what is there and appends to it.
    recordedFrames.clear();
    recordedCount = 0;
    recording = true;
    return 5;
}

long32 boardConn::stopRecording()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    recording = false;
    return 5;
}

long32 boardConn::resumeRecording()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    recording = true;
    return 5;
}

long32 boardConn::pauseRecording()
{
    return stopRecording();
}

byteVector boardConn::getRecordedCmd()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return recordedFrames;
}

long32 boardConn::getNumRecordedCmd(long32& count)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // Frames and count are fetched by separate calls, so stop the recording first if the two
        // must match.
        count = recordedCount;
    }
    std::cout << "getNumRecordedCmd, numCmd " << count << std::endl;
    return 5;
}

long32 boardConn::sendBatch(const byteVector& frames, long32 count)
{
    byteVector batch = buildShortFrame('G', 5);
    const byteVector open = buildShortFrame('L', 1);
    batch.insert(batch.end(), open.begin(), open.end());
    batch.insert(batch.end(), frames.begin(), frames.end());
    // `count` is the number of frames in `frames`; the two put in front are added here, so 10
    // recorded frames are announced as 12.
    return sendBatchCommand(batch, count + 2);
}

long32 boardConn::ackBatch()
{
    const byteVector ack = buildShortFrame('G', 6);
    // Each try takes and releases commandMutex by itself, so other commands may run in between.
    // After ten failures the result is 0, not the code of the last try.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (sendBatchCommand(ack, 1) == 5) {
            return 5;
        }
    }
    return 0;
}

long32 boardConn::restartServer()
{
    std::string address;
    ulong32 port = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        address = updateAddress;
        port = updatePort;
    }
    // A separate connection that lives only for this call; the link of this object is not used.
    // The constructor takes no port, so setAddress supplies it.
    boardUpdConn update(address, timeouts);
    update.setAddress(address, port);
    return update.restartBoardServer();
}

long32 boardConn::fileExists(const std::string& path)
{
    linkLock lock(commandMutex);
    fileRequest request;
    request.nameText = path;
    buildRequestFrame(*this, "fileexists", request);
    byteVector reply;
    // The status is the only answer, as the reply bytes are dropped. Codes other than 5 also cover
    // link failures, so they do not prove that the file is absent.
    return sendCommand(true, reply, "fileExists");
}

long32 boardConn::fileExists(const std::string& folder, const std::string& name)
{
    return fileExists(folder + "/" + name);
}

long32 boardConn::getUsrFileData(const std::string& fileName, byteVector& out)
{
    // Held over both the request and the file reply; otherwise another thread's command could read
    // the file data as its own answer.
    linkLock lock(commandMutex);
    commandFrame = buildUsrFileFrame(fileName);
    byteVector none;
    const long32 sent = sendCommand(false, none, "getUsrFileData");
    if (sent != 5) {
        out.clear();
        return sent;
    }
    socket.setNoDelay();
    return receiveFileReply(out);
}

bool boardConn::startKeepAlive()
{
    // Set before the thread resumes, since the loop ends as soon as it finds the flag false.
    keepAliveRunning.store(true);
    keepAliveThread->resume();
    return true;
}

long32 boardConn::getAck()
{
    linkLock lock(commandMutex);
    commandFrame = buildShortFrame('G', 3);
    byteVector reply;
    return sendCommand(true, reply, "getAck");
}

long32 boardConn::sendBatchCommand(const byteVector& frames, long32 count)
{
    linkLock lock(commandMutex);
    commandFrame = buildBatchFrame(frames, count);
    byteVector reply;
    return sendCommand(true, reply, "sendBatchCommand");
}

void boardConn::keepAliveLoop()
{
    while (keepAliveRunning.load()) {
        // Sleeps for the interval unless the destructor sets wakeEvent; the flag is then tested
        // again so that no command goes out during shutdown.
        wakeEvent.wait(timeouts.keepAliveInterval);
        if (!keepAliveRunning.load()) {
            break;
        }
        if (getAck() != 5) {
            disconnect("keepAlive");
        }
        // Run on every pass: with the link up it returns 5 at once, and after a drop it relinks
        // following the guard pause.
        connect(timeouts.keepAliveConnect);
    }
    // The destructor waits for this signal, so nothing of the object may be touched after it.
    stopEvent.set();
}

long32 boardUpdConn::restartBoardServer()
{
    // Locked before setCommandFrame for the same reason as elsewhere: the frame is shared until
    // sendCommand has written it.
    linkLock lock(mutex());
    byteVector reply;
    setCommandFrame(buildTextFrame(std::string(), typedRestartServer));
    return sendCommand(true, reply, "restartBoardServer");
}

// Only fills the connection's commandFrame; the caller holds commandMutex and sends it. The folder
// kinds use folderText alone, the others take the whole request.
long32 buildRequestFrame(boardConn& connection, const std::string& kind, const fileRequest& request)
{
    if (kind == "imgsave") {
        connection.commandFrame = buildImageFrame(request);
    } else if (kind == "filesave") {
        connection.commandFrame = buildFileFrame(request, typedFileSave, 1);
    } else if (kind == "mkdir") {
        connection.commandFrame = buildTextFrame(request.folderText, typedMakeFolder);
    } else if (kind == "direxists") {
        connection.commandFrame = buildTextFrame(request.folderText, typedFolderExists);
    } else if (kind == "fileexists") {
        connection.commandFrame = buildFileFrame(request, typedFileExists, 0);
    }
    return 5;
}

} // namespace NUX::SCAN::HW::BOARD::IO
