#pragma once
// TSettingsScope: the settings of one run. Main makes it once the program
// folder is known and before the data centre; tests make their own.
//
// The constructor makes and loads, in this order, the general options, the
// eight column layouts and the hidden options, and installs each as the
// run's instance (GeneralOptions(), ProjectWBSColumnOptions() ...,
// UnvisibleOptions()). The destructor saves the hidden options (a failure
// is logged: the run is ending), then removes and frees everything; the
// general options and layouts are not saved there, their users save them.
// Only one scope may exist at a time. Main thread only.
#include "core/GeneralOptions.h"
#include "core/ListColumnOptions.h"
#include "core/UnvisibleOptions.h"

#include <QSize>
#include <QString>

#include <array>
#include <memory>

class TSettingsScope {
public:
    // screenSize: the primary screen's size (PrimaryScreenSize()), for the
    // repairs of the hidden options.
    TSettingsScope(const QString& programFolder, const QSize& screenSize);
    ~TSettingsScope();
    TSettingsScope(const TSettingsScope&) = delete;
    TSettingsScope& operator=(const TSettingsScope&) = delete;

private:
    std::unique_ptr<TGeneralOptions> FGeneralOptions;
    std::array<std::unique_ptr<TListColumnOptions>, cllCount> FColumnOptions;
    std::unique_ptr<TUnvisibleOptions> FUnvisibleOptions;
};
