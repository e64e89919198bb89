// frmClient: the single-camera window, one design for the four slots
// (frmClient1 .. frmClient4). It shows the slot's live video in its picture
// area Picture1, framed by the video-window skin with its eleven buttons and
// status texts, and carries the event-list overlay, the snapshot command, the
// audio switch and the entry points of the colour panel and the zoom menu.
//
// The engine reaches it through IClientWindow; the window reaches the
// engine's camera objects of its slot (Cam(n), WisViewer1(n), List1(n)) and
// the other windows through ClientLinks.
#pragma once

#include "engine/engine_windows.h"
#include "views/video_window.h"

#include <functional>
#include <memory>

class ActiveToolBar;
class EventListOverlay;
class QListWidget;
class SkinLabel;
class Tool;

// What a single-camera window needs of the rest of the program.
struct ClientLinks : VideoWindowLinks {
    // Single-camera window k (1..4) when it is loaded, else nullptr.
    std::function<QWidget*(int k)> clientWindow;
};

class frmClient : public VideoWindow, public IClientWindow {
    Q_OBJECT
public:
    frmClient(int slot, ClientLinks links, QWidget* parent = nullptr);
    ~frmClient() override;

    int slot() const { return n_; }

    // --- Window events ---
    void Form_Load() override;
    // Its one-time part runs while m_bFirst is set.
    void Form_Activate() override;
    void Form_Unload() override;

    // --- IClientWindow (what the engine calls) ---
    VideoSurface* Picture1() override;
    void SetFirst(bool first) override { m_bFirst = first; }
    void Form_Resize() override;
    void RefrushStatusBar() override;
    void RepaintPicture() override;
    void SetColorCtlVisible(bool visible) override { m_bColorCtlVisible = visible; }
    void ShowColorCtl_Fun() override;
    void ShowMotionText(bool show) override;
    void RecordGrayBTN() override;
    IEventListBox& ListEvent() override;
    void ShowModeless() override { VideoWindow::ShowModeless(); }

    // --- Public fields ---
    bool m_bColorCtlVisible = false;
    qint16 iResolution = 0;
    qint16 iCompression = 0;
    qint16 iFramerate = 0;
    qint16 iBrightness = 0;
    qint16 iContrast = 0;
    qint16 iHue = 0;
    qint16 iLightfreq = 0;
    bool m_bListVisible = false;
    bool m_bDonotSet = false;

    // --- Controls other windows and tests reach ---
    SkinForm* SkinForm2() const;
    ActiveToolBar* tbr1() const { return tbr1_; }
    QListWidget* ListEventBox() const;
    QWidget* frameList() const;
    SkinLabel* label(int i) const;
    // The colour panel (picImage with its bars and labels).
    ColourPanel* picImage() const { return colour_; }
    // Where the picture lies in the client area (Left, Top, Width, Height;
    // halves of a pixel kept).
    QRectF placement() const { return placement_; }
    bool dragging() const { return m_iDrag != 0; }

    // --- Skin event handlers ---
    void SkinForm1_MouseDown(SkinElement* element, int button);
    void SkinForm1_MouseUp(SkinElement* element, int button);
    void SkinForm1_MouseIn(SkinElement* element);
    void SkinForm1_MouseOut(SkinElement* element);
    void SkinForm1_Click(SkinElement* element);
    void tbr1_ToolClick(Tool* tool);

    // Picture1's mouse events (button 1 left; positions in pixels of the picture).
    void Picture1_MouseDown(int button, QPointF pos);
    void Picture1_MouseMove(Qt::MouseButtons buttons, QPointF pos);
    void Picture1_MouseUp();
    // A colour bar's change (ColourPanel::Bar, the bar's value).
    void hscr_Change(int bar, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    viewbtn::ButtonState Buttons() const override;

private:
    void LoadSkin();
    void ResizeVideo();
    void EventListLayout();
    void ApplyLangFont();
    void ReassertOnTop();
    void ShowEventList();
    void LoadEventList();
    void LoadToolbar();
    bool FitChecked() const;
    void Fit();
    void Zoom(double factor);
    // The picture size at a zoom factor: the camera's picture scaled, turned
    // with it by a quarter turn.
    QSize ZoomedSize(double factor);
    // The factor of the checked zoom entry; 0 in fit mode.
    double CheckedZoomFactor() const;
    void PlacePicture(const QRectF& placement);
    // The colour panel with this window's fields.
    ColourTarget Colour();
    void ApplyColor();

    int n_;
    std::function<QWidget*(int k)> clientWindow_;
    VideoSurface* picture_ = nullptr;
    std::unique_ptr<EventListOverlay> overlay_;
    ColourPanel* colour_ = nullptr;
    QRectF placement_;
    int m_iDrag = 0;
    long m_lDragX = 0;
    long m_lDragY = 0;
    ActiveToolBar* tbr1_ = nullptr;
};

// Registers frmClient1 .. frmClient4 with the window registry: built on first
// reference (hidden), unloaded when the operator closes them.
void RegisterClientWindows(WindowRegistry& registry);
