// frmChangeIPAddress: how a camera gets its network address: by DHCP, or a
// typed address, subnet mask and default gateway. It talks to no camera
// except to make sure nothing answers at a new address yet (on port 80 and on
// the cameras' protocol port, 8481); the caller sets
// the public fields, shows it, reads them (and the DHCP choice) when it hid
// with m_bCancel false, then unloads it.
#pragma once

#include "discovery/discovery_windows.h"
#include "windows/ok_cancel_dialog.h"

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;

class frmChangeIPAddress : public OkCancelDialog, public IChangeIPAddressDialog {
    Q_OBJECT
public:
    explicit frmChangeIPAddress(QWidget* parent = nullptr);

    void SetManualAddressOnly() override;

    QLabel* lblIPAddress;
    QLineEdit* txtIPAddress;
    QLabel* lblSubnetMask;
    QLineEdit* txtSubnetMask;
    QLabel* lblDefaultGateway;
    QLineEdit* txtDefaultGateway;
    QRadioButton* optInputIP;
    QRadioButton* optDHCP;

    void Form_Load() override;
    bool LoadLanguage();
    void cmdOK_Click() override;
    void cmdCancel_Click() override;
    void OptionClicked();

    // Every dot-separated piece reads as a number from 0 to 255 (a piece that
    // starts with no number reads as 0); false for the empty text.
    static bool CheckIPFormat(const QString& text);
    // Where "something answers at this address" is asked (-1: it does); the
    // search window's image server when none is set.
    std::function<Task<int>(const QString& address, int port)> probe;
    // Redraws the list of the window that opened the dialog.
    std::function<void()> redrawCaller;

protected:
    void showEvent(QShowEvent* event) override;
    // While the typed address is probed, the dialog cannot be closed.
    bool CloseRefused() const override { return m_bProbing; }

private:
    void SetFormFont();
    // True when something answers at `address` on one of the probed ports.
    Task<bool> AddressAnswers(QString address);
    // OK with a new address: taken when nothing answers there, else said
    // (a procedure of the dialog).
    Task<void> AcceptUnusedAddress(QString address);
    // Takes the typed fields and closes the dialog as accepted.
    void Accept();
    // False (after showing the message) when the text is not a usable address.
    bool Valid(QLineEdit* box, int emptyMessage, int formatMessage);

    QString m_sCallerAddress;       // the camera's own address when the dialog was shown
    std::array<QString, 8> m_sMsg;  // 1..7
    bool m_bProbing = false;
    Procedures m_procedures;  // last: goes first, cancelling a probe under way
};
