/*
 * The single-camera window for one slot. The constructor builds the picture surface, the
 * event-list overlay, the colour panel and the toolbar, and routes their events into the window's
 * handlers under Guard. Form_Load binds the slot's camera to the picture and loads the skins, the
 * event list, the status texts and the toolbar; the first Form_Activate afterwards sets fonts and
 * the starting size. Layout keeps placement_, the picture's rectangle in the client area, in fit
 * or zoom mode, taken from the toolbar's checked entry. Form_Unload and the destructor detach the
 * camera from the picture, and RegisterClientWindows makes one factory per slot.
 */
#include "views/frm_client.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/helpers.h"
#include "foundation/resources.h"
#include "platform/image_server/camera_codes.h"
#include "platform/image_server/image_server.h"
#include "platform/image_server/video_surface.h"
#include "platform/log.h"
#include "platform/skin/skin_form.h"
#include "platform/skin/skin_label.h"
#include "platform/skin/skin_report.h"
#include "platform/toolbar/tool_bar.h"
#include "platform/video_viewer/wis_viewer.h"
#include "views/colour_panel.h"
#include "views/video_placement.h"
#include "views/view_buttons.h"
#include "windows/skin_events.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <exception>
#include <stdexcept>

using namespace viewbtn;

namespace {

// The window acts on these toolbar IDs; LoadToolbar adds its own entries when the loaded layout
// lacks them.
const QString kFitTool = QStringLiteral("ID_FitWindow");
const QString kZoomMenu = QStringLiteral("ID_ZoomMenu");

// The viewer's parameters before each zoom step of a protocol-3 camera.
const QString kZoomStepKey = QStringLiteral("qzvm");
constexpr int kZoomStepValue = 12;

// Used in the base-class initializer, so a slot outside 1..kSlotCount throws before VideoWindow is
// built and no window exists for it.
int ValidSlot(int slot)
{
    if (slot < 1 || slot > kSlotCount)
        throw std::out_of_range("no camera slot for a window");
    return slot;
}

}  // namespace

// The base is built before clientWindow_, so it gets links before clientWindow is moved out of
// them.
frmClient::frmClient(int slot, ClientLinks links, QWidget* parent)
    : VideoWindow(links, ValidSlot(slot), OnTopIndexOfSlot(slot), parent), n_(slot),
      clientWindow_(std::move(links.clientWindow))
{
    setObjectName(ClientWindowName(slot));
    setWindowTitle(QStringLiteral("Cam%1").arg(slot));

    // The picture, the overlay and the colour panel all live in the skin's client area.
    QWidget* client = SkinForm1()->clientArea();

    picture_ = new VideoSurface(client);
    picture_->setObjectName(QStringLiteral("Picture1"));
    // The filter hands the picture's mouse events to the Picture1_ handlers; the pointer also
    // shows whether the picture can be dragged.
    picture_->installEventFilter(this);
    picture_->setMouseTracking(true);  // the pointer shows where the picture can be dragged

    overlay_ = std::make_unique<EventListOverlay>(client);

    // The colour panel over the top-left corner of the video; ShowColorCtl_Fun opens it.
    colour_ = new ColourPanel(client);
    // Each bar change runs hscr_Change under Guard with a quiet report, named after the handler.
    colour_->onChange = [this](int bar, int value) {
        Guard(ErrorReport::Quiet, QStringLiteral("hscr_Change"), [&] { hscr_Change(bar, value); });
    };

    tbr1_ = new ActiveToolBar(this);
    connect(tbr1_, &ActiveToolBar::ToolClick, this, [this](Tool* tool) {
        Guard(ErrorReport::Quiet, QStringLiteral("tbr1_ToolClick"), [&] { tbr1_ToolClick(tool); });
    });

    ConnectSkinEvents(SkinForm1(), this, ErrorReport::Quiet);
}

frmClient::~frmClient()
{
    // The colour panel and toolbar are destroyed after this window's own part;
    // whatever they report while going must not reach handlers of a window
    // that is gone.
    if (colour_)
        colour_->onChange = nullptr;
    for (QObject* child :
         {static_cast<QObject*>(colour_->SkinForm2()), static_cast<QObject*>(tbr1_)})
        if (child)
            child->disconnect(this);
    if (picture_)
        picture_->removeEventFilter(this);
    // Whatever way the window goes, no camera keeps drawing into its picture.
    try {
        DetachCamera(n_, picture_);
    } catch (...) {
        // The error is only logged, so the rest of the destruction goes on.
        LogCaught(lcWindows(), "~frmClient, detaching the camera");
    }
}

VideoSurface* frmClient::Picture1() { return picture_; }
SkinForm* frmClient::SkinForm2() const { return colour_->SkinForm2(); }
SkinLabel* frmClient::label(int i) const { return colour_->label(i); }
IEventListBox& frmClient::ListEvent() { return overlay_->events(); }
QListWidget* frmClient::ListEventBox() const { return overlay_->list(); }
QWidget* frmClient::frameList() const { return overlay_->frameList(); }

// ------------------------------------------------------------------ lifecycle

void frmClient::Form_Load()
{
    MarkLoaded();
    EventListLayout();
    // Handed over whatever the protocol; the engine's binding decides who draws.
    Cam(n_).setDisplay(picture_);
    // While m_bFirst is set, the next Form_Activate runs its one-time part and hscr_Change ignores
    // bar changes.
    m_bFirst = true;
    gOnTop[OnTopIndexOfSlot(n_)] = false;
    m_bColorCtlVisible = false;
    m_bListVisible = false;
    // Cleared here so that, after the first activation, bar changes reach the camera again.
    m_bDonotSet = false;
    LoadSkin();
    LoadEventList();
    RefrushStatusBar();
    // Only the three name labels take language captions; labels 3..5 show values through
    // SetValueText.
    for (int i = 0; i < 3; ++i)
        colour_->label(i)->setCaption(gLangClientSkl[i]);
    LoadToolbar();
}

void frmClient::LoadSkin()
{
    SkinForm1()->SkinFile(LangFilePath(LangFileName(QStringLiteral("_2.skn"))));
    colour_->LoadSkin(LangFilePath(QStringLiteral("Bar.skn")));
    // The design size is applied only before the window is shown, so a visible window keeps the
    // operator's size.
    if (SkinForm1()->isLoaded() && !isVisible())
        resize(SkinForm1()->designSize());
}

void frmClient::LoadToolbar()
{
    tbr1_->LoadLayout(LangFilePath(LangFileName(QStringLiteral(".atb"))));
    // The window acts on these IDs whatever the file holds; a layout without
    // them gets the window's own zoom menu.
    if (!tbr1_->hasPopup(kZoomMenu) || !tbr1_->Tools(kFitTool)) {
        SkinReport(
            QStringLiteral("toolbar layout has no zoom menu; frmClient%1 uses its own").arg(n_));
        // The fallback menu holds the fit entry, then the seven zoom factors, each with an ID of
        // "ID_" plus its factor.
        const char* factors[] = {"x1", "x1.5", "x2", "x2.5", "x3", "x3.5", "x4"};
        QStringList entries{kFitTool};
        tbr1_->addTool(kFitTool, QStringLiteral("Fit Window"), QStringLiteral("Zoom"), true, true);
        for (const char* f : factors) {
            const QString id = QStringLiteral("ID_") + QLatin1String(f);
            tbr1_->addTool(id, QLatin1String(f), QStringLiteral("Zoom"), true, false);
            entries << id;
        }
        tbr1_->addPopup(kZoomMenu, QStringLiteral("ZoomMenu"), entries);
    }
}

void frmClient::Form_Activate()
{
    // Display is re-enabled on every activation; Form_Unload disables it.
    Cam(n_).setDisplayEnabled(true);
    if (m_bFirst) {
        ApplyLangFont();
        // The toolbar's font is adjusted by SetControlFont on a copy and then put back on the
        // toolbar.
        QFont font = tbr1_->font();
        SetControlFont(font);
        tbr1_->setFont(font);
        if (Tool* fit = tbr1_->Tools(kFitTool))
            fit->setCaption(gLangPopup[2]);
        // A new window starts with a 320 x 240 client area unless it is maximized or full screen.
        if (!isMaximized() && !isFullScreen())
            SizeClientArea(QSize(320, 240));
        RecordGrayBTN();
        m_bFirst = false;
    }
    ShowTips(gCam[n_]);
    RefrushStatusBar();
}

void frmClient::ApplyLangFont()
{
    try {
        SetControlFont(ListEventBox(), true);
        for (int i = 0; i < 6; ++i)
            SetControlFont(colour_->label(i), true);
    } catch (...) {
        LogCaught(lcWindows(), "frmClient::ApplyLangFont");
        // The remaining controls keep their fonts.
    }
}

void frmClient::Form_Unload()
{
    // When MarkUnloaded returns false, nothing below runs.
    if (!MarkUnloaded())
        return;
    gOnTop[OnTopIndexOfSlot(n_)] = false;
    // The camera is only touched while the engine runs.
    if (EngineRunning()) {
        Cam(n_).setDisplayEnabled(false);
        // The camera must not draw into a window that is gone.
        DetachCamera(n_, picture_);
    }
    EndProgramIfLast();
}

// ------------------------------------------------------------------ layout

bool frmClient::FitChecked() const
{
    const Tool* fit = tbr1_->Tools(kFitTool);
    // With no fit entry on the toolbar, the window counts as being in fit mode.
    return !fit || fit->State() == 1;
}

void frmClient::Form_Resize()
{
    ResizeVideo();
    EventListLayout();
}

void frmClient::ResizeVideo()
{
    // In fit mode the picture fills the client area, and the camera object's display size is the
    // client size; a viewer-protocol camera is attached again with both sizes clamped by
    // ClampTo16.
    const QSize c = clientSize();
    if (FitChecked()) {
        PlacePicture(QRectF(0, 0, c.width(), c.height()));
        Cam(n_).setDisplayWidth(c.width());
        Cam(n_).setDisplayHeight(c.height());
        if (gCam[n_].Protocol == kProtocolViewer)
            Viewer(n_).attachWindow(picture_, ClampTo16(c.width()), ClampTo16(c.height()));
        return;
    }
    // Zoom: the zoomed size stays and the picture is centred again. When the
    // camera object's size is no longer the zoom of its picture (the slot
    // was bound to another window meanwhile, or the camera's picture size
    // changed), the zoom is taken again, so the picture area always has the
    // zoomed size.
    const double f = CheckedZoomFactor();
    // f is 0 when no zoom entry is checked; the picture is then centred at the camera object's
    // current display size.
    if (f > 0) {
        const QSize zoomed = ZoomedSize(f);
        if (!zoomed.isEmpty() && zoomed != QSize(Cam(n_).displayWidth(), Cam(n_).displayHeight())) {
            Zoom(f);
            return;
        }
    }
    PlacePicture(CentredPicture(c, QSize(Cam(n_).displayWidth(), Cam(n_).displayHeight())));
}

double frmClient::CheckedZoomFactor() const
{
    // The first checked entry in this order gives the factor.
    for (const char* id : {"ID_x1", "ID_x1.5", "ID_x2", "ID_x2.5", "ID_x3", "ID_x3.5", "ID_x4"}) {
        const Tool* tool = tbr1_->Tools(QLatin1String(id));
        if (tool && tool->State() == 1)
            return ZoomFactorOf(tool->ID()).value_or(0);
    }
    return 0;
}

void frmClient::PlacePicture(const QRectF& placement)
{
    // placement_ keeps fractions; PictureGeometry turns it into the widget's pixel geometry.
    placement_ = placement;
    picture_->setGeometry(PictureGeometry(placement));
}

void frmClient::EventListLayout() { overlay_->Layout(clientSize()); }

void frmClient::tbr1_ToolClick(Tool* tool)
{
    if (!tool)
        return;
    // Only zoom entries give a factor, and a factor of 0 stands for the fit entry.
    const std::optional<double> factor = ZoomFactorOf(tool->ID());
    // A click that left its entry unchecked changes nothing.
    if (!factor || tool->State() == 0)
        return;
    if (*factor == 0)
        Fit();
    else
        Zoom(*factor);
}

void frmClient::Fit()
{
    const QSize c = clientSize();
    Cam(n_).setDisplayHeight(c.height());
    Cam(n_).setDisplayWidth(c.width());
    // The placement is read back from the camera object, so it holds the sizes the camera kept.
    PlacePicture(QRectF(0, 0, Cam(n_).displayWidth(), Cam(n_).displayHeight()));
    if (gCam[n_].Protocol == kProtocolViewer)
        Viewer(n_).attachWindow(picture_, ClampTo16(RoundHalfEven(placement_.width())),
                                ClampTo16(RoundHalfEven(placement_.height())));
}

QSize frmClient::ZoomedSize(double factor)
{
    // A viewer-protocol camera is scaled from the viewer's source size, with no turn.
    if (gCam[n_].Protocol == kProtocolViewer)
        return QSize(ScaleBy(Viewer(n_).sourceWidth(), factor),
                     ScaleBy(Viewer(n_).sourceHeight(), factor));
    const QSize zoomed(ScaleBy(Cam(n_).sourceWidth(), factor),
                       ScaleBy(Cam(n_).sourceHeight(), factor));
    // A picture turned by a quarter is as wide as the camera's is high.
    const int angle = Cam(n_).rotateAngle();
    // For example, a 1280 x 960 source zoomed x2 and turned 90 degrees gives a 1920 x 2560 area,
    // not 2560 x 1920.
    return angle == 90 || angle == 270 ? zoomed.transposed() : zoomed;
}

void frmClient::Zoom(double factor)
{
    const QSize c = clientSize();
    if (gCam[n_].Protocol == kProtocolViewer)
        Viewer(n_).zoomStep(kZoomStepKey, kZoomStepValue);
    const QSize zoomed = ZoomedSize(factor);
    Cam(n_).setDisplayHeight(zoomed.height());
    Cam(n_).setDisplayWidth(zoomed.width());
    // The zoomed picture is centred in the client area at the size the camera object now holds.
    PlacePicture(CentredPicture(c, QSize(Cam(n_).displayWidth(), Cam(n_).displayHeight())));
    if (gCam[n_].Protocol == kProtocolViewer)
        Viewer(n_).attachWindow(picture_, ClampTo16(RoundHalfEven(placement_.width())),
                                ClampTo16(RoundHalfEven(placement_.height())));
}

bool frmClient::eventFilter(QObject* watched, QEvent* e)
{
    // Events of other objects go straight to the base filter.
    if (watched != picture_)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Buttons are numbered 1 left, 2 right, 4 middle and 0 for any other, as the handlers
        // expect.
        const int button = me->button() == Qt::LeftButton     ? 1
                           : me->button() == Qt::RightButton  ? 2
                           : me->button() == Qt::MiddleButton ? 4
                                                              : 0;
        const QPointF pos = me->position();
        Guard(ErrorReport::Quiet, QStringLiteral("Picture1_MouseDown"),
              [&] { Picture1_MouseDown(button, pos); });
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPointF pos = me->position();
        const Qt::MouseButtons buttons = me->buttons();
        Guard(ErrorReport::Quiet, QStringLiteral("Picture1_MouseMove"),
              [&] { Picture1_MouseMove(buttons, pos); });
        break;
    }
    case QEvent::MouseButtonRelease:
        Guard(ErrorReport::Quiet, QStringLiteral("Picture1_MouseUp"),
              [this] { Picture1_MouseUp(); });
        break;
    default:
        break;
    }
    // The base result is returned for handled events too, so the picture still gets its mouse
    // events.
    return QWidget::eventFilter(watched, e);
}

void frmClient::Picture1_MouseDown(int button, QPointF pos)
{
    // A click on the picture brings the on-top windows forward first.
    ReassertOnTop();
    const QSize c = clientSize();
    // DragStarts decides from the mode, the picture size and the client size whether this press
    // begins a pan; the start point is kept in whole pixels.
    if (DragStarts(FitChecked(), placement_.size(), c, button)) {
        m_iDrag = 1;
        m_lDragX = RoundHalfEven(pos.x());
        m_lDragY = RoundHalfEven(pos.y());
        picture_->setCursor(Qt::SizeAllCursor);
    } else {
        m_iDrag = 0;
        picture_->unsetCursor();
    }
}

void frmClient::Picture1_MouseMove(Qt::MouseButtons buttons, QPointF pos)
{
    const QSize c = clientSize();
    switch (PointerOver(FitChecked(), placement_.size(), c, m_iDrag != 0)) {
    case PicturePointer::SizeAll:
        picture_->setCursor(Qt::SizeAllCursor);
        break;
    case PicturePointer::Hand:
        picture_->setCursor(Qt::PointingHandCursor);
        break;
    case PicturePointer::Default:
        picture_->unsetCursor();
        break;
    }
    // Panning needs the left button alone (left with right held does not pan) and a drag begun by
    // MouseDown.
    if (buttons != Qt::LeftButton || m_iDrag != 1)
        return;
    // The start point stays: the position is measured on the moving picture,
    // so the grabbed point stays under the pointer.
    QRectF p = placement_;
    // Each axis pans only when the picture is larger than the client area along it; PanStep gives
    // the new edge.
    if (pos.x() != m_lDragX && p.width() > c.width())
        p.moveLeft(PanStep(p.left(), pos.x() - double(m_lDragX), p.width(), c.width()));
    if (pos.y() != m_lDragY && p.height() > c.height())
        p.moveTop(PanStep(p.top(), pos.y() - double(m_lDragY), p.height(), c.height()));
    // Unchanged placements are not placed again.
    if (p != placement_)
        PlacePicture(p);
}

void frmClient::Picture1_MouseUp()
{
    m_iDrag = 0;
    picture_->unsetCursor();
}

// ------------------------------------------------------------------ looks

ButtonState frmClient::Buttons() const
{
    ButtonState state = VideoWindow::Buttons();
    state.cam = &gCam[n_];
    // gAudioOn is indexed from 0, while gCam is indexed by the slot number itself.
    state.audioOn = gAudioOn[n_ - 1];
    state.colourShown = m_bColorCtlVisible;
    state.listShown = m_bListVisible;
    state.zoom = true;
    return state;
}

void frmClient::SkinForm1_MouseDown(SkinElement* element, int button)
{
    if (button != 1)
        return;
    // Only elements without a row (RowOf gives -1) bring the on-top windows forward.
    if (RowOf(element) == -1)
        ReassertOnTop();
    PressLook(element);
}

void frmClient::SkinForm1_MouseUp(SkinElement* element, int button)
{
    if (button == 1)
        ReleaseLook(element);
}

void frmClient::SkinForm1_MouseIn(SkinElement* element) { HoverLook(element, true); }
void frmClient::SkinForm1_MouseOut(SkinElement* element) { HoverLook(element, false); }

// ------------------------------------------------------------------ clicks

void frmClient::SkinForm1_Click(SkinElement* element)
{
    // SlotButtonClick returns the button whose action needs this window; other buttons fall to the
    // default.
    switch (SlotButtonClick(element->Name(), n_, m_bColorCtlVisible, m_bListVisible)) {
    case kRotate:
        ShowCell(SkinForm1(), kRotate, kOver);
        ResizeVideo();  // a zoomed picture takes its turned size
        break;
    case kColorCtl:
        ShowColorCtl_Fun();
        break;
    case kEvent:
        ShowEventList();
        break;
    case kZoom:
        tbr1_->PopupMenu(kZoomMenu);
        break;
    default:
        break;
    }
}

void frmClient::ReassertOnTop()
{
    // The other windows in slot order, this one last.
    for (int k = 1; k <= kSlotCount; ++k) {
        if (k == n_ || !gOnTop[OnTopIndexOfSlot(k)])
            continue;
        // An empty clientWindow_ or an unloaded window gives nullptr, and that slot is skipped.
        if (QWidget* w = clientWindow_ ? clientWindow_(k) : nullptr)
            SetTopMost(w, true);
    }
    if (gOnTop[OnTopIndexOfSlot(n_)])
        SetTopMost(this, true);
}

void frmClient::ShowEventList()
{
    // The cell looks pressed while the list is shown, else it takes the hover look.
    ShowCell(SkinForm1(), kEvent, m_bListVisible ? kDown : kOver);
    overlay_->Show(m_bListVisible, clientSize());
}

void frmClient::LoadEventList()
{
    // Without the engine, or with no lines, the list stays empty.
    if (!engine())
        return;
    const QStringList& lines = engine()->List1(n_);
    if (lines.isEmpty())
        return;
    QListWidget* list = ListEventBox();
    list->addItems(lines);
    // The first line of the newest event; with a single line nothing is selected.
    list->setCurrentRow(list->count() - 2);
    list->scrollToBottom();
}

// ------------------------------------------------------------------ status

void frmClient::RefrushStatusBar()
{
    const CamInfo& cam = gCam[n_];
    SkinForm* skin = SkinForm1();
    skin->GetElement(QStringLiteral("IPAddress")).setText(cam.IPAddress);
    skin->GetElement(QStringLiteral("Line")).setText(ConnectionText(cam));
    picture_->setDownText(PictureDownText(cam));
    skin->GetElement(QStringLiteral("Recording")).setText(cam.Recording ? gLangRec[0] : QString());
    // The title becomes the server name, in place of the "CamN" set by the constructor.
    setWindowTitle(cam.ServerName);
    skin->GetElement(QStringLiteral("ServerName")).setText(cam.ServerName);
    ShowAdminColourButton(cam);
}

void frmClient::ShowMotionText(bool show)
{
    SkinForm1()
        ->GetElement(QStringLiteral("MotionDetect"))
        .setText(show ? QStringLiteral("MOTION") : QString());
}

void frmClient::RecordGrayBTN()
{
    // While the camera is not idle, an open colour panel has its flag cleared before
    // ShowColorCtl_Fun runs, so that call sees the panel as not shown.
    if (!Idle(gCam[n_]) && m_bColorCtlVisible) {
        m_bColorCtlVisible = false;
        ShowColorCtl_Fun();
    }
    ShowRecordLooks(gCam[n_], gAudioOn[n_ - 1]);
}

ColourTarget frmClient::Colour()
{
    // ColourFields holds references, so the shared colour helpers read and write this window's
    // seven fields and its two flags directly.
    return {n_,
            colour_,
            {iResolution, iCompression, iFramerate, iBrightness, iContrast, iHue, iLightfreq},
            m_bDonotSet,
            m_bColorCtlVisible};
}

void frmClient::ShowColorCtl_Fun()
{
    // The first window draws the opened panel, values and all, before the
    // pause; the others draw it when the pause is over.
    ShowColourPanel(Colour(), kNormal, n_ == 1);
}

void frmClient::hscr_Change(int bar, int value)
{
    // Changes made before the first activation or while m_bDonotSet is set do not reach the
    // camera.
    if (m_bFirst || m_bDonotSet)
        return;
    TakeColourValue(Colour(), bar, value);
    // ApplyColor runs once the bars have stayed still; each new change restarts that wait.
    SendColourWhenSettled(n_, colour_, [this] { ApplyColor(); });
}

// The settings go first, then the wait, then the stream restarts.
void frmClient::ApplyColor() { SendColour(Colour(), false); }

void frmClient::RepaintPicture() { picture_->clearFrame(); }

// ------------------------------------------------------------------ registry

void RegisterClientWindows(WindowRegistry& registry)
{
    for (int n = 1; n <= kSlotCount; ++n) {
        // Each slot's factory builds its window only when the engine window exists and returns
        // nullptr otherwise; the captured registry must outlive the windows, since their links
        // look up the panel and the other windows through it.
        registry.Register(
            ClientWindowName(n),
            [&registry, n]() -> QObject* {
                ClientLinks links;
                links.engine = registry.Get<frmMain>(kEngineWindowName);
                if (!links.engine)
                    return nullptr;
                links.panel = [&registry] { return registry.Get<QWidget>(kPanelWindowName); };
                links.clientWindow = [&registry](int k) {
                    return registry.IfLoaded<QWidget>(ClientWindowName(k));
                };
                links.unloadEngine = [&registry] { RequestEngineUnload(registry); };
                return new frmClient(n, std::move(links));
            },
            CloseUnloads::Yes);
    }
}
