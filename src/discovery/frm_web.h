// frmWeb: the web pages of the current slot's camera in an embedded browser.
// Every navigation is watched; when the camera's settings are posted, the
// posted values go into the public fields (IWebDialog) for the panel; a post
// without a camera name leaves the slot's own name there. When the
// window closes after the camera's address changed, it waits for the camera to
// come back at its new address (a procedure of the window: it refuses closing
// meanwhile, and a program that ends cancels the wait and closes it at once);
// the panel then updates the slot and restarts its stream once.
#pragma once

#include "windows/dialog_base.h"
#include "windows/panel_windows.h"

#include <memory>

class EmbeddedBrowser;

class frmWeb : public DialogBase, public IWebDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 640;
    static constexpr int kClientHeight = 480;
    // How long the close waits for a camera that changed its address.
    static constexpr int kAddressChangeWaitMs = 10000;

    explicit frmWeb(QWidget* parent = nullptr);
    ~frmWeb() override;

    bool m_bFirst = true;
    QString m_sDdnsHst;  // not used by this window

    EmbeddedBrowser* WebBrowser1() const { return m_browser.get(); }

    void Form_Load() override;
    // The address the window opens for the slot's camera, whose pages are on
    // webPort (0: the camera did not say).
    static QString CameraPageUrl(int slot, int webPort);
    // The web port the slot's camera reports when asked; 0 when it does not
    // answer or names none.
    static Task<int> CameraWebPort(int slot);
    void WebBrowser1_BeforeNavigate2(const QUrl& url, const QByteArray& postData);

protected:
    // The close box: after an address change, first the wait.
    void OnCancel() override;
    // Refused while the window waits for a camera that changed its address.
    bool CloseRefused() const override { return m_bWaiting; }
    // The window closes by its close box only; Esc belongs to the page.
    bool EscapeCancels() const override { return false; }
    void OnFirstShow() override;

private:
    void ResetResults();
    bool AskCredentials(const QUrl& url, QString& user, QString& password);
    // Closes the window once the camera had the time to move to its new
    // address (a procedure of the window; the window keeps drawing).
    Task<void> CloseAfterAddressChange();
    // Opens the camera's page in the browser (a procedure of the window).
    Task<void> OpenCameraPage(int slot);

    std::unique_ptr<EmbeddedBrowser> m_browser;
    bool m_bSlotCredentialsTried = false;
    bool m_bWaited = false;
    bool m_bWaiting = false;
    Procedures m_procedures;  // last: goes first, cancelling the wait
};
