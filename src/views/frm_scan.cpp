/*
 * Shows the scan tour's current camera in one video surface that fills the skin's client area. The
 * constructor makes the surface, and Form_Load loads the skin and sizes it. On its first showing,
 * Form_Activate writes the caption, sets a 320 x 240 client area unless the window is maximised or
 * full screen, and greys the buttons that do nothing here. Form_Resize keeps the surface and every
 * camera's display size equal to the client area. Unload calls windowClosing, detaches the cameras
 * and ends the tour.
 */
#include "views/frm_scan.h"

#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/resources.h"
#include "foundation/window_names.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/log.h"
#include "platform/skin/skin_form.h"
#include "views/view_buttons.h"
#include "windows/skin_events.h"

#include <exception>

using namespace viewbtn;

frmScan::frmScan(ScanLinks links, QWidget* parent)
    : VideoWindow(links, kWinOpenScan, kOnTopScan, parent),
      m_windowClosing(std::move(links.windowClosing))
{
    setObjectName(kScanWindowName);
    // The client area is left to the video the tour shows.
    m_picture = new VideoSurface(SkinForm1()->clientArea());
    m_picture->setObjectName(QStringLiteral("ScanVideo"));

    ConnectSkinEvents(SkinForm1(), this, ErrorReport::Quiet);
}

frmScan::~frmScan()
{
    // A destructor must not throw; a failed detach is only logged.
    try {
        DetachCameras();
    } catch (...) {
        LogCaught(lcWindows(), "~frmScan, detaching the cameras");
    }
}

void frmScan::Form_Load()
{
    MarkLoaded();
    m_bFirst = true;
    // Clears the on-top flag of every window.
    for (bool& onTop : gOnTop)
        onTop = false;
    SkinForm1()->SkinFile(LangFilePath(LangFileName(QStringLiteral("_2.skn"))));
    if (SkinForm1()->isLoaded())
        resize(SkinForm1()->designSize());
    m_picture->setGeometry(QRect(QPoint(0, 0), ClientSize()));
}

void frmScan::Form_Activate()
{
    // Everything below runs only on the first activation.
    if (!m_bFirst)
        return;
    SkinElement& name = SkinForm1()->GetElement(QStringLiteral("ServerName"));
    // Apart from that one language, the caption is gLangScanCaption. There, n falls back to slot 1
    // for the name when gScanCam is out of range, while the number shows gScanCam as it is.
    if (gLanguage != QLatin1String("Tarsel")) {
        name.setText(gLangScanCaption);
    } else {
        const int n = gScanCam >= 1 && gScanCam <= kSlotCount ? gScanCam : 1;
        const QString t = QString::number(gScanCam) + QLatin1Char(' ') + gCam[n].ServerName;
        setWindowTitle(t);
        name.setText(t);
    }
    m_bFirst = false;
    if (!isMaximized() && !isFullScreen())
        SizeClientArea(QSize(320, 240));
    Form_Resize();  // at once, also while hidden
    SetTips(SkinForm1());
    GrayScanButtons();
}

void frmScan::GrayScanButtons()
{
    // Colour, event, snapshot, rotate and zoom are greyed, and audio shows the no-audio look.
    for (int row : {kColorCtl, kEvent, kSnapshot, kRotate, kZoom})
        ShowCell(SkinForm1(), row, kGray);
    ShowCell(SkinForm1(), kAudio, kNoAudio);
}

void frmScan::Form_Resize()
{
    const QSize c = ClientSize();
    m_picture->setGeometry(QRect(QPoint(0, 0), c));
    // The surface always follows the client area; the cameras' sizes change only while the engine
    // runs.
    if (!EngineRunning())
        return;
    // All four, so the next camera of the tour already draws at this size.
    for (int n = 1; n <= kSlotCount; ++n) {
        Cam(n).setDisplayWidth(c.width());
        Cam(n).setDisplayHeight(c.height());
    }
}

void frmScan::RefrushStatusBar()
{
    if (gScanCam < 1 || gScanCam > kSlotCount)
        return;
    const CamInfo& cam = gCam[gScanCam];
    SkinForm* skin = SkinForm1();
    skin->GetElement(QStringLiteral("IPAddress")).setText(cam.IPAddress);
    // Slot 3 gives "3 Name" in these two languages and "3.  Name" otherwise.
    const bool oneBlank =
        gLanguage == QLatin1String("TarselS") || gLanguage == QLatin1String("Tarsel");
    const QString t = QString::number(gScanCam)
                      + (oneBlank ? QStringLiteral(" ") : QStringLiteral(".  ")) + cam.ServerName;
    setWindowTitle(t);
    skin->GetElement(QStringLiteral("ServerName")).setText(t);
    skin->GetElement(QStringLiteral("Line")).setText(ConnectionText(cam));
    m_picture->setDownText(PictureDownText(cam));
}

void frmScan::Repaint() { m_picture->clearFrame(); }

void frmScan::Form_Unload()
{
    if (!MarkUnloaded())
        return;
    // The engine takes its cameras off the window before it goes.
    if (m_windowClosing)
        m_windowClosing();
    DetachCameras();
    gOnTop[kOnTopScan] = false;
    gScanMode = false;
    if (!EndProgramIfLast()) {
        // Other windows stay: the tour ends.
        gCombineMode = 0;
        // The tour timer stops only when there is an engine.
        if (engine())
            engine()->tmrScan.stop();
    }
}

void frmScan::DetachCameras()
{
    for (int n = 1; n <= kSlotCount; ++n)
        DetachCamera(n, m_picture);
}

// ------------------------------------------------------------------ looks

void frmScan::SkinForm1_MouseDown(SkinElement* element, int button)
{
    if (button == 1)
        PressLook(element);
}

void frmScan::SkinForm1_MouseUp(SkinElement* element, int button)
{
    if (button == 1)
        ReleaseLook(element);
}

// The greyed buttons keep their looks.
void frmScan::SkinForm1_MouseIn(SkinElement* element) { HoverLook(element, true); }
void frmScan::SkinForm1_MouseOut(SkinElement* element) { HoverLook(element, false); }

void frmScan::SkinForm1_Click(SkinElement* element)
{
    const QString name = element->Name();
    // Only WakeUp and OnTop act; clicks on any other element are ignored.
    if (name == QLatin1String("WakeUp"))
        BringPanelBack();
    else if (name == QLatin1String("OnTop"))
        ToggleOnTop();
}
