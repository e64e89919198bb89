// frmBrowse: the search window. It searches the local network for cameras,
// lists them (name, address, MAC address) and lets the operator take one into
// the current camera slot: a listed camera (Add), or one given by address
// (Input IP, through frmAddCam). Add and Change IP act on the chosen row:
// while no row shows selected (an empty list, say) they are greyed with a tip
// saying that a camera must be chosen first. ReSearch is the default button.
// The caller clears m_bCancel, shows the window modal and, when it hid with
// m_bCancel still false, copies the result fields into the slot; then it
// unloads the window. The window never unloads itself.
//
// Its hidden image server numbers the search entries by the hits since the
// list was last cleared: a search started from ReSearch (SearchServer mode 1)
// starts the numbering again, the extra pass after an address change (mode 2)
// continues it.
//
// After it changed a camera's address, the window follows the camera: the
// searches after the change list it once, where it answers now (an answer
// from the old address while the camera is still moving is left out, and a
// search that did not find it at its new place runs once more, a few times at
// most), and every slot that holds the camera (by its MAC address) takes the
// new address, is saved to main.ini and, when it was running, starts again
// there. With a typed address the camera is followed only there: another
// device answering with the same MAC address elsewhere (a copied MAC) is
// listed but never taken, and when only such a device answered the slots keep
// the typed address and the operator is told (event line and a box). With
// DHCP the slots follow the one answer from the MAC address that is not where
// another slot's camera is; more than one, and none is taken (said the same
// way).
#pragma once

#include "discovery/frm_login.h"
#include "platform/image_server/camera_codes.h"
#include "windows/dialog_base.h"
#include "windows/panel_windows.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

struct CamInfo;

class ImageServer;
class WisViewer;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The result fields (m_bCancel, m_sIPAddress ... m_bPT) are those of
// IBrowseDialog, through which the control panel reads them.
class frmBrowse : public DialogBase, public IBrowseDialog {
    Q_OBJECT
public:
    explicit frmBrowse(QWidget* parent = nullptr);
    ~frmBrowse() override;

    // Public fields besides the result.
    bool m_bFirst = true;
    bool m_bBusy = false;
    // The window works: a search, an Add or an address change runs.
    bool Busy() const { return m_bBusy || m_bChanging; }
    int m_lCamCount = 0;
    int m_lCamIndex = 0;

    QTreeWidget* ListViewSearch;
    QPushButton* cmdInputIP;
    QPushButton* cmdAdd;
    QPushButton* cmdChangeIPAddress;
    QPushButton* cmdSearch;
    QPushButton* cmdCancel;

    ImageServer& ImageServer1() { return *m_server; }
    WisViewer& WisViewer1() { return *m_viewer; }

    void Form_Load() override;
    bool LoadLanguage();
    // All buttons on or off; Add and Change IP only with a chosen row.
    void SetBtnEnabled(bool flag);
    void ListViewSearch_SelectionChange();
    void cmdSearch_Click();
    void cmdCancel_Click();
    void cmdAdd_Click();
    void cmdInputIP_Click();
    void cmdChangeIPAddress_Click();
    void ImageServer1_Notify(NotifyCode code);
    void ImageServer1_EndSearch();
    void ImageServer1_EndGetConfig(int status);

    // The address column of the list, first row first.
    QStringList ListedAddresses() const;

protected:
    bool CloseRefused() const override { return m_bBusy || m_bChanging; }
    void OnCancel() override { cmdCancel_Click(); }
    void OnFirstShow() override;
    void RecoverAfterError() override;

private:
    struct Working;

    void SetCtlFont();
    // The row Add and Change IP act on: the selected row; null when none is
    // selected.
    QTreeWidgetItem* ChosenRow() const;
    void RefreshRowButtons();
    void Idle();
    Task<bool> AskLogin(bool cancelSetsCancel);
    void PutTypedCredentials();
    // Add of the chosen camera, after what cmdAdd_Click read from the list
    // (a procedure of the window); `shared`: its address is shared, and a
    // change is offered first.
    Task<void> AddChosen(bool shared, QString macDisplay);
    Task<void> AddChosenSteps(bool shared, QString macDisplay);
    // The camera refused the typed pair: said, and the log-in asked again.
    Task<void> LogInAgain();
    Task<bool> GiveOwnAddress(QString macDisplay);
    // The address change of the selected camera (a procedure of the window),
    // by the protocol it reports.
    Task<void> ChangeAddress(int protocol, int entry, QString oldAddress, QString macDisplay);
    Task<void> ChangeAddressByAdmin(int entry, QString oldAddress, QString macDisplay);
    Task<void> ChangeAddressByLogin(QString oldAddress, QString macDisplay);
    Task<void> ChangeAddressByAccount(QString oldAddress, QString macDisplay);
    // Asks for a log-in until `accepted` takes the typed pair, saying each
    // refusal; nullopt when the operator cancels.
    Task<std::optional<LoginEntry>>
    LogInUntilAccepted(std::function<Task<bool>(LoginEntry)> accepted);
    // Whether the camera takes the typed pair: by a log-in in its context
    // (protocol 2), or as its administrator (protocol 4: compared with the
    // pair it gave, or asked of the camera when it gave none).
    Task<bool> LoginAccepted(QString contextText, LoginEntry entry);
    Task<bool> AccountAccepted(bool askCamera, QString id, QString password, LoginEntry entry);
    // The end of a change sent to the camera: the search again, which
    // follows the camera to `newAddress` when it took the change.
    void SearchAfterChange(bool taken, const QString& oldAddress, const QString& newAddress);
    // Shows the administrator check (mode 0 with the pair, or by the camera).
    Task<bool> CheckAdministrator(int mode, QString id, QString password, QString address,
                                  QString mac);
    // The camera (MAC `mac`) was told to move to `newAddress`: the slots that hold it
    // take the address and main.ini keeps it at once, so that a program
    // ended before the search finds the camera there starts it there. Empty
    // (DHCP chooses): nothing is known yet.
    static void KeepNewAddress(const QString& mac, const QString& oldAddress,
                               const QString& newAddress);
    // Tells the camera to take the settings sent (`taken`: it took them) and
    // then keeps the new address (KeepNewAddress), in one call beside the
    // procedure.
    Task<void> ApplyAndKeep(bool taken, QString oldAddress, QString newAddress);

    // A camera whose address was changed, until a search finds it again.
    struct AddressMove {
        QString mac;             // as the camera reports it
        QString name;            // as the list showed it
        QString oldAddress;      // where it answered before
        QString newAddress;      // the typed address; empty when DHCP chooses
        int passesLeft = 0;      // further searches for it
        QStringList others;      // other cameras answering with the same MAC address
        QStringList candidates;  // DHCP: answers of this pass that may be the camera
    };
    // Remembers the camera being changed (its MAC is taken in
    // cmdChangeIPAddress_Click), to be followed by the next searches.
    void ExpectMove(const QString& oldAddress, const QString& newAddress);
    // Whether `cam` is a slot of the camera that moves: at its old address,
    // or at the typed one already.
    static bool HeldMovingCamera(const CamInfo& cam, const AddressMove& move);
    // An answer with the moving camera's MAC address came from `address`
    // (not the address it left). With a typed address only the answer from
    // there is followed; with DHCP, an answer where no slot's camera is, once
    // it is the only one of its pass (DecideDhcpMove). Any other is noted,
    // never taken.
    void MoveAnswered(const QString& address);
    // The end of a pass that heard DHCP candidates: one is followed; more
    // than one, and none is taken and the operator is told.
    void DecideDhcpMove();
    // The camera's name for the messages (its MAC address when it had none).
    static QString MoveCameraName(const AddressMove& move);
    // Says `text` in the event lines of the slots that hold the moving camera
    // and in a box nobody waits for.
    static void SayMoveNotFollowed(const AddressMove& move, const QString& text);
    // The camera answered from `address` after its change: the slots that
    // hold it move there.
    void FollowMove(const QString& address);
    // The changed camera was not found again: the slots keep the address it
    // was given (the operator is told when another camera answered with its
    // MAC address instead), and the slots that record it say that they no
    // longer record.
    void GiveUpMove();

    std::unique_ptr<ImageServer> m_server;
    std::unique_ptr<WisViewer> m_viewer;
    bool m_bSearchComplete = true;
    QString m_changingMac;
    QString m_changingName;  // the name the list showed for the camera being changed
    std::optional<AddressMove> m_move;
    std::array<QString, 8> m_sMsg;  // 1..7
    QString m_sChooseCamera;        // the tip of Add and Change IP without a chosen row
    QString m_sMoveKept;            // a typed address kept, another camera not followed
    QString m_sMoveUnsure;          // DHCP: no single answer to follow
    QString m_loginCamera;          // the camera whose address changes, as the log-in names it
    bool m_bBtnEnabled = true;      // SetBtnEnabled's last word
    bool m_bChanging = false;       // an address change or an Add runs
    Procedures m_procedures;        // last: goes first, cancelling a change under way
};
