#include "views/video_window.h"

#include "engine/frm_main.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/helpers.h"
#include "foundation/language_variant.h"
#include "foundation/window_places_kept.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/log.h"
#include "platform/skin/skin_form.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"
#include "views/snapshot.h"
#include "views/video_placement.h"
#include "windows/window_places.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace viewbtn;

namespace {

// Waits of the colour panel: after opening or closing it, and after sending
// new settings.
constexpr int kColourPanelWaitMs = 1000;
constexpr int kApplyColorWaitMs = 2000;

// The camera of a slot as the boxes name it: "2 (Garden)".
QString CameraOf(int slot) { return frmMain::CameraLabel(slot); }

// Why a camera's image settings were not read or not taken.
QString NoAnswerWhy()
{
    return ClientText("strWhyNoAnswer", "the camera refused or did not answer in time.");
}

QString ImageNotReadText(int slot, const QString& why)
{
    return ClientText("strImageNotRead", "The image settings of camera %1 cannot be read: %2")
        .replace(QLatin1String("%2"), why)
        .replace(QLatin1String("%1"), CameraOf(slot));
}

// Keeps where a shown window stands (gWindowPlaces, saved in main.ini), from
// its showing on; the scan window follows the tour and is not kept.
void KeepPlace(const QWidget* window, std::size_t winOpen)
{
    if (window->isVisible() && winOpen != kWinOpenScan && winOpen < gWindowPlaces.size())
        gWindowPlaces[winOpen] = window->pos();
}

}  // namespace

VideoWindow::VideoWindow(const VideoWindowLinks& links, std::size_t winOpen, std::size_t onTop,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), m_engine(links.engine), m_panel(links.panel),
      m_unloadEngine(links.unloadEngine), m_winOpen(winOpen), m_onTop(onTop)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_skin = new SkinForm(this);
    m_colourSettle.setSingleShot(true);
    m_colourSettle.setInterval(kColourSettleMs);
    connect(&m_colourSettle, &QTimer::timeout, this, [this] { ColourSettled(); });
    // Tab passes over the buttons whose click does nothing now.
    m_skin->setGreyedRule(
        [this](const SkinElement& element) { return Greyed(RowOf(&element), Buttons()); });
}

VideoWindow::~VideoWindow()
{
    // The skin is destroyed after this window's own part; whatever it reports
    // while going must not reach handlers of a window that is gone.
    m_skin->disconnect(this);
}

QSize VideoWindow::clientSize() const { return m_skin->clientRect().size(); }

void VideoWindow::ShowModeless()
{
    if (isVisible())
        return;
    // A window nobody placed comes back where the operator left it last, on
    // a screen that still has that place.
    const std::optional<QPoint>& place =
        m_winOpen < gWindowPlaces.size() ? gWindowPlaces[m_winOpen] : std::nullopt;
    if (place && !testAttribute(Qt::WA_Moved))
        move(PlaceOnScreens(*place, frameSize(), AvailableScreens()));
    OpenInsideScreen(this);
    show();
}

// ------------------------------------------------------------------ events

bool VideoWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        ActivateGuarded();
    return QWidget::event(e);
}

void VideoWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    KeepPlace(this, m_winOpen);
    // A window manager may never activate a new window: showing counts as activating.
    ActivateGuarded();
}

void VideoWindow::ActivateGuarded()
{
    // While the program ends the engine may be gone before this window: a
    // window that comes to the front as another closes has nothing to do.
    if (IsOpen() && EngineRunning())
        Guard(ErrorReport::Quiet, QStringLiteral("Form_Activate"), [this] { Form_Activate(); });
}

void VideoWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    KeepPlace(this, m_winOpen);
}

void VideoWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (IsOpen())
        Guard(ErrorReport::Quiet, QStringLiteral("Form_Resize"), [this] { Form_Resize(); });
}

// ------------------------------------------------------------------ load and unload

void VideoWindow::MarkLoaded()
{
    setWindowIcon(QApplication::windowIcon());
    gWinOpen[m_winOpen] = true;
    m_loaded = true;
}

bool VideoWindow::MarkUnloaded()
{
    if (m_unloaded)
        return false;
    m_unloaded = true;
    hide();
    return true;
}

bool VideoWindow::EndProgramIfLast()
{
    gWinOpen[m_winOpen] = false;
    if (std::find(gWinOpen.begin(), gWinOpen.end(), true) != gWinOpen.end())
        return false;
    if (m_unloadEngine)
        m_unloadEngine();
    return true;
}

void VideoWindow::SizeClientArea(QSize client)
{
    resize(ClientSizingOuter(size(), clientSize(), client, 1, 1));
}

// ------------------------------------------------------------------ engine

frmMain* VideoWindow::engine() const { return m_engine; }

bool VideoWindow::EngineRunning() const { return m_engine && !m_engine->IsUnloaded(); }

ImageServer& VideoWindow::Cam(int n)
{
    if (!m_engine)
        throw std::logic_error("the engine is gone");
    return m_engine->Cam(n);
}

WisViewer& VideoWindow::Viewer(int n)
{
    if (!m_engine)
        throw std::logic_error("the engine is gone");
    return m_engine->WisViewer1(n);
}

void VideoWindow::DetachCamera(int n, const VideoSurface* surface)
{
    if (EngineRunning() && Cam(n).display() == surface)
        Cam(n).setDisplay(nullptr);
}

// ------------------------------------------------------------------ buttons

ButtonState VideoWindow::Buttons() const
{
    ButtonState state;
    state.onTop = gOnTop[m_onTop];
    return state;
}

void VideoWindow::PressLook(SkinElement* element)
{
    const int row = RowOf(element);
    if (const std::optional<int> cell = PressCell(row, Buttons()))
        Look(element, row, *cell);
}

void VideoWindow::ReleaseLook(SkinElement* element)
{
    const int row = RowOf(element);
    if (const std::optional<int> cell = ReleaseCell(row, Buttons()))
        Look(element, row, *cell);
}

void VideoWindow::HoverLook(SkinElement* element, bool entering)
{
    const int row = RowOf(element);
    if (const std::optional<int> cell = HoverCell(row, entering, Buttons()))
        Look(element, row, *cell);
    if (row == kMax && entering)
        element->setToolTip(isMaximized() ? gMaxTipMaximized : gMaxTipNormal);
    // The sound button's tip follows the sound output, which any camera may find missing.
    if (row == kAudio && entering) {
        if (const ButtonState s = Buttons(); s.cam)
            element->setToolTip(SoundTip(*s.cam));
    }
}

void VideoWindow::ShowRecordLooks(const CamInfo& cam, bool audioOn)
{
    const RecordLooks looks = RecordCells(cam, audioOn);
    ShowCell(m_skin, kColorCtl, looks.colour);
    ShowCell(m_skin, kRotate, looks.rotate);
    ShowCell(m_skin, kAudio, looks.sound);
    m_skin->GetElement(gViewBtn[kAudio].BtnName).setToolTip(SoundTip(cam));
}

void VideoWindow::ShowTips(const CamInfo& cam)
{
    SetTips(m_skin);
    // A sound button that cannot act says why.
    m_skin->GetElement(gViewBtn[kAudio].BtnName).setToolTip(SoundTip(cam));
}

void VideoWindow::ShowAdminColourButton(const CamInfo& cam)
{
    if (CurrentVariant() != LangVariant::DADODEZE)
        return;
    m_skin->GetElement(gViewBtn[kColorCtl].BtnName).setAlpha(cam.AdminVerified ? 0 : 255);
    m_skin->GetElement(QStringLiteral("LBtnSet")).setLayoutValue(cam.AdminVerified ? 84 : 62);
}

void VideoWindow::BringPanelBack()
{
    if (QWidget* panel = m_panel ? m_panel() : nullptr) {
        if (!panel->isVisible())
            panel->show();
        panel->setWindowState(panel->windowState() & ~(Qt::WindowMinimized));
        panel->raise();
        panel->activateWindow();
    }
    ShowCell(m_skin, kWakeUp, kOver);
}

void VideoWindow::ToggleOnTop()
{
    bool& onTop = gOnTop[m_onTop];
    onTop = !onTop;
    ShowCell(m_skin, kOnTop, onTop ? kDown : kOver);
    SetTopMost(this, onTop);
}

// ------------------------------------------------------------------ slot commands

int VideoWindow::SlotButtonClick(const QString& name, int slot, bool& colourShown, bool& listShown)
{
    CamInfo& cam = gCam[slot];
    if (name == QLatin1String("WakeUp")) {
        BringPanelBack();
    } else if (name == QLatin1String("OnTop")) {
        ToggleOnTop();
    } else if (name == QLatin1String("Rotate")) {
        if (RotateAllowed(cam) && cam.Assign && cam.Enable) {
            cam.RotateAngle = NextRotation(cam.RotateAngle);
            Cam(slot).setRotateAngle(cam.RotateAngle);
            return kRotate;
        }
    } else if (name == QLatin1String("ColorCtl")) {
        // Refused while a colour procedure of this window waits for the camera.
        if (!ColourBusy() && ColourAllowed(cam)
            && (CurrentVariant() != LangVariant::DADODEZE || cam.AdminVerified)) {
            colourShown = cam.Enable ? !colourShown : false;
            return kColorCtl;
        }
    } else if (name == QLatin1String("Snapshot")) {
        TakeSnapshot(slot);
    } else if (name == QLatin1String("Event")) {
        listShown = !listShown;
        return kEvent;
    } else if (name == QLatin1String("Zoom")) {
        return kZoom;
    } else if (name == QLatin1String("Audio")) {
        AudioSwitch(slot);
    }
    return -1;
}

void VideoWindow::TakeSnapshot(int slot)
{
    const bool p3 = gCam[slot].Protocol == kProtocolViewer;
    const QPointer<VideoWindow> self(this);
    const QString file =
        AskSnapshotFile(this, gCam[slot].Protocol, [&] { return self && !m_unloaded; });
    if (file.isEmpty())
        return;
    if (p3) {
        if (!Viewer(slot).saveSnapshot(file))
            ui().ShowBoxOver(this, SnapshotFailureText(file), MsgIcon::Warning, gAppTitle);
        return;
    }
    // The camera object writes the picture once the camera has sent it.
    m_procedures.Start(SaveSnapshotSteps(slot, file), QStringLiteral("Snapshot"));
}

Task<void> VideoWindow::SaveSnapshotSteps(int slot, QString file)
{
    const bool saved = co_await Cam(slot).saveSnapshot(file, 0);
    if (!saved)
        ui().ShowBoxOver(this, SnapshotFailureText(file), MsgIcon::Warning, gAppTitle);
}

void VideoWindow::AudioSwitch(int slot)
{
    const CamInfo& cam = gCam[slot];
    if (!Idle(cam) || !AudioCamera(cam) || !cam.Enable)
        return;
    bool& on = gAudioOn[slot - 1];
    on = !on;
    if (cam.Protocol == kProtocolWebStream) {
        Cam(slot).setStreamMode(on ? 3 : 1);
        Cam(slot).applyStreamMode();
    } else if (on) {
        m_procedures.Start(OpenAudioSteps(slot), QStringLiteral("Audio"));
    } else {
        Viewer(slot).audioOff();
    }
}

Task<void> VideoWindow::OpenAudioSteps(int slot)
{
    co_await Cam(slot).openAudio(gCamNonce[slot - 1]);
    // The sound may have been switched off, or the slot stopped, meanwhile.
    const CamInfo& cam = gCam[slot];
    if (gAudioOn[slot - 1] && cam.Enable && Idle(cam))
        Viewer(slot).audioOn();
}

void VideoWindow::ShowColourPanel(ColourTarget target, int closedCell, bool drawAtOnce)
{
    if (m_colourBusy.Busy()) {
        // The engine's own event (a slot that stopped, another cell made
        // current) while a colour procedure waits for the camera: done after
        // it, as the panel then stands (the operator's click is refused
        // before it gets here).
        m_colourAfter = [this, target, closedCell, drawAtOnce] {
            ShowColourPanel(target, closedCell, drawAtOnce);
        };
        return;
    }
    m_procedures.Start(ColourPanelSteps(target, closedCell, drawAtOnce),
                       QStringLiteral("ShowColourPanel"));
}

Task<void> VideoWindow::ColourPanelSteps(ColourTarget target, int closedCell, bool drawAtOnce)
{
    {
        const ReentryGuard::Hold colourBusy(m_colourBusy);
        try {
            co_await OpenOrCloseColourPanel(target, closedCell, drawAtOnce);
        } catch (...) {
            LogCaught(lcWindows(), "VideoWindow::ShowColourPanel");
            // A failing camera call ends the procedure quietly; the pointer is back to normal.
            target.filling = false;
        }
    }
    ColourProcedureEnded();
}

Task<void> VideoWindow::OpenOrCloseColourPanel(ColourTarget target, int closedCell, bool drawAtOnce)
{
    const CamInfo& cam = gCam[target.slot];
    ColourPanel* panel = target.panel;
    if (!target.shown) {
        ShowCell(m_skin, kColorCtl, closedCell);
        panel->hide();
        co_await ui().Delay(kColourPanelWaitMs);
        co_return;
    }
    if (cam.Protocol == kProtocolServer) {
        if (cam.MacAddress.isEmpty()) {
            target.shown = false;
            ColourBox(target, ImageNotReadText(target.slot,
                                               ClientText("strWhyNoMac",
                                                          "its MAC address is not known; search "
                                                          "for the camera and add it again.")));
            co_return;
        }
        Cam(target.slot).setMacAddress(cam.MacAddress);
    }
    ImageConfig config = target.fields.Config();
    int result;
    {
        const BusyPointer busy;  // until the camera has answered
        result = co_await Cam(target.slot).getImageConfig(config, 0);
    }
    if (!ImageServer::IsTrue(result)) {
        target.shown = false;
        ShowCell(m_skin, kColorCtl, kOver);
        panel->hide();
        ColourBox(target, ImageNotReadText(target.slot, NoAnswerWhy()));
    } else {
        m_cameraColour[target.slot] = config;
        target.fields.Store(config);
        ShowCell(m_skin, kColorCtl, kDown);
        panel->show();
        panel->raise();
        target.filling = true;
        panel->SetValue(ColourPanel::kBrightness, target.fields.brightness);
        panel->SetValue(ColourPanel::kContrast, target.fields.contrast);
        panel->SetValue(ColourPanel::kHue, target.fields.hue);
        target.filling = false;
        // Painted, values and all, before the pause or when the event loop
        // next runs. Only the panel is painted: no other event runs in the middle of this.
        if (drawAtOnce)
            panel->repaint();
        else
            panel->update();
    }
    co_await ui().Delay(kColourPanelWaitMs);
}

void VideoWindow::TakeColourValue(ColourTarget target, int bar, int value)
{
    target.fields.OfBar(bar) = qint16(value);
    target.panel->SetValueText(bar, value);
    target.panel->update();
}

void VideoWindow::SendColour(ColourTarget target, bool restartFirst)
{
    if (m_colourBusy.Busy())
        return;  // one colour procedure at a time; the settled sends wait for its end
    const ImageConfig config = target.fields.Config();
    m_procedures.Start(SendColourSteps(target, config, restartFirst), QStringLiteral("SendColour"));
}

Task<void> VideoWindow::SendColourSteps(ColourTarget target, ImageConfig config, bool restartFirst)
{
    const int slot = target.slot;
    {
        const ReentryGuard::Hold colourBusy(m_colourBusy);
        try {
            int result = 0;
            {
                const BusyPointer busy;  // until the camera has answered
                result = co_await Cam(slot).setImageConfig(config);
            }
            if (!ImageServer::IsTrue(result)) {
                ColourNotTaken(target);
            } else {
                m_cameraColour[slot] = config;
                if (restartFirst)
                    co_await RestartCam(slot);
                co_await ui().Delay(kApplyColorWaitMs);
                if (!restartFirst)
                    co_await RestartCam(slot);
            }
        } catch (...) {
            LogCaught(lcWindows(), "VideoWindow::SendColour");
            // A failing camera call ends this send quietly; the others go on.
        }
    }
    ColourProcedureEnded();
}

void VideoWindow::ColourNotTaken(ColourTarget target)
{
    const int slot = target.slot;
    // A change that waits would send the same refused values again.
    m_colourToSend.erase(slot);
    if (const auto known = m_cameraColour.find(slot); known != m_cameraColour.end()) {
        target.fields.Store(known->second);
        if (target.panel) {
            target.filling = true;
            target.panel->SetValue(ColourPanel::kBrightness, target.fields.brightness);
            target.panel->SetValue(ColourPanel::kContrast, target.fields.contrast);
            target.panel->SetValue(ColourPanel::kHue, target.fields.hue);
            target.filling = false;
            target.panel->update();
        }
    }
    ColourBox(target,
              ClientText("strImageNotSent",
                         "Camera %1 did not take the new image settings: %2 The bars show the "
                         "camera's settings again.")
                  .replace(QLatin1String("%2"), NoAnswerWhy())
                  .replace(QLatin1String("%1"), CameraOf(slot)));
}

void VideoWindow::ColourBox(const ColourTarget& target, const QString& text)
{
    // Over the slot's panel when it shows, else over what holds it.
    QWidget* owner = this;
    if (target.panel)
        owner = target.panel->isVisible() ? static_cast<QWidget*>(target.panel)
                                          : target.panel->parentWidget();
    ui().ShowBoxOver(owner ? owner : this, text, MsgIcon::Warning, gAppTitle);
}

void VideoWindow::ColourProcedureEnded()
{
    if (const std::function<void()> after = std::exchange(m_colourAfter, nullptr)) {
        try {
            after();
        } catch (...) {
            LogCaught(lcWindows(), "VideoWindow, the colour panel after a colour procedure");
        }
    }
    // Changes that settled while the camera was busy go now (after the
    // settling time of those that did not).
    if (!m_colourToSend.empty() && !m_colourSettle.isActive())
        m_colourSettle.start();
}

void VideoWindow::SendColourWhenSettled(int slot, ColourPanel* panel, std::function<void()> send)
{
    m_colourToSend[slot] = PendingColour{panel, std::move(send)};
    m_colourSettle.start();  // from this change on
}

void VideoWindow::ColourSettled() { SendSettledColours(); }

void VideoWindow::SendSettledColours()
{
    // One colour procedure at a time: what waits goes when the running one ends.
    bool held = false;
    for (auto it = m_colourToSend.begin(); it != m_colourToSend.end() && !m_colourBusy.Busy();) {
        if (it->second.panel && it->second.panel->Dragging()) {
            // Still held: sent once the drag ends and the bar is still.
            held = true;
            ++it;
            continue;
        }
        const std::function<void()> send = std::move(it->second.send);
        it = m_colourToSend.erase(it);
        try {
            send();
        } catch (...) {
            LogCaught(lcWindows(), "VideoWindow::SendSettledColours");
            // A failing camera call ends this send quietly; the others go on.
        }
    }
    if (held && !m_colourBusy.Busy())
        m_colourSettle.start();
}
