/*
 * Works out the picture cell each video-window skin button shows, and builds the event-list
 * overlay. Buttons map to rows of the shared gViewBtn table, and each row holds picture cells plus
 * a tip in cell kTip. A caller finds a button's row with RowOf and fills a ButtonState for the
 * slot the button acts on. It then asks Greyed, PressCell, ReleaseCell or HoverCell for a cell and
 * applies it with ShowCell or Look. EventListOverlay builds a hidden frame, then the list inside
 * it, then the ListWidgetEvents wrapper the engine writes through.
 */
#include "views/view_buttons.h"

#include "foundation/globals.h"
#include "platform/audio/audio_player.h"
#include "platform/image_server/camera_codes.h"
#include "platform/skin/skin_form.h"
#include "windows/language_section.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace viewbtn {

// The section is opened on every call, and with no section the UTF-8 built-in text is returned as
// it is.
QString ClientText(const char* key, const char* builtIn)
{
    const QString fallback = QString::fromUtf8(builtIn);
    const auto lang = LanguageSection::Open(QStringLiteral("frmClient"));
    return lang ? lang->Text(QString::fromLatin1(key), fallback) : fallback;
}

int RowOf(const SkinElement* element)
{
    if (!element)
        return -1;
    // A linear scan where the lowest matching row wins, so a name that appears twice always
    // resolves to its first row.
    for (int r = 0; r < kViewBtnCount; ++r)
        if (gViewBtn[r].BtnName == element->Name())
            return r;
    return -1;
}

void ShowCell(SkinForm* skin, int row, int cell)
{
    // The element is looked up by the row's BtnName on each call, and `cell` indexes BtnStr
    // unchecked.
    skin->GetElement(gViewBtn[row].BtnName).setStatePicture(gViewBtn[row].BtnStr[cell]);
}

void Look(SkinElement* element, int row, int cell)
{
    element->setStatePicture(gViewBtn[row].BtnStr[cell]);
}

void SetTips(SkinForm* skin)
{
    for (int r = 0; r < kViewBtnCount; ++r)
        skin->GetElement(gViewBtn[r].BtnName).setToolTip(gViewBtn[r].BtnStr[kTip]);
}

// The checks run in order and the first that holds wins: a recording audio camera gets the
// recording text, not the output text.
QString SoundTip(const CamInfo& cam)
{
    if (!AudioCamera(cam))
        return ClientText("strNoSound", "This camera has no sound");
    if (!Idle(cam))
        return ClientText("strSoundRecording", "No sound while a recording mode is set");
    if (SoundOutputMissing())
        return ClientText("strSoundNoOutput", "Sound on or off: no sound output was found the "
                                              "last time; press to try again");
    return gViewBtn[kAudio].BtnStr[kTip];
}

// A web-stream camera that is idle may rotate and play sound but may not open the colour panel; a
// viewer-protocol camera may only play sound.
bool Idle(const CamInfo& cam) { return cam.RecordMode == kRecordNone; }
bool RotateAllowed(const CamInfo& cam) { return Idle(cam) && cam.Protocol != kProtocolViewer; }
bool ColourAllowed(const CamInfo& cam) { return Idle(cam) && !AudioCamera(cam); }
bool AudioCamera(const CamInfo& cam)
{
    return cam.Protocol == kProtocolViewer || cam.Protocol == kProtocolWebStream;
}

namespace {

// A button that only shows the pointer: down while pressed, normal when let
// go, the hover looks in between.
bool PlainButton(int row, const ButtonState& s)
{
    // Snapshot counts as plain only with a camera, and Zoom only when the zoom flag is set;
    // otherwise they fall through to the greyed rules.
    return row == kMin || row == kMax || row == kClose || (row == kSnapshot && s.cam)
           || (row == kZoom && s.zoom);
}

}  // namespace

bool Greyed(int row, const ButtonState& s)
{
    // Min, Max, Close, OnTop and WakeUp hit the default and are never greyed.
    switch (row) {
    case kColorCtl:
        return !s.cam || !ColourAllowed(*s.cam);
    case kRotate:
        return !s.cam || !RotateAllowed(*s.cam);
    case kAudio:
        return !s.cam || !Idle(*s.cam) || !AudioCamera(*s.cam);
    case kEvent:
    case kSnapshot:
        return !s.cam;
    case kZoom:
        return !s.zoom;
    default:
        return false;
    }
}

std::optional<int> PressCell(int row, const ButtonState& s)
{
    if (PlainButton(row, s) || row == kWakeUp)
        return kDown;
    // Without a slot, every remaining button keeps its current look.
    if (!s.cam)
        return std::nullopt;
    const CamInfo& cam = *s.cam;
    if (row == kRotate && RotateAllowed(cam))
        return kDown;
    // With Enable false on an idle audio camera, this falls through to nullopt and the press
    // changes nothing.
    if (row == kAudio && Idle(cam)) {
        if (!AudioCamera(cam))
            return kNoAudio;
        // The look of the state the click will switch to.
        if (cam.Enable)
            return s.audioOn ? kOver : kDown;
    }
    return std::nullopt;  // OnTop, ColorCtl, Event take their look from the click
}

std::optional<int> ReleaseCell(int row, const ButtonState& s)
{
    if (PlainButton(row, s))
        return kNormal;
    return std::nullopt;
}

std::optional<int> HoverCell(int row, bool entering, const ButtonState& s)
{
    // The same rules serve entering and leaving; only this neutral cell differs, kOver on entry
    // and kLeave on exit.
    const int off = entering ? kOver : kLeave;
    if (PlainButton(row, s) || row == kWakeUp)
        return off;
    if (row == kOnTop)
        return s.onTop ? kDown : off;
    if (!s.cam)
        return std::nullopt;
    const CamInfo& cam = *s.cam;
    // The toggles ColorCtl, Event and Audio stay at kDown while their panel or sound is on, so
    // hovering never hides the on state.
    switch (row) {
    case kColorCtl:
        if (ColourAllowed(cam))
            return s.colourShown ? kDown : off;
        break;
    case kEvent:
        return s.listShown ? kDown : off;
    case kRotate:
        if (RotateAllowed(cam))
            return off;
        break;
    case kAudio:
        if (!Idle(cam))
            break;
        if (!AudioCamera(cam))
            return kNoAudio;
        return s.audioOn ? kDown : off;
    default:
        break;
    }
    return std::nullopt;
}

RecordLooks RecordCells(const CamInfo& cam, bool audioOn)
{
    ButtonState s;
    s.cam = &cam;
    // Example: an idle viewer-protocol camera with sound off gives kLeave, and the same camera
    // while recording gives kGray.
    const int sound = !AudioCamera(cam) ? kNoAudio : !Idle(cam) ? kGray : audioOn ? kDown : kLeave;
    return {Greyed(kColorCtl, s) ? kGray : kNormal, Greyed(kRotate, s) ? kGray : kNormal, sound};
}

}  // namespace viewbtn

// Example: 90 gives 180, 270 wraps to 0, and 45 is taken as 0 so it gives 90.
int NextRotation(int angle)
{
    const bool quarter = angle == 0 || angle == 90 || angle == 180 || angle == 270;
    const int from = quarter ? angle : 0;
    return from >= 270 ? 0 : from + 90;
}

QListWidget* MakeEventListWidget(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("ListEvent"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Long lines wrap at the overlay's width: every line is shown whole.
    list->setWordWrap(true);
    // Word wrap without eliding, no horizontal bar, and Adjust resizing together make items
    // re-wrap to the width on every resize.
    list->setTextElideMode(Qt::ElideNone);
    list->setResizeMode(QListView::Adjust);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral(
        "QListWidget { background: rgba(11, 14, 19, 235); color: #d5dce4; border: none;"
        " padding: 4px; }"
        "QListWidget::item { padding: 1px 2px; }"
        "QListWidget::item:selected { background: #2f6fd6; color: white; }"));
    return list;
}

void ListWidgetEvents::AddItem(const QString& line) { list_->addItem(line); }
int ListWidgetEvents::ListCount() const { return list_->count(); }
void ListWidgetEvents::SelectLast()
{
    // On an empty list the row is -1, so nothing is selected.
    list_->setCurrentRow(list_->count() - 1);
    list_->scrollToBottom();
}
void ListWidgetEvents::RemoveFirst(int count)
{
    // The count is clamped to the list's size, and zero or a negative count removes nothing.
    const int n = std::min(count, list_->count());
    for (int i = 0; i < n; ++i)
        delete list_->takeItem(0);
}

namespace {

QWidget* MakeFrameList(QWidget* clientArea)
{
    auto* frame = new QWidget(clientArea);
    frame->setObjectName(QStringLiteral("frameList"));
    frame->hide();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

}  // namespace

// Members are built in declaration order (frame, list, wrapper), each needing the one before;
// reordering the fields would pass uninitialised pointers.
EventListOverlay::EventListOverlay(QWidget* clientArea)
    : m_frame(MakeFrameList(clientArea)), m_list(MakeEventListWidget(m_frame)), m_events(m_list)
{
    m_frame->layout()->addWidget(m_list);
}

void EventListOverlay::Layout(QSize client) { m_frame->setGeometry(QRect(QPoint(0, 0), client)); }

void EventListOverlay::Show(bool show, QSize client)
{
    if (!show) {
        m_frame->hide();
        return;
    }
    // Sized before it is shown so it never appears at a stale size, and raised so it covers the
    // video drawn in the client area.
    Layout(client);
    m_frame->show();
    m_frame->raise();
}
