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
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                            std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    return static_cast<long32>(u);
}

// The full length announced at offset 3, when it fits the receive buffer.
bool announcedLength(const std::uint8_t* bytes, std::size_t limit, std::size_t& full)
{
    const long long length = static_cast<long long>(readLong(bytes + 3)) + 8;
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
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> body(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&boardConn::keepAliveLoop>));
    keepAliveThread = std::make_unique<NUX::SYSTEM::thread>(body, true);
}

boardConn::~boardConn()
{
    if (keepAliveThread && keepAliveRunning.load()) {
        stopEvent.reset();
        keepAliveRunning.store(false);
        // The pass in progress may sit in a reply wait or a reconnect: end
        // those waits so the thread reaches stopEvent at once.
        wakeEvent.set();
        socket.abort();
        stopEvent.wait(-1);
    }
    keepAliveThread.reset();
    commandMutex.destroy();
}

// ---- transport ----------------------------------------------------------

void boardConn::closeLink()
{
    socket.close();
    connectTimer.start();
    connected.store(false);
}

long32 boardConn::init(const std::string& address, ulong32 port, int unused,
                       const std::string& name, int timeoutMs)
{
    linkLock lock(commandMutex);
    return initUnlocked(address, port, unused, name, timeoutMs);
}

long32 boardConn::initUnlocked(const std::string& address, ulong32 port, int /*unused*/,
                               const std::string& /*name*/, int timeoutMs)
{
    if (connected.load() && socket.isOpen()) {
        return 5;
    }
    while (connectTimer.elapsed() < timeouts.reconnectGuard) {
        if (socket.aborted()) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timeouts.reconnectPoll));
    }
    connected.store(false);
    if (socket.connect(address, port, timeoutMs) != 0) {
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

long32 boardConn::sendCommand(bool wantReply, byteVector& reply, const std::string& name)
{
    if (commandTimer.elapsed() > timeouts.idleLimit) {
        closeLink();
        reconnect(timeouts.retryConnect);
    }
    const bool motor = name == "sendMotorCommand";
    if (motor) {
        socket.setNoDelay(true);
    }
    int errorCode = 0;
    socket.write(commandFrame, errorCode, timeouts.writeTimeout);
    for (long32 attempt = 0; errorCode != 0 && attempt < writeRetries; ++attempt) {
        if (socket.aborted()) {
            break;
        }
        closeLink();
        reconnect(timeouts.retryConnect);
        socket.write(commandFrame, errorCode, timeouts.writeTimeout);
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
        if (recording) {
            recordedFrames.insert(recordedFrames.end(), commandFrame.begin(), commandFrame.end());
            ++recordedCount;
        }
    }
    commandTimer.start();
    if (!wantReply) {
        return 5;
    }
    socket.setNoDelay();
    return receiveReply(reply);
}

void boardConn::readRest(std::size_t& have, std::size_t full, int& errorCode)
{
    NUX::SYSTEM::timer rest;
    rest.start();
    while (have < full && rest.elapsed() < timeouts.replyComplete) {
        byteVector more;
        const int left = int(std::max<long long>(timeouts.replyComplete - rest.elapsed(), 0));
        const long32 n = socket.readReply(left, readBuffer, full - have, more, errorCode);
        if (errorCode != 0 || n == -2) {
            return;
        }
        if (!more.empty()) {
            std::memcpy(receiveBuffer.data() + have, more.data(), more.size());
            have += more.size();
        }
    }
}

long32 boardConn::finishReply(std::size_t have, int errorCode, byteVector& reply,
                              const char* method)
{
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
    const byteVector bytes(receiveBuffer.begin(), receiveBuffer.begin() + long(have));
    if (!protocol.parse(bytes) || !protocol.reply().replyOk) {
        std::cout << "boardConn::" << method << ": bad reply" << std::endl;
        return 4;
    }
    reply = protocol.reply().zData;
    return 5;
}

long32 boardConn::receiveReply(byteVector& reply)
{
    reply.clear();
    if (readBuffer.size() < receiveBuffer.size()) {
        readBuffer.resize(receiveBuffer.size());
    }
    NUX::SYSTEM::timer clock;
    clock.start();
    std::size_t have = 0;
    int errorCode = 0;
    while (clock.elapsed() < timeouts.replyWait) {
        byteVector fresh;
        const int left = int(std::max<long long>(timeouts.replyWait - clock.elapsed(), 0));
        const long32 n = socket.readReply(left, readBuffer, receiveBuffer.size(), fresh, errorCode);
        if (n == -2 && errorCode == 0) {
            errorCode = 5;
        }
        if (errorCode != 0) {
            break;
        }
        if (fresh.empty()) {
            continue;
        }
        std::memcpy(receiveBuffer.data(), fresh.data(), fresh.size());
        have = fresh.size();
        const bool zReply = have >= 2 && fresh[0] == 'B' && fresh[1] == 'Z';
        if (zReply && have < 7) {
            // The length field itself came in pieces.
            readRest(have, 7, errorCode);
        }
        if (zReply && have >= 7) {
            std::size_t full = 0;
            if (!announcedLength(receiveBuffer.data(), receiveBuffer.size(), full)) {
                std::cout << "boardConn::receiveReply: reply length "
                          << readLong(receiveBuffer.data() + 3) << " does not fit the receive buffer"
                          << std::endl;
                // The rest of it would be read as the next reply.
                closeLink();
                return 4;
            }
            have = std::min(have, full);
            readRest(have, full, errorCode);
        }
        break;
    }
    return finishReply(have, errorCode, reply, "receiveReply");
}

long32 boardConn::receiveFileReply(byteVector& reply)
{
    reply.clear();
    if (readBuffer.size() < receiveBuffer.size()) {
        readBuffer.resize(receiveBuffer.size());
    }
    byteVector fresh;
    int errorCode = 0;
    const long32 n =
        socket.readReply(timeouts.replyWait, readBuffer, receiveBuffer.size(), fresh, errorCode);
    if (n == -2 && errorCode == 0) {
        errorCode = 5;
    }
    std::size_t have = 0;
    if (errorCode == 0 && !fresh.empty()) {
        std::memcpy(receiveBuffer.data(), fresh.data(), fresh.size());
        have = fresh.size();
        if (have > 1024) {
            std::size_t full = 0;
            if (!announcedLength(fresh.data(), receiveBuffer.size(), full)) {
                std::cout << "boardConn::receiveFileReply: reply length "
                          << readLong(fresh.data() + 3) << " does not fit the receive buffer"
                          << std::endl;
                closeLink();
                return 4;
            }
            have = std::min(have, full);
            readRest(have, full, errorCode);
        }
    }
    return finishReply(have, errorCode, reply, "receiveFileReply");
}

// ---- commands -------------------------------------------------------------

long32 boardConn::sendCommandRaw(std::uint8_t command, const byteVector& payload, bool wantData,
                                 byteVector& out)
{
    linkLock lock(commandMutex);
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
    request.nameText = folder.empty() ? name : folder + "/" + name;
    buildRequestFrame(*this, "filesave", request);
    byteVector reply;
    return sendCommand(true, reply, "writeFile");
}

long32 boardConn::pjPower(long32 value)
{
    linkLock lock(commandMutex);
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
    commandFrame = buildMultiFrame({buildParamFrame(header, {v1, v2, v3, v4, v5}), buildIndexFrame(0)});
    byteVector reply;
    return sendCommand(true, reply, "setPattern with params");
}

long32 boardConn::startRecording()
{
    std::lock_guard<std::mutex> lock(stateMutex);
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
    return sendBatchCommand(batch, count + 2);
}

long32 boardConn::ackBatch()
{
    const byteVector ack = buildShortFrame('G', 6);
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
    return sendCommand(true, reply, "fileExists");
}

long32 boardConn::fileExists(const std::string& folder, const std::string& name)
{
    return fileExists(folder + "/" + name);
}

long32 boardConn::getUsrFileData(const std::string& fileName, byteVector& out)
{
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
        wakeEvent.wait(timeouts.keepAliveInterval);
        if (!keepAliveRunning.load()) {
            break;
        }
        if (getAck() != 5) {
            disconnect("keepAlive");
        }
        connect(timeouts.keepAliveConnect);
    }
    stopEvent.set();
}

long32 boardUpdConn::restartBoardServer()
{
    linkLock lock(mutex());
    byteVector reply;
    setCommandFrame(buildTextFrame(std::string(), typedRestartServer));
    return sendCommand(true, reply, "restartBoardServer");
}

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
