// Every time-out and pause of the scanner link in one record, in
// milliseconds, with the values the board's firmware expects. Tests and
// special set-ups pass a shortened copy to the connection's constructor.
#pragma once

#include "platform/os/osTypes.h"

namespace NUX::SCAN::HW::BOARD::IO {

struct boardConnTimeouts {
    long32 replyWait = 20000;        // wait for the first bytes of a reply
    long32 replyComplete = 40000;    // wait for the rest of a long reply
    long32 reconnectGuard = 1500;    // least time between a disconnect and a new attempt
    long32 reconnectPoll = 30;       // pause while the reconnect guard holds
    long32 retryConnect = 500;       // connection time-out of sendCommand's reconnects
    long32 keepAliveConnect = 200;   // connection time-out of the keep-alive pass
    long32 keepAliveInterval = 5000; // between keep-alive checks
    long32 idleLimit = 15000;        // idleness after which a command reconnects first
    long32 writeTimeout = 20000;     // bound on writing one frame, retries included
};

} // namespace NUX::SCAN::HW::BOARD::IO
