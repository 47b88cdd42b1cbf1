/*
 * Loads the settings of a run, owns them and publishes plain pointers to them. Each object is
 * loaded before it is installed, so users never see one half read. The destructor saves the hidden
 * options and then withdraws the pointers in reverse order.
 */
#include "core/SettingsScope.h"

#include <QDebug>

TSettingsScope::TSettingsScope(const QString& programFolder, const QSize& screenSize)
{
    if (HasGeneralOptions() || HasColumnOptions() || HasUnvisibleOptions())
        qFatal("The settings of the run are made twice");

    FGeneralOptions = std::make_unique<TGeneralOptions>(programFolder);
    FGeneralOptions->Load();
    SetGeneralOptions(FGeneralOptions.get());

    TListColumnOptions* layouts[cllCount] = {};
    for (int i = 0; i < cllCount; ++i) {
        FColumnOptions[i].reset(NewColumnOptions(static_cast<TColumnLayout>(i), programFolder));
        FColumnOptions[i]->Load();
        layouts[i] = FColumnOptions[i].get();
    }
    SetColumnOptions(layouts);

    FUnvisibleOptions = std::make_unique<TUnvisibleOptions>(programFolder);
    FUnvisibleOptions->Load(screenSize);
    SetUnvisibleOptions(FUnvisibleOptions.get());
}

TSettingsScope::~TSettingsScope()
{
    // An exception that left the destructor would end the program at once.
    try {
        FUnvisibleOptions->Save();
    } catch (const EIniFileError& e) {
        qWarning().noquote() << e.what();
    }
    // The members are freed after this body, so the pointers must be withdrawn here.
    SetUnvisibleOptions(nullptr);
    SetColumnOptions(nullptr);
    SetGeneralOptions(nullptr);
}
