/*
 * Shows the live video of every slot in a grid of cells inside the skinned window, one cell per
 * slot, and tracks which cell is active. The constructor builds each cell's host, skin, video
 * surface and colour panel, and routes cell clicks and colour-bar changes through Guard into
 * sfCam_Click and hscr_Change. Form_Load loads the skins and sizes the client area. LayoutAndBind
 * then places the cells and binds each slot's camera or viewer to its cell's surface; Form_Resize
 * and a restore from minimised repeat it. sfCam_Click moves gCurCam and calls PutActiveBorder,
 * which redraws the frames, title, status line and button looks; the colour panel and event list
 * follow the active slot. Unload and destruction detach every camera from the cells.
 */
#include "views/frm_combine_window.h"

#include "engine/frm_main.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/helpers.h"
#include "foundation/resources.h"
#include "foundation/window_names.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/log.h"
#include "platform/skin/skin_form.h"
#include "platform/skin/skin_label.h"
#include "platform/video_viewer/wis_viewer.h"
#include "views/colour_panel.h"
#include "views/video_placement.h"
#include "views/view_buttons.h"
#include "windows/skin_events.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QWindowStateChangeEvent>
#include <exception>
#include <stdexcept>

using namespace viewbtn;

namespace {

// The look given to the four frame elements of the active cell; kInactiveFrame goes to every other
// cell's frame. PutActiveBorder applies both.
const QString kActiveFrame = QStringLiteral("BgColor 255 -");
const QString kInactiveFrame = QStringLiteral("BgColor 0 -");
// The cell skin's frame elements; PutActiveBorder sets the look of each one on every cell.
const char* const kFrameElements[4] = {"Top", "Bottom", "Left", "Right"};

// True for the two languages whose title shows the fixed combine caption instead of the slot
// number and server name.
bool fixedCaptionVariant()
{
    return gLanguage == QLatin1String("TarselS") || gLanguage == QLatin1String("Tarsel");
}

}  // namespace

frmCombineWindow::frmCombineWindow(CombineLinks links, QWidget* parent)
    : VideoWindow(links, kWinOpenCombine, kOnTopCombine, parent), m_links(std::move(links))
{
    setObjectName(kCombineWindowName);
    setWindowTitle(QStringLiteral("Combine Window"));

    QWidget* client = SkinForm1()->clientArea();
    // Slots are 1-based: m_cells[0] is never built, so every loop over the cells runs from 1 to
    // kSlotCount.
    for (int n = 1; n <= kSlotCount; ++n) {
        Cell& c = m_cells[n];
        c.host = new QWidget(client);
        c.host->setObjectName(QStringLiteral("cell%1").arg(n));
        c.skin = new SkinForm(c.host);
        c.skin->setObjectName(QStringLiteral("sfCam%1").arg(n));
        c.picture = new VideoSurface(c.skin->clientArea());
        c.picture->setObjectName(QStringLiteral("picCam%1").arg(n));
        // The window filters the surface's mouse events, so a left click on the video selects the
        // cell (see eventFilter).
        c.picture->installEventFilter(this);
        c.colour = new ColourPanel(c.skin->clientArea());
        // n is captured by value, so each panel reports its own cell; Guard runs the handler with
        // quiet error reporting, so an exception never leaves the panel's callback.
        c.colour->onChange = [this, n](int bar, int value) {
            Guard(ErrorReport::Quiet, QStringLiteral("hscr_Change"),
                  [&] { hscr_Change(n, bar, value); });
        };
        // A click on any element of the cell skin selects that cell.
        connect(c.skin, &SkinForm::Click, this, [this, n](SkinElement*) {
            Guard(ErrorReport::Quiet, QStringLiteral("sfCam_Click"), [&] { sfCam_Click(n); });
        });
        c.host->show();
    }

    // The event-list overlay is a child of the same client area as the cells, made after them.
    m_overlay = std::make_unique<EventListOverlay>(client);

    ConnectSkinEvents(SkinForm1(), this, ErrorReport::Quiet);
}

frmCombineWindow::~frmCombineWindow()
{
    for (int n = 1; n <= kSlotCount; ++n) {
        // Signals, callbacks and filters are removed before the cameras are detached, so nothing
        // calls back into a window that is being destroyed.
        m_cells[n].skin->disconnect(this);
        m_cells[n].colour->onChange = nullptr;
        m_cells[n].picture->removeEventFilter(this);
    }
    // Whatever way the window goes, no camera keeps drawing into its cells.
    try {
        DetachCameras();
    } catch (...) {
        LogCaught(lcWindows(), "~frmCombineWindow, detaching the cameras");
    }
}

VideoSurface* frmCombineWindow::picCam(int n)
{
    // Throws std::out_of_range outside 1..kSlotCount; RepaintCell relies on this check.
    if (n < 1 || n > kSlotCount)
        throw std::out_of_range("no cell for that slot");
    return m_cells[n].picture;
}

// The list and its frame belong to the overlay; these three only forward to it.
IEventListBox& frmCombineWindow::ListEvent() { return m_overlay->events(); }
QListWidget* frmCombineWindow::ListEventBox() const { return m_overlay->list(); }
QWidget* frmCombineWindow::frameList() const { return m_overlay->frameList(); }

// ------------------------------------------------------------------ lifecycle

void frmCombineWindow::Form_Load()
{
    MarkLoaded();
    // The title stays empty until the first activation, when PutActiveBorder writes it.
    setWindowTitle(QString());
    LoadSkin();
    // The skin's design size applies only when the skin loaded; the client area is then fixed
    // whatever that size was.
    if (SkinForm1()->isLoaded())
        resize(SkinForm1()->designSize());
    // A new window gets a client area of 640 x 480, whatever the skin's frame.
    SizeClientArea(QSize(kDefaultClientWidth, kDefaultClientHeight));
    // Cells are laid out and bound before the display is enabled on each camera below.
    LayoutAndBind();
    m_bColorCtlVisible = false;
    m_bListVisible = false;
    for (int n = 1; n <= kSlotCount; ++n) {
        Cam(n).setDisplayEnabled(true);
        m_bSuppress[n] = false;
        for (int i = 0; i < 3; ++i)
            m_cells[n].colour->label(i)->setCaption(gLangClientSkl[i]);
    }
    // While m_bFirst is set, Form_Activate has still to apply fonts and the active border, and
    // hscr_Change ignores every bar change.
    m_bFirst = true;
    // Clears the on-top flag of every window, not only this one's.
    for (bool& onTop : gOnTop)
        onTop = false;
    RefrushStatusBar();
}

void frmCombineWindow::LoadSkin()
{
    SkinForm1()->SkinFile(LangFilePath(LangFileName(QStringLiteral("_2.skn"))));
    for (int n = 1; n <= kSlotCount; ++n)
        m_cells[n].skin->SkinFile(LangFilePath(QStringLiteral("cam.skn")));
    for (int n = 1; n <= kSlotCount; ++n)
        m_cells[n].colour->LoadSkin(LangFilePath(QStringLiteral("Bar.skn")));
}

void frmCombineWindow::Form_Activate()
{
    if (m_bFirst) {
        ApplyLangFont();
        PutActiveBorder(gCurCam);
        m_bFirst = false;
    }
    // Zoom is greyed again at each activation; Buttons() also leaves it greyed.
    GrayZoomButton();
    // An open colour panel keeps its button in the pressed look after reactivation.
    if (m_bColorCtlVisible)
        ShowCell(SkinForm1(), kColorCtl, kDown);
}

void frmCombineWindow::ApplyLangFont()
{
    try {
        SetControlFont(ListEventBox(), true);
        for (int n = 1; n <= kSlotCount; ++n)
            for (int i = 0; i < 6; ++i)
                SetControlFont(m_cells[n].colour->label(i), true);
    } catch (...) {
        LogCaught(lcWindows(), "frmCombineWindow::ApplyLangFont");
        // The remaining controls keep their fonts.
    }
}

void frmCombineWindow::GrayZoomButton() { ShowCell(SkinForm1(), kZoom, kGray); }

void frmCombineWindow::Form_Unload()
{
    // MarkUnloaded returns false when the window is already unloaded, so a second unload does
    // nothing.
    if (!MarkUnloaded())
        return;
    // No camera may keep drawing into a cell of a window that is gone.
    DetachCameras();
    gOnTop[kOnTopCombine] = false;
    // The combine mode drops from 1 to 0 only when the program keeps running.
    if (!EndProgramIfLast() && gCombineMode == 1)
        gCombineMode = 0;
}

void frmCombineWindow::DetachCameras()
{
    for (int n = 1; n <= kSlotCount; ++n)
        DetachCamera(n, m_cells[n].picture);
}

void frmCombineWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A window restored from minimised at its old size gets no resize event;
    // it lays out and binds its cells again all the same (the engine's calls
    // while it was minimised did nothing).
    if (e->type() != QEvent::WindowStateChange || !IsOpen() || isMinimized())
        return;
    // Only a change out of the minimised state lays the cells out again; Guard keeps an exception
    // inside the event handler.
    if (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized)
        Guard(ErrorReport::Quiet, QStringLiteral("Form_Resize"), [this] { Form_Resize(); });
}

// ------------------------------------------------------------------ grid

void frmCombineWindow::Form_Resize()
{
    // A minimised window has no meaningful client size; changeEvent redoes the layout on restore.
    if (isMinimized())
        return;
    LayoutAndBind();
    EventListLayout();
}

void frmCombineWindow::LayoutAndBind()
{
    // CombinedCells gives one rectangle per cell for the client size; slot n uses cells[n - 1].
    const std::array<QRect, 4> cells = CombinedCells(clientSize());
    for (int n = 1; n <= kSlotCount; ++n) {
        Cell& c = m_cells[n];
        c.host->setGeometry(cells[n - 1]);
        // Laid out at once, also while the window is hidden (Qt defers the
        // resize events of hidden widgets).
        c.skin->setGeometry(c.host->rect());
        c.skin->clientArea()->setGeometry(c.skin->clientRect());
        c.picture->setGeometry(QRect(QPoint(0, 0), c.skin->clientRect().size()));
    }
    // Every slot is bound to its cell, whatever its Assign and Enable. The
    // video lies inside the cell's frame, so the active frame stays visible.
    for (int n = 1; n <= kSlotCount; ++n) {
        const QRect& r = cells[n - 1];
        // The frame width comes off each side: a 320 x 240 cell leaves 314 x 234 before ClampTo16.
        const int w = ClampTo16(r.width() - 2 * kCellFrame);
        const int h = ClampTo16(r.height() - 2 * kCellFrame);
        // Viewer-protocol slots get the surface and size through the viewer in one call; other
        // slots set the camera object's display, width and height one by one.
        if (gCam[n].Protocol == kProtocolViewer) {
            Viewer(n).attachWindow(m_cells[n].picture, w, h);
        } else {
            Cam(n).setDisplay(m_cells[n].picture);
            Cam(n).setDisplayWidth(w);
            Cam(n).setDisplayHeight(h);
        }
    }
}

void frmCombineWindow::EventListLayout() { m_overlay->Layout(clientSize()); }

void frmCombineWindow::RepaintCell(int n) { picCam(n)->clearFrame(); }

void frmCombineWindow::RefrushStatusBar()
{
    // The status line shows only a valid current slot, but every cell's picture gets its slot's
    // down text.
    if (gCurCam >= 1 && gCurCam <= kSlotCount)
        SkinForm1()->GetElement(QStringLiteral("Line")).setText(ConnectionText(gCam[gCurCam]));
    for (int n = 1; n <= kSlotCount; ++n)
        picCam(n)->setDownText(PictureDownText(gCam[n]));
}

bool frmCombineWindow::eventFilter(QObject* watched, QEvent* e)
{
    // A click on a cell's video is a click on the cell.
    if (e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        for (int n = 1; n <= kSlotCount; ++n) {
            // Only a release whose point still lies inside the surface counts, so a press dragged
            // off the video selects nothing.
            if (watched == m_cells[n].picture
                && m_cells[n].picture->rect().contains(
                    static_cast<QMouseEvent*>(e)->position().toPoint())) {
                Guard(ErrorReport::Quiet, QStringLiteral("sfCam_Click"), [&] { sfCam_Click(n); });
                break;
            }
        }
    }
    // The event is never consumed here; it always goes on to the base filter.
    return QWidget::eventFilter(watched, e);
}

// ------------------------------------------------------------------ active cell

void frmCombineWindow::sfCam_Click(int index)
{
    if (index < 1 || index > kSlotCount)
        return;
    // Read once, so the whole click uses the same panel state.
    const bool panelOpen = gWinOpen[kWinOpenPanel];
    // The hand-over runs only when the cell changes: a held panel button stops, an open colour
    // panel closes, and the previous slot loses its extended info. A click on the active cell only
    // redraws the border and refreshes the panel.
    if (index != gCurCam) {
        if (panelOpen && m_links.StopBtnHold)
            m_links.StopBtnHold();
        if (m_bColorCtlVisible) {
            m_bColorCtlVisible = false;
            // Runs while gCurCam still holds the old slot, so it is the previous cell's panel that
            // is hidden.
            ShowColorPanel();
        }
        gCamCfgOpen = false;
        if (panelOpen && gCurCam >= 1 && gCurCam <= kSlotCount)
            gExtInfo[gCurCam - 1] = false;
    }
    gCurCam = index;
    PutActiveBorder(index);
    if (panelOpen) {
        // Each panel link is optional; a null one is skipped.
        if (m_links.RefreshPTPanel)
            m_links.RefreshPTPanel();
        if (m_links.RefreshPanelText)
            m_links.RefreshPanelText();
        if (m_links.RefrushCamCfgBtn)
            m_links.RefrushCamCfgBtn();
    }
}

void frmCombineWindow::PutActiveBorder(int cam)
{
    if (cam < 1 || cam > kSlotCount)
        return;
    SkinForm* skin = SkinForm1();
    SkinElement& name = skin->GetElement(QStringLiteral("ServerName"));
    // For cam 2 with server name X the text is "2.  X"; the two fixed-caption languages show
    // gLangCombineCaption instead.
    const QString t = fixedCaptionVariant()
                          ? gLangCombineCaption
                          : QString::number(cam) + QStringLiteral(".  ") + gCam[cam].ServerName;
    name.setText(t);
    setWindowTitle(t);
    skin->GetElement(QStringLiteral("Line")).setText(ConnectionText(gCam[cam]));
    // Cell cam gets the active look on all four frame elements, and every other cell gets the
    // inactive one.
    for (int n = 1; n <= kSlotCount; ++n) {
        const QString& look = n == cam ? kActiveFrame : kInactiveFrame;
        for (const char* frame : kFrameElements)
            m_cells[n].skin->GetElement(QLatin1String(frame)).setStatePicture(look);
    }
    // The panel marks the new cell before it makes the slot current: the
    // buttons take slot cam's looks and tips here, whatever gCurCam still holds.
    ButtonLooksOf(cam);
    ShowTips(gCam[cam]);
    RefrushClrCtlBtn(cam);
}

// ------------------------------------------------------------------ panel refreshers

void frmCombineWindow::RecordGrayBTN(int cam)
{
    // The buttons act on the active cell: another slot's state must not set their looks.
    if (cam != gCurCam)
        return;
    ButtonLooksOf(cam);
}

void frmCombineWindow::ButtonLooksOf(int cam)
{
    if (cam < 1 || cam > kSlotCount)
        return;
    // When the slot is not Idle, an open colour panel is closed by clearing its flag and then
    // calling ShowColorPanel.
    if (!Idle(gCam[cam]) && m_bColorCtlVisible) {
        m_bColorCtlVisible = false;
        ShowColorPanel();
    }
    // gAudioOn is 0-based, hence cam - 1.
    ShowRecordLooks(gCam[cam], gAudioOn[cam - 1]);
}

void frmCombineWindow::RefrushShowClrCtl(int cam)
{
    // A report for any slot other than the active one closes an open colour panel.
    if (cam != gCurCam && m_bColorCtlVisible) {
        m_bColorCtlVisible = false;
        ShowColorPanel();
    }
}

void frmCombineWindow::RefrushListCtl(int cam)
{
    // In the same way, a report for another slot closes an open event list.
    if (cam != gCurCam && m_bListVisible) {
        m_bListVisible = false;
        ShowEventList();
    }
}

void frmCombineWindow::RefrushClrCtlBtn(int cam)
{
    if (cam >= 1 && cam <= kSlotCount)
        ShowAdminColourButton(gCam[cam]);
}

// ------------------------------------------------------------------ looks

ButtonState frmCombineWindow::Buttons() const
{
    // When gCurCam is out of range the base state is returned unchanged; otherwise the active
    // slot's camera, audio and the panel and list flags are filled in.
    ButtonState state = VideoWindow::Buttons();
    const int c = gCurCam;
    if (c < 1 || c > kSlotCount)
        return state;
    state.cam = &gCam[c];
    state.audioOn = gAudioOn[c - 1];
    state.colourShown = m_bColorCtlVisible;
    state.listShown = m_bListVisible;
    return state;  // Zoom keeps its greyed look
}

void frmCombineWindow::SkinForm1_MouseDown(SkinElement* element, int button)
{
    // Only button 1 changes looks.
    if (button == 1)
        PressLook(element);
}

void frmCombineWindow::SkinForm1_MouseUp(SkinElement* element, int button)
{
    if (button != 1)
        return;
    ReleaseLook(element);
    // After the release, the rotate button goes back to its hover look when the active slot allows
    // rotation.
    if (RowOf(element) == kRotate && RotateAllowed(gCam[gCurCam]))
        Look(element, kRotate, kOver);
}

void frmCombineWindow::SkinForm1_MouseIn(SkinElement* element) { HoverLook(element, true); }
void frmCombineWindow::SkinForm1_MouseOut(SkinElement* element) { HoverLook(element, false); }

// ------------------------------------------------------------------ clicks

void frmCombineWindow::SkinForm1_Click(SkinElement* element)
{
    // The buttons act on the active cell's slot; Zoom stays greyed.
    const int row = SlotButtonClick(element->Name(), gCurCam, m_bColorCtlVisible, m_bListVisible);
    // Of the rows SlotButtonClick reports, only the colour and event rows need work in the window.
    if (row == kColorCtl)
        ShowColorPanel();
    else if (row == kEvent)
        ShowEventList();
}

void frmCombineWindow::ShowEventList()
{
    const int c = gCurCam;
    // An open list is cleared and refilled with the engine's lines for the active slot, with the
    // last line selected and scrolled into view. Without an engine it stays empty.
    if (m_bListVisible) {
        QListWidget* list = ListEventBox();
        list->clear();
        ShowCell(SkinForm1(), kEvent, kDown);
        if (engine()) {
            const QStringList& lines = engine()->List1(c);
            if (!lines.isEmpty()) {
                list->addItems(lines);
                list->setCurrentRow(list->count() - 1);
                list->scrollToBottom();
            }
        }
    } else {
        ShowCell(SkinForm1(), kEvent, kOver);
    }
    m_overlay->Show(m_bListVisible, clientSize());
}

// ------------------------------------------------------------------ colour panel

ColourTarget frmCombineWindow::Colour(int n)
{
    // Bundles cell n's panel with slot n's entry of the seven setting arrays and the suppress and
    // visible flags.
    return {n,
            m_cells[n].colour,
            {iResolution[n], iCompression[n], iFramerate[n], iBrightness[n], iContrast[n], iHue[n],
             iLightfreq[n]},
            m_bSuppress[n],
            m_bColorCtlVisible};
}

void frmCombineWindow::ShowColorPanel()
{
    const int c = gCurCam;
    if (c < 1 || c > kSlotCount)
        return;
    // Hidden with the hover look; opened, drawn at once, before its pause.
    ShowColourPanel(Colour(c), kOver, true);
}

void frmCombineWindow::hscr_Change(int index, int bar, int value)
{
    // Ignores out-of-range cells, suppressed cells, and any change before the first activation.
    if (index < 1 || index > kSlotCount || m_bSuppress[index] || m_bFirst)
        return;
    TakeColourValue(Colour(index), bar, value);
    // The active cell's camera, as it is at the change.
    const int slot = gCurCam;
    // slot is captured by value, so ApplyColor sends to this slot even if the active cell changes
    // before the bars settle.
    SendColourWhenSettled(slot, m_cells[index].colour, [this, slot] { ApplyColor(slot); });
}

// The settings of the cell go first, then its stream restarts, then the wait.
void frmCombineWindow::ApplyColor(int slot)
{
    // An out-of-range slot sends nothing.
    if (slot >= 1 && slot <= kSlotCount)
        SendColour(Colour(slot), true);
}
