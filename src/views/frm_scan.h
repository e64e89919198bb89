// frmScan: the scan window, one camera at a time while the scan tour runs.
// The engine's tour decides which camera it shows and draws that camera into
// the window's client area (VideoTarget); the window keeps the camera
// objects' picture size equal to its client area, writes the shown camera's
// address, number and name, and offers two buttons: bring the panel back and
// keep on top. The other buttons are greyed. Closing the window ends the tour.
#pragma once

#include "engine/engine_windows.h"
#include "views/video_window.h"

#include <functional>

struct ScanLinks : VideoWindowLinks {
    // Called first when the window goes away: the engine takes every camera
    // off the window and stops the tour's timer.
    std::function<void()> windowClosing;
};

class frmScan : public VideoWindow, public IScanWindow {
    Q_OBJECT
public:
    explicit frmScan(ScanLinks links, QWidget* parent = nullptr);
    ~frmScan() override;

    // --- Window events ---
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload() override;

    // --- IScanWindow (the engine) ---
    void ShowModeless() override { VideoWindow::ShowModeless(); }
    VideoSurface* VideoTarget() override { return m_picture; }
    QSize ClientSize() const override { return clientSize(); }
    void RefrushStatusBar() override;
    void Repaint() override;

    // --- Skin event handlers ---
    void SkinForm1_MouseDown(SkinElement* element, int button);
    void SkinForm1_MouseUp(SkinElement* element, int button);
    void SkinForm1_MouseIn(SkinElement* element);
    void SkinForm1_MouseOut(SkinElement* element);
    void SkinForm1_Click(SkinElement* element);

private:
    void GrayScanButtons();
    void DetachCameras();

    std::function<void()> m_windowClosing;
    VideoSurface* m_picture = nullptr;
};
