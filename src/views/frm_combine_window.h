// frmCombineWindow: the combined window, the live video of all four slots in
// a 2 x 2 grid of cells (cell n shows slot n), each framed by the cell skin
// (cam.skn). The active cell is the current slot (gCurCam): its frame is
// red, its camera's number and name stand in the title, and the window's one
// set of skin buttons acts on it. It carries a colour panel per cell, the
// event-list overlay and the snapshot command.
//
// The engine reaches it through ICombineWindow, the panel through
// IPanelCombineWindow; the window reaches the engine's camera objects and the
// panel through CombineLinks.
#pragma once

#include "engine/engine_windows.h"
#include "views/video_window.h"
#include "windows/panel_windows.h"

#include <array>
#include <functional>
#include <memory>

class EventListOverlay;
class QListWidget;

// What the combined window needs of the rest of the program.
struct CombineLinks : VideoWindowLinks {
    // The panel's operations, used while it is open (gWinOpen(0)).
    std::function<void()> StopBtnHold;
    std::function<void()> RefreshPTPanel;
    std::function<void()> RefreshPanelText;
    std::function<void()> RefrushCamCfgBtn;
};

class frmCombineWindow : public VideoWindow, public ICombineWindow, public IPanelCombineWindow {
    Q_OBJECT
public:
    // The client area a new window gets, in pixels.
    static constexpr int kDefaultClientWidth = 640;
    static constexpr int kDefaultClientHeight = 480;
    // The cell frame's width in pixels; the video lies inside it.
    static constexpr int kCellFrame = 3;

    explicit frmCombineWindow(CombineLinks links, QWidget* parent = nullptr);
    ~frmCombineWindow() override;

    // --- Window events ---
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;

    // --- ICombineWindow (the engine) ---
    VideoSurface* picCam(int n) override;
    void Form_Resize() override;
    void RepaintCell(int n) override;
    // The active cell's connection state in the status bar; the picture of
    // every cell whose slot is reconnecting dimmed, with the text over it.
    void RefrushStatusBar() override;
    bool ListVisible() const override { return m_bListVisible; }
    IEventListBox& ListEvent() override;
    // Sets the looks of the colour, rotate and audio buttons from slot cam's
    // state; only for the active cell, whose camera the buttons act on (the
    // engine calls it for every slot whose recording stops).
    void RecordGrayBTN(int cam) override;

    // --- IPanelCombineWindow (the panel) ---
    void RefrushShowClrCtl(int cam) override;
    void RefrushListCtl(int cam) override;
    void PutActiveBorder(int cam) override;
    void RefrushClrCtlBtn(int cam) override;

    // --- Public fields ---
    bool m_bListVisible = false;
    bool m_bColorCtlVisible = false;
    // The image settings of each cell's camera (index 1..4).
    std::array<qint16, 5> iResolution{}, iCompression{}, iFramerate{}, iBrightness{}, iContrast{},
        iHue{}, iLightfreq{};
    // While set, the colour bars of that cell send nothing (index 1..4).
    std::array<bool, 5> m_bSuppress{};

    // --- Controls other windows and tests reach ---
    SkinForm* sfCam(int n) const { return m_cells[n].skin; }
    QWidget* cell(int n) const { return m_cells[n].host; }
    ColourPanel* picImage(int n) const { return m_cells[n].colour; }
    QListWidget* ListEventBox() const;
    QWidget* frameList() const;

    // --- Event handlers ---
    void sfCam_Click(int index);
    void SkinForm1_MouseDown(SkinElement* element, int button);
    void SkinForm1_MouseUp(SkinElement* element, int button);
    void SkinForm1_MouseIn(SkinElement* element);
    void SkinForm1_MouseOut(SkinElement* element);
    void SkinForm1_Click(SkinElement* element);
    void hscr_Change(int index, int bar, int value);

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    viewbtn::ButtonState Buttons() const override;

private:
    struct Cell {
        QWidget* host = nullptr;
        SkinForm* skin = nullptr;
        VideoSurface* picture = nullptr;
        ColourPanel* colour = nullptr;
    };

    void LoadSkin();
    void LayoutAndBind();
    void EventListLayout();
    void ApplyLangFont();
    // The looks of the colour, rotate and audio buttons for slot cam's state
    // (an open colour panel closes when the slot records).
    void ButtonLooksOf(int cam);
    void GrayZoomButton();
    void ShowColorPanel();
    // The colour panel of cell n with the window's fields of slot n.
    ColourTarget Colour(int n);
    void ApplyColor(int slot);
    void ShowEventList();
    void DetachCameras();

    CombineLinks m_links;
    std::array<Cell, 5> m_cells{};  // 1..4
    std::unique_ptr<EventListOverlay> m_overlay;
};
