#pragma once
// A program folder for one test, as a first start leaves it: the files it
// must hold copied from the shipped set, the folder made the program's, and
// a data centre on it connected with a clean local-change flag. The
// reminder, knowledge, contact, recycle-bin, import and data-centre
// fixtures each wrote this set-up out; they share it here and add only
// their own hooks and globals.
//
// Header only: it needs the core layer, which the test library itself does
// not link. Call the helpers under ASSERT_NO_FATAL_FAILURE from a SetUp so
// that a missing shipped folder stops the test.
#include "core/AppPaths.h"
#include "core/DataMgr.Center.h"
#include "core/ProgramFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace TestSupport {

// Copies every file a program folder must hold from the shipped set into
// folder.
inline void CopyShippedProgramFiles(const QString& folder)
{
    ASSERT_FALSE(ShippedDir().isEmpty()) << "DAYMARK_SHIPPED_DIR is not set";
    for (const QString& file : RequiredFiles())
        CopyFile(ShippedDir() + QLatin1Char('/') + file, QDir(folder).filePath(file));
}

// The same, and folder becomes the program's folder.
inline void MakeProgramFolder(const QString& folder)
{
    CopyShippedProgramFiles(folder);
    SetAppDir(folder);
}

// Makes centre the program's data centre and connects it on the program
// folder; no local change is recorded yet.
inline void ConnectDataCentre(TDataMgrCenter& centre)
{
    SetDataMgrCenter(&centre);
    centre.Connect();
    centre.SetClientDataChange(false);
}

} // namespace TestSupport
