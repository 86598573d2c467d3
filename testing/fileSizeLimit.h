// A disk that refuses bytes, for tests of failed writes: while the guard
// lives, no file of the process may grow beyond `bytes` (writes past it fail
// with EFBIG instead of raising SIGXFSZ).
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace NUX::fixtures {

class fileSizeLimit {
public:
    explicit fileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = old_;
        limited.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~fileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
        // Output written while the limit held may have been refused too
        // (standard output redirected into a file): the streams work again.
        std::cout.clear();
        std::cerr.clear();
        std::clearerr(stdout);
        std::clearerr(stderr);
    }
    fileSizeLimit(const fileSizeLimit&) = delete;
    fileSizeLimit& operator=(const fileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot run).
    bool active() const { return ok_; }

private:
    struct rlimit old_ {};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};

} // namespace NUX::fixtures
