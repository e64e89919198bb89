// What the video windows share about their skin buttons and event lists:
// the rows and cells of the video-window button table (gViewBtn), finding
// an element's row, which cell each button shows for what the pointer does
// and for the state of the slot it acts on, and the event overlay with the
// list box the engine mirrors its lines into.
#pragma once

#include "engine/engine_windows.h"

#include <QSize>
#include <QString>
#include <optional>

class QListWidget;
class QWidget;
class SkinElement;
class SkinForm;
struct CamInfo;

namespace viewbtn {

// Rows of gViewBtn.
enum Row {
    kMin = 0,
    kMax = 1,
    kClose = 2,
    kOnTop = 3,
    kWakeUp = 4,
    kColorCtl = 5,
    kEvent = 6,
    kSnapshot = 7,
    kRotate = 8,
    kZoom = 9,
    kAudio = 10
};
// Cells of a row.
enum Cell { kNormal = 1, kDown = 2, kLeave = 3, kOver = 4, kGray = 5, kNoAudio = 6, kTip = 7 };

// A text of the video windows' section of the language pack ([frmClient]),
// or `builtIn` where the pack has none.
QString ClientText(const char* key, const char* builtIn);

// The first row whose BtnName is the element's name, or -1.
int RowOf(const SkinElement* element);
// Gives the element of `row` in `skin` the look of `cell`.
void ShowCell(SkinForm* skin, int row, int cell);
// Gives `element` the look of cell `cell` of `row`.
void Look(SkinElement* element, int row, int cell);
// Every button's tip from cell 7 of its row.
void SetTips(SkinForm* skin);

// What a slot's state allows the buttons that act on it. No camera command
// runs while the slot is in a recording mode.
bool Idle(const CamInfo& cam);
// Rotation: idle, and not a protocol-3 camera (the viewer turns nothing).
bool RotateAllowed(const CamInfo& cam);
// The colour panel: idle, and a camera that takes image settings (not protocol 3 or 4).
bool ColourAllowed(const CamInfo& cam);
// A camera with sound: protocol 3 or 4.
bool AudioCamera(const CamInfo& cam);
// The sound button's tip: why it cannot act (no sound on this camera, a
// recording mode, no sound output the last time it was tried), else its own.
QString SoundTip(const CamInfo& cam);

// What the looks of a window's buttons depend on.
struct ButtonState {
    // The slot the slot buttons (ColorCtl, Event, Snapshot, Rotate, Audio)
    // act on; none where they stay greyed (the scan window).
    const CamInfo* cam = nullptr;
    bool audioOn = false;      // that slot's gAudioOn
    bool colourShown = false;  // m_bColorCtlVisible
    bool listShown = false;    // m_bListVisible
    bool zoom = false;         // Zoom opens the zoom menu; else it keeps its greyed look
    bool onTop = false;        // the window's gOnTop flag
};
// Whether a button is greyed: its click does nothing in this state (the
// scan window's slot buttons, Zoom outside the single window, ColorCtl,
// Rotate and Audio as the slot's recording mode and protocol say). The
// keyboard's Tab passes over it.
bool Greyed(int row, const ButtonState& state);
// The cell a button shows when the left button goes down on it, when it is
// let go over it, and when the pointer enters or leaves it; nothing where
// the button keeps its look (then its click sets it, or it is greyed).
std::optional<int> PressCell(int row, const ButtonState& state);
std::optional<int> ReleaseCell(int row, const ButtonState& state);
std::optional<int> HoverCell(int row, bool entering, const ButtonState& state);

// The looks of the buttons that depend on the slot's recording mode and
// protocol: ColorCtl, Rotate and Audio.
struct RecordLooks {
    int colour;
    int rotate;
    int sound;
};
RecordLooks RecordCells(const CamInfo& cam, bool audioOn);

}  // namespace viewbtn

// The next rotation of a camera picture: 0, 90, 180, 270 and round again;
// an angle that is not one of those counts as 0.
int NextRotation(int angle);

// The event-list box of a video window (dark, one selection, long lines
// wrapped at its width), and the
// engine's view of it: lines appended at the end, the last one selected,
// the oldest removed in blocks.
QListWidget* MakeEventListWidget(QWidget* parent);
class ListWidgetEvents : public IEventListBox {
public:
    explicit ListWidgetEvents(QListWidget* list) : list_(list) {}
    void AddItem(const QString& line) override;
    int ListCount() const override;
    void SelectLast() override;
    void RemoveFirst(int count) override;

private:
    QListWidget* list_;
};

// The event overlay of a video window: the frame `frameList`, hidden until
// shown, over the whole client area, filled by the event-list box.
class EventListOverlay {
public:
    explicit EventListOverlay(QWidget* clientArea);

    QWidget* frameList() const { return m_frame; }
    QListWidget* list() const { return m_list; }
    // The engine's view of the list box.
    IEventListBox& events() { return m_events; }

    // Covers a client area of `client` pixels.
    void Layout(QSize client);
    // Covers the client area and comes to the top, or hides.
    void Show(bool show, QSize client);

private:
    QWidget* m_frame;
    QListWidget* m_list;
    ListWidgetEvents m_events;
};
