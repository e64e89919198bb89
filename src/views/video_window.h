// VideoWindow: what the three video windows (frmClient, frmCombineWindow,
// frmScan) share. Each is a skin-framed top-level window (SkinForm1, the
// video-window skin) whose Form_Activate runs on every activation and every
// show, and whose Form_Resize runs on every resize, both only while it is
// loaded; each sets and clears its open flag (gWinOpen) and its on-top flag
// (gOnTop), and when one closes with no other window open (the panel
// included) the program ends. Here too are the steps their buttons share:
// the wake-up (the panel brought back), keep on top, the button looks and
// tips, and, for the windows that act on a slot, the colour panel, the sound
// switch and the snapshot.
//
// Each window keeps its own handlers (Form_Load, Form_Activate, Form_Resize,
// Form_Unload, SkinForm1_*) and calls these steps from them.
#pragma once

#include "foundation/reentry_guard.h"
#include "foundation/window_registry.h"
#include "platform/procedures.h"
#include "views/colour_panel.h"
#include "views/view_buttons.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>

class frmMain;
class ImageServer;
class SkinElement;
class SkinForm;
class VideoSurface;
class WisViewer;
struct CamInfo;

// What every video window needs of the rest of the program; each window's
// links (ClientLinks, CombineLinks, ScanLinks) add their own.
struct VideoWindowLinks {
    // The engine (the camera objects and event lists of the slots).
    frmMain* engine = nullptr;
    // The control panel, loaded when it is not (the wake-up button revives a
    // closed panel); nullptr when there is none.
    std::function<QWidget*()> panel;
    // Unloads the engine, which ends the program.
    std::function<void()> unloadEngine;
};

// The colour panel of one slot as a window holds it.
struct ColourTarget {
    int slot;
    ColourPanel* panel;
    // The window's image settings of that slot.
    ColourFields fields;
    // While set the bars send nothing (m_bDonotSet, m_bSuppress(n)).
    bool& filling;
    // The window's m_bColorCtlVisible: opens or closes the panel.
    bool& shown;
};

class VideoWindow : public QWidget, public WindowLifecycle {
    Q_OBJECT
public:
    ~VideoWindow() override;

    // Runs on every activation and on every show (a window manager may never
    // activate a new window), while the window is loaded.
    virtual void Form_Activate() = 0;
    // Runs on every resize while the window is loaded.
    virtual void Form_Resize() = 0;
    // Shows the window modeless (it stays where it is when already visible).
    void ShowModeless();

    // Set at load (and by the engine when it binds a single window anew):
    // the next activation does the first-activation work.
    bool m_bFirst = true;

    SkinForm* SkinForm1() const { return m_skin; }
    // A colour procedure of this window (the panel opened or closed,
    // settings sent) runs: the colour button refuses clicks meanwhile.
    bool ColourBusy() const { return m_colourBusy.Busy(); }
    // Client area size in pixels (GetClientRect).
    QSize clientSize() const;

protected:
    // `winOpen` and `onTop` are the window's indexes in gWinOpen and gOnTop.
    VideoWindow(const VideoWindowLinks& links, std::size_t winOpen, std::size_t onTop,
                QWidget* parent);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    // --- Load and unload ---
    // Loaded and not unloaded yet.
    bool IsOpen() const { return m_loaded && !m_unloaded; }
    // Form_Load's first step: the program's icon, the open flag set, loaded.
    void MarkLoaded();
    // Form_Unload's first step: false when the window was unloaded already;
    // else it counts as unloaded from now on and hides.
    bool MarkUnloaded();
    // Clears the open flag; when no window is left open, unloads the engine
    // (the program ends) and returns true.
    bool EndProgramIfLast();
    // Resizes the window so that its client area gets `client` pixels, the
    // frame kept.
    void SizeClientArea(QSize client);

    // --- The engine and its camera objects (Cam and Viewer throw once the
    // engine is gone) ---
    frmMain* engine() const;
    // The engine is there and not unloaded.
    bool EngineRunning() const;
    ImageServer& Cam(int n);
    WisViewer& Viewer(int n);
    // Takes slot n's camera off `surface` when it draws there (a camera
    // drawing into another window is left alone); nothing once the engine
    // is unloaded.
    void DetachCamera(int n, const VideoSurface* surface);

    // --- Buttons ---
    // What the looks of the buttons depend on; here the buttons every video
    // window has (Min, Max, Close, WakeUp, OnTop), the slot buttons greyed.
    virtual viewbtn::ButtonState Buttons() const;
    // The looks for a left press, a left release, the pointer entering or
    // leaving (Max also takes the tip of the window's state).
    void PressLook(SkinElement* element);
    void ReleaseLook(SkinElement* element);
    void HoverLook(SkinElement* element, bool entering);
    // The looks of ColorCtl, Rotate and Audio for the slot's recording mode and protocol.
    void ShowRecordLooks(const CamInfo& cam, bool audioOn);
    // Every button's tip; Audio has none for a camera without sound.
    void ShowTips(const CamInfo& cam);
    // The administrator language variant shows the colour button (and the
    // button set's layout for it) only for a verified camera.
    void ShowAdminColourButton(const CamInfo& cam);
    // WakeUp: the panel (loaded again when closed) comes back shown, not
    // minimised, raised and active; the button takes its hover look.
    void BringPanelBack();
    // OnTop: the window's on-top flag switches, the window and the button follow.
    void ToggleOnTop();

    // --- What the windows that act on a slot share ---
    // A click on a skin button (by its fixed name) of a window whose buttons
    // act on `slot`. WakeUp, OnTop, Snapshot and Audio are done here. Rotate
    // turns a running idle camera's picture by a quarter; ColorCtl, where
    // allowed, switches `colourShown` (off for a stopped camera); Event
    // switches `listShown`. Returns the row of the button when the window
    // has its own part to do (Rotate turned, ColorCtl or Event switched,
    // Zoom), else -1.
    int SlotButtonClick(const QString& name, int slot, bool& colourShown, bool& listShown);
    // Opens or closes the colour panel as target.shown says, as a procedure
    // of this window. Opening a protocol-0 camera without a MAC address
    // shows the message and stops; else the camera's settings are read and
    // the bars filled (sending nothing), or a refused read closes it with
    // the hover look and the message. Both then pause (the busy pointer
    // shows only while the camera is asked: the pause holds this window's
    // colour button alone, and other windows' boxes come with the normal pointer).
    // Closing gives the button `closedCell`. `drawAtOnce`: the opened panel
    // is painted before the pause, else when the event loop next runs.
    // Asked (by the engine) while a colour procedure of this window runs:
    // done once it has ended.
    void ShowColourPanel(ColourTarget target, int closedCell, bool drawAtOnce);
    // A bar's change: the field and the value label take the value.
    static void TakeColourValue(ColourTarget target, int bar, int value);
    // Sends the slot's seven settings (with the busy pointer), then the
    // stream restarts and the window pauses (restartFirst), or the other way
    // round: a procedure of this window. Nothing while another colour
    // procedure of this window runs (the settled sends wait for its end).
    // A send the camera does not take (it refuses, or does not answer in
    // time) opens a box over the slot's panel naming the camera, and the
    // bars go back to the settings the camera holds.
    void SendColour(ColourTarget target, bool restartFirst);

    // A bar of `slot`'s panel changed: `send` (a SendColour) runs once the
    // bars have been still for kColourSettleMs and none is held by the
    // pointer, so a run of key presses or a drag costs the camera one send,
    // of the value the operator settled on. A later change of the same
    // slot replaces the send that waits.
    void SendColourWhenSettled(int slot, ColourPanel* panel, std::function<void()> send);
    // How long the bars stay still before their value is sent.
    static constexpr int kColourSettleMs = 300;

private:
    // The bars have been still for kColourSettleMs.
    void ColourSettled();
    // Sends the changes that wait, one colour procedure at a time, or waits
    // again for a bar still held.
    void SendSettledColours();
    // The colour procedures; each holds m_colourBusy while it runs.
    Task<void> ColourPanelSteps(ColourTarget target, int closedCell, bool drawAtOnce);
    Task<void> OpenOrCloseColourPanel(ColourTarget target, int closedCell, bool drawAtOnce);
    Task<void> SendColourSteps(ColourTarget target, ImageConfig config, bool restartFirst);
    // The camera did not take the settings sent: the fields and bars show
    // what it holds again, and a box over its panel says so.
    void ColourNotTaken(ColourTarget target);
    // A box about slot's image settings, over that slot's panel (the
    // window, or the combined window's cell).
    void ColourBox(const ColourTarget& target, const QString& text);
    // A colour procedure ended (not cancelled): what the engine asked
    // meanwhile, then the changes that settled meanwhile.
    void ColourProcedureEnded();
    void ActivateGuarded();
    // Asks for a file and lets slot's camera object write the snapshot (the
    // viewer for a protocol-3 camera); nothing when the dialog is cancelled
    // or the window went while it was open.
    void TakeSnapshot(int slot);
    // Switches the slot's sound (idle, running, with sound only): the
    // stream's mode for a protocol-4 camera, the viewer's sound for protocol 3.
    void AudioSwitch(int slot);
    // The camera object's part of them, once the camera has answered.
    Task<void> SaveSnapshotSteps(int slot, QString file);
    Task<void> OpenAudioSteps(int slot);

    QPointer<frmMain> m_engine;  // the engine may go first when the program ends
    std::function<QWidget*()> m_panel;
    std::function<void()> m_unloadEngine;
    std::size_t m_winOpen;
    std::size_t m_onTop;
    SkinForm* m_skin = nullptr;
    bool m_loaded = false;
    bool m_unloaded = false;
    // A colour procedure (the panel opened or closed, settings sent) is
    // under way; it waits for the camera. Another one that comes meanwhile
    // is refused (the colour button), or done after it: the engine closing
    // the panel of a stopped slot (m_colourAfter), a settled change
    // (m_colourToSend).
    ReentryGuard m_colourBusy;
    std::function<void()> m_colourAfter;
    // The settled-change timer and the sends that wait for it, by slot.
    QTimer m_colourSettle;
    struct PendingColour {
        QPointer<ColourPanel> panel;
        std::function<void()> send;
    };
    std::map<int, PendingColour> m_colourToSend;
    // By slot: the image settings its camera last gave or took.
    std::map<int, ImageConfig> m_cameraColour;
    // The window's procedures that wait; declared last, so that they are
    // cancelled first when the window goes.
    Procedures m_procedures;
};
