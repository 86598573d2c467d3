// What a scanning front end sees of a link to a scanner's control board:
// connecting, board commands, file transfer, recording of sent frames for
// later batches and the keep-alive watch.
//
// Results are the link's codes: 5 success, 4 bad reply (grammar or status),
// 3 write failed after the retries, 2 the board closed the connection,
// 1 read failed, no reply or socket not usable, 0 connecting failed; the
// default bodies below return -1 (not supported).
#pragma once

#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct boardConnInterface {
    virtual ~boardConnInterface() = default;

    // Raw frame with the command byte and payload; with wantData the reply's
    // data lands in out (empty when the reply carried none).
    virtual NUX::long32 sendCommandRaw(std::uint8_t command, const std::vector<std::uint8_t>& payload,
                                       bool wantData, std::vector<std::uint8_t>& out) = 0;
    virtual void setAddress(const std::string& address, NUX::ulong32 port) = 0;
    virtual NUX::long32 connect(int timeoutMs) = 0;
    virtual void disconnect() = 0;
    virtual bool isConnected() = 0;
    virtual NUX::long32 writeFile(const std::string& /*name*/, const std::vector<std::uint8_t>& /*data*/)
    {
        return -1;
    }
    virtual NUX::long32 writeFile(const std::string& folder, const std::string& name,
                                  const std::vector<std::uint8_t>& data) = 0;
    virtual NUX::long32 pjPower(NUX::long32 value) = 0;
    virtual NUX::long32 isPjPowerOn(NUX::long32& value) = 0;
    virtual NUX::long32 setPattern(NUX::long32 unused) = 0;
    virtual NUX::long32 startRecording() = 0;
    virtual NUX::long32 stopRecording() = 0;
    virtual NUX::long32 resumeRecording() = 0;
    virtual NUX::long32 pauseRecording() = 0;
    virtual std::vector<std::uint8_t> getRecordedCmd() = 0;
    virtual NUX::long32 getNumRecordedCmd(NUX::long32& count) = 0;
    virtual NUX::long32 sendBatch(const std::vector<std::uint8_t>& /*frames*/, NUX::long32 /*count*/)
    {
        return -1;
    }
    virtual NUX::long32 ackBatch() { return -1; }
    virtual NUX::long32 restartServer() { return -1; }
    virtual NUX::long32 fileExists(const std::string& /*path*/) { return -1; }
    virtual NUX::long32 fileExists(const std::string& /*folder*/, const std::string& /*name*/)
    {
        return -1;
    }
    virtual NUX::long32 getUsrFileData(const std::string& /*fileName*/,
                                       std::vector<std::uint8_t>& /*out*/)
    {
        return -1;
    }
    virtual bool startKeepAlive() { return false; }
};
