#pragma once
// The cloud account dialogs' set-up: the forms' fixture on a program folder
// of its own whose settings (the stored account among them) the dialogs
// read and write, in the Chinese interface. The dialog tests against the
// scripted server and against the real server share it.
#include "FormsTestSupport.h"

#include "core/AppPaths.h"
#include "core/GeneralOptions.h"
#include "core/SettingsScope.h"

#include <QDir>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

namespace FormsTest {

class TCloudDialogsTest : public TFormsTest {
protected:
    void SetUp() override
    {
        TFormsTest::SetUp();
        QDir(FHome.path()).mkpath("Config");
        SetAppDir(FHome.path());
        FSettings = std::make_unique<TSettingsScope>(FHome.path() + "/", QSize(1920, 1080));
        GeneralOptions().SetLanguage(lgGB2312);
    }
    void TearDown() override
    {
        FSettings.reset();
        TFormsTest::TearDown();
    }
    QTemporaryDir FHome;
    std::unique_ptr<TSettingsScope> FSettings;
};

} // namespace FormsTest
