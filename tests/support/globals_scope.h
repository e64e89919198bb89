// The program's globals for one test: start values on the way in, and the
// clean state (start values, no program or data folder) on the way out, so
// that no test sees what the one before it left.
#pragma once

#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/resources.h"

#include <QString>
#include <gtest/gtest.h>

// The shipped resources as a program folder: the language packs and skins.
inline QString ShippedProgramDir() { return QStringLiteral(CAM_RESOURCES_DIR); }

class ProgramGlobalsScope {
public:
    // Start values for the globals; the program and data folders stay as they
    // are (a temporary program folder declared before the scope set them).
    ProgramGlobalsScope() { InitGlobalVariable(); }
    // `appDir` as the program folder, `dataDir` as the data folder, then
    // start values (the default storage lies in the data folder).
    ProgramGlobalsScope(const QString& appDir, const QString& dataDir)
    {
        SetAppPath(appDir);
        SetDataPath(dataDir);
        InitGlobalVariable();
    }
    ~ProgramGlobalsScope()
    {
        SetAppPath({});
        SetDataPath({});
        InitGlobalVariable();
    }
    ProgramGlobalsScope(const ProgramGlobalsScope&) = delete;
    ProgramGlobalsScope& operator=(const ProgramGlobalsScope&) = delete;

    // Reads the whole language pack of the program folder (main, panel, video
    // window and dialog texts). Its assertions end only this function: call it
    // under ASSERT_NO_FATAL_FAILURE.
    static void LoadLanguagePack()
    {
        ASSERT_TRUE(LoadLanguageIni());
        ASSERT_TRUE(LoadLang1Ini());
        ASSERT_TRUE(LoadLang2Ini());
        ASSERT_TRUE(LoadLang3Ini());
    }
};
