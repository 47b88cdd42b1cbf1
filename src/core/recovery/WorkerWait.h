#pragma once
// A long step handed to a worker thread, and how the thread that handed it
// waits: IWorkerWait.
//
// - TBlockingWait (the default of the operations that use it) sleeps: no
//   event of the calling thread is handled meanwhile, as if the step ran on
//   it. For callers without an event loop (the tests of the stores, helper
//   processes).
// - TEventLoopWait runs the calling thread's event loop until the step has
//   ended: the program's windows answer, timers fire, posted events are
//   handled. Once the application is quitting (its loops end at once) it
//   sleeps for the rest of the step. Once the end of the program cut the
//   operation at work (TBusyGuard::Cut) it raises TOperationCut.
// Both call the tick about every 20 ms (a progress window follows the
// step's progress there) and once at the end.
//
// RunOnWorker runs the step on a thread of its own and waits through the
// wait given. The step's exception is raised on the calling thread; so is
// the tick's, once the step was asked to stop (cancel) and has ended: the
// calling thread never leaves while the worker still runs. A step that
// cannot get a thread runs on the calling thread.
#include <functional>

class IWorkerWait {
public:
    virtual ~IWorkerWait() = default;
    // Returns once finished() holds; calls tick meanwhile and once at the
    // end. An exception of tick ends the wait at once and is raised.
    virtual void Wait(const std::function<bool()>& finished, const std::function<void()>& tick) = 0;
};

class TBlockingWait : public IWorkerWait {
public:
    void Wait(const std::function<bool()>& finished, const std::function<void()>& tick) override;
};

class TEventLoopWait : public IWorkerWait {
public:
    void Wait(const std::function<bool()>& finished, const std::function<void()>& tick) override;
};

// The blocking wait, shared (it holds no state).
IWorkerWait& BlockingWait();

void RunOnWorker(IWorkerWait& wait, const char* threadName, const std::function<void()>& step,
                 const std::function<void()>& tick, const std::function<void()>& cancel);
