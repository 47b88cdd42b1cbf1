#include "platform/IdleTime.h"

#include <QByteArray>

#include <dlfcn.h>
#include <mutex>

namespace Platform {

namespace {

// The system source asks the X server's screen-saver extension (the
// MIT-SCREEN-SAVER "idle" counter). The X libraries are loaded at run time,
// so the program needs no extra build package and still runs where they are
// missing (Wayland without Xwayland, no display, no libXss): there it
// reports 0, which the callers take as "the user is active".
class TX11IdleTime : public IIdleTime {
public:
    quint32 IdleMilliseconds() const override
    {
        std::call_once(FLoaded, [this] { Load(); });
        if (!FDisplay || !FInfo)
            return 0;
        const std::lock_guard<std::mutex> guard(FMutex);
        if (!FQueryInfo(FDisplay, FDefaultRoot(FDisplay), FInfo))
            return 0;
        return static_cast<quint32>(FInfo->Idle);
    }

private:
    // The leading part of XScreenSaverInfo, as declared by X11/extensions/scrnsaver.h.
    struct TScreenSaverInfo {
        unsigned long Window;
        int State;
        int Kind;
        unsigned long TilOrSince;
        unsigned long Idle;
        unsigned long EventMask;
    };
    using TDisplay = void;
    using TOpenDisplay = TDisplay* (*)(const char*);
    using TDefaultRootWindow = unsigned long (*)(TDisplay*);
    using TQueryExtension = int (*)(TDisplay*, int*, int*);
    using TAllocInfo = TScreenSaverInfo* (*)();
    using TQueryInfo = int (*)(TDisplay*, unsigned long, TScreenSaverInfo*);

    void Load() const
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xss = x11 ? dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!xss)
            return;
        auto openDisplay = reinterpret_cast<TOpenDisplay>(dlsym(x11, "XOpenDisplay"));
        FDefaultRoot = reinterpret_cast<TDefaultRootWindow>(dlsym(x11, "XDefaultRootWindow"));
        auto queryExtension = reinterpret_cast<TQueryExtension>(dlsym(xss, "XScreenSaverQueryExtension"));
        auto allocInfo = reinterpret_cast<TAllocInfo>(dlsym(xss, "XScreenSaverAllocInfo"));
        FQueryInfo = reinterpret_cast<TQueryInfo>(dlsym(xss, "XScreenSaverQueryInfo"));
        if (!openDisplay || !FDefaultRoot || !queryExtension || !allocInfo || !FQueryInfo)
            return;
        TDisplay* display = openDisplay(nullptr);
        int eventBase = 0;
        int errorBase = 0;
        if (!display || !queryExtension(display, &eventBase, &errorBase))
            return;
        FInfo = allocInfo();
        FDisplay = display;
    }

    mutable std::once_flag FLoaded;
    mutable std::mutex FMutex;
    mutable TDisplay* FDisplay = nullptr;
    mutable TScreenSaverInfo* FInfo = nullptr;
    mutable TDefaultRootWindow FDefaultRoot = nullptr;
    mutable TQueryInfo FQueryInfo = nullptr;
};

TX11IdleTime SystemIdleTime;
IIdleTime* CurrentIdleTime = nullptr;

} // namespace

IIdleTime& IdleTime()
{
    return CurrentIdleTime ? *CurrentIdleTime : SystemIdleTime;
}

void SetIdleTime(IIdleTime* idleTime)
{
    CurrentIdleTime = idleTime;
}

} // namespace Platform
