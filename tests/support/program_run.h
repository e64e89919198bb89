// The whole program in a test: started in this process from a temporary
// program folder, or its built files placed in such a folder for a run as a
// process of its own.
#pragma once

#include "app/app_windows.h"
#include "app/startup.h"
#include "foundation/window_names.h"
#include "foundation/window_registry.h"
#include "panel/frm_controller.h"
#include "support/child_process.h"
#include "support/temp_program.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <unistd.h>

// Runs the whole program from `folder` with the shipped resources and this
// main.ini; the panel, or null when it did not start.
inline frmController* StartProgram(TempProgramFolder& folder, const QString& mainIni)
{
    if (!CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()))
        return nullptr;
    folder.write(QStringLiteral("main.ini"), mainIni.toUtf8());
    windows().Reset();
    RegisterProgramWindows();
    if (Main() != StartupResult::Running)
        return nullptr;
    return windows().IfLoaded<frmController>(kPanelWindowName);
}

// Puts a file the build made (the program, its web-page module) into the
// folder under its own name: a link where possible, else a copy. The program
// finds its resources and its module beside itself.
inline bool PlaceBuiltFile(const TempProgramFolder& folder, const QString& built)
{
    const QString placed = folder.file(QFileInfo(built).fileName());
    return ::link(QFile::encodeName(built).constData(), QFile::encodeName(placed).constData()) == 0
           || QFile::copy(built, placed);
}

// The real program in `folder`, with the shipped resources beside it (it finds
// them there). Its assertions end only this function: call it under
// ASSERT_NO_FATAL_FAILURE.
inline void InstallProgram(const TempProgramFolder& folder, QString& program)
{
    ASSERT_TRUE(CopyTree(QStringLiteral(CAM_RESOURCES_DIR), folder.path()));
    ASSERT_TRUE(PlaceBuiltFile(folder, QStringLiteral(CAM_BINARY_DIR "/camclient")));
    program = folder.file(QStringLiteral("camclient"));
}

// Starts the real program as a process of its own on the offscreen platform.
inline void StartProgramProcess(QProcess& child, const QString& program,
                                QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(channels);
    EndWithThisProcess(child);
    child.start(program, {});
}
