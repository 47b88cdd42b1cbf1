#pragma once
// A kill test forks only with no other thread of its own alive; a data
// centre keeps its daemon thread from its making to its end. TDaemonPause
// lets that thread go for its lifetime and starts it again afterwards: held
// around a child's fork (and, for a child that is waited for, its whole
// run), it leaves the centre and every connection of it as they were. The
// thread (named "DataMgrDaemon") has ended when the pause begins, though the
// kernel may list it a moment longer: the fork guard waits for that.
//
// Header only: it needs the core layer, which the test library itself does
// not link.
#include "core/DataMgr.Center.h"

namespace TestSupport {

class TDaemonPause {
public:
    // The centre may be null (nothing to pause).
    explicit TDaemonPause(TDataMgrCenter* center) : FCenter(center)
    {
        if (FCenter)
            FCenter->PauseDaemon();
    }
    ~TDaemonPause()
    {
        if (FCenter)
            FCenter->ResumeDaemon();
    }
    TDaemonPause(const TDaemonPause&) = delete;
    TDaemonPause& operator=(const TDaemonPause&) = delete;

private:
    TDataMgrCenter* FCenter;
};

} // namespace TestSupport
