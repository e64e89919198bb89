#include "engine/frm_main.h"

#include "foundation/guard.h"
#include "foundation/helpers.h"
#include "foundation/settings.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/log.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/http_wis_viewer.h"

#include <QTimer>
#include <stdexcept>
#include <string>

SystemInfo gSysInfo;

namespace {
// The engine whose camera objects the shared RestartCam helper reaches.
const frmMain* gLinkedEngine = nullptr;
}  // namespace

std::unique_ptr<ImageServer> ProductionControls::MakeImageServer(int)
{
    return CreateImageServer();
}

std::unique_ptr<WisViewer> ProductionControls::MakeViewer(int) { return CreateWisViewer(); }

frmMain::frmMain(IEngineWindows& windows, EngineControls& controls, QObject* parent)
    : QObject(parent), m_windows(windows)
{
    for (int n = 1; n <= kSlotCount; ++n) {
        m_cam[n] = controls.MakeImageServer(n);
        m_viewer[n] = controls.MakeViewer(n);
        tmrMotion[n].setInterval(10000);
    }
    tmrSchedule.setInterval(250);
    tmrMotionLed.setInterval(1000);
    tmrScan.setInterval(1000);
    tmrLog.setInterval(1000);

    ConnectCameraEvents();
    ConnectTimers();

    gLinkedEngine = this;
    SetRestartCamLinks({[this](int n) -> ImageServer* {
                            return m_unloaded || !ValidSlot(n) ? nullptr : m_cam[n].get();
                        },
                        [this](int led, bool on) { PanelLed(led, on); }});
}

frmMain::~frmMain()
{
    EndRecordingRepair();
    if (gLinkedEngine == this) {
        SetRestartCamLinks({});
        gLinkedEngine = nullptr;
    }
}

IPanelWindow* frmMain::OpenPanel() { return gWinOpen[kWinOpenPanel] ? m_windows.Panel() : nullptr; }

void frmMain::PanelLed(int led, bool on, PanelText text)
{
    if (IPanelWindow* panel = OpenPanel()) {
        panel->LedControl(led, on);
        if (text == PanelText::Refresh)
            panel->RefreshPanelText();
    }
}

void frmMain::RefreshPanel()
{
    if (IPanelWindow* panel = OpenPanel())
        panel->RefreshPanelText();
}

ImageServer& frmMain::Cam(int n)
{
    if (!ValidSlot(n))
        throw std::out_of_range("no camera slot " + std::to_string(n));
    return *m_cam[n];
}

WisViewer& frmMain::WisViewer1(int n)
{
    if (!ValidSlot(n))
        throw std::out_of_range("no camera slot " + std::to_string(n));
    return *m_viewer[n];
}

void frmMain::Form_Load()
{
    if (m_loaded || m_closing)
        return;
    m_loaded = true;

    // Raising the GUI thread's priority needs privileges a desktop user does
    // not have on Linux, and one thread runs the whole program anyway.
    gSysInfo.wProcessorLevel = kProcessorLevel;
    gStreamRestarted.fill(false);
    LoadLanguage();
    StartRecordingRepair();
    InitialCamSetting();
    SetUpSlots();  // frm_main_setup.cpp
}

void frmMain::Form_Unload()
{
    if (m_closing)
        return;
    m_closing = true;
    // Every waiting procedure of the program goes first: none of them goes on
    // after this, and each puts back what it held while everything still exists.
    Procedures::EndProgram();
    tmrSchedule.stop();
    tmrMotionLed.stop();
    tmrScan.stop();
    tmrLog.stop();
    for (int n = 1; n <= kSlotCount; ++n)
        tmrMotion[n].stop();

    // The streams are stopped directly, not through CamStop: the slots keep
    // their Enable flags, so the ones running now start again next time.
    // Nothing waits for them to end: each camera object ends its own stream
    // within its bound when it goes.
    for (int n = 1; n <= kSlotCount; ++n) {
        try {
            if (gCam[n].Recording)
                StopRecord(n);
        } catch (...) {
            LogCaught(lcEngine(), "frmMain::Form_Unload, stopping a recording");
        }
        try {
            Cam(n).stop();
        } catch (...) {
            LogCaught(lcEngine(), "frmMain::Form_Unload, stopping a stream");
        }
        // Only what is not on disk yet: every event was written as it came.
        if (SaveLog(n, static_cast<int>(m_list[n].size())))
            m_list[n].clear();
    }
    EndRecordingRepair();
    // A slot that waits for its camera after a maintenance keeps its mode for next time.
    for (int n = 1; n <= kSlotCount; ++n) {
        if (m_maintenanceHold[n])
            gCam[n].RecordMode = m_maintenanceHold[n]->mode;
    }
    if (QString said; !SaveAllSettings(&said) && EndingUnattended()) {
        // No box waits for an answer here; the logs keep the warning, in
        // every slot that holds a camera.
        for (int n = 1; n <= kSlotCount; ++n) {
            if (gCam[n].Assign)
                AddEvent(n, said);
        }
    }
    m_unloaded = true;
    if (!windows().NameOf(this).isEmpty())
        windows().RequestProgramEnd();
}
