// What the panel shows of the current slot: the information lines, the
// states of the slot's command buttons, the camera set-up group and the
// pan/tilt group.
#include "panel/frm_controller.h"

#include "foundation/globals.h"
#include "foundation/language_variant.h"
#include "platform/image_server/camera_codes.h"
#include "platform/log.h"
#include "platform/skin/skin_form.h"

#include <QDebug>
#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The seven buttons that follow the slot, and with "CamConf" the eight whose
// tips do (the motion button's too where it stands outside the set-up group).
constexpr int kSlotButtons[] = {frmController::kRowAssign,    frmController::kRowConnect,
                                frmController::kRowErase,     frmController::kRowExtInfo,
                                frmController::kRowMotionRec, frmController::kRowScheduleRec,
                                frmController::kRowManualRec};
constexpr int kTipRows[] = {frmController::kRowAssign,    frmController::kRowConnect,
                            frmController::kRowErase,     frmController::kRowExtInfo,
                            frmController::kRowMotionRec, frmController::kRowScheduleRec,
                            frmController::kRowManualRec, frmController::kRowCamConf};

// The captions of the camera set-up group, in the order of kRowWeb, kRowMotion and kRowUpdate that
// SyncGroupCaptions pairs them with; RefrushCamCfgBtn shows or hides all three together.
const QString kGroupTexts[] = {QStringLiteral("WebText"), QStringLiteral("MotionText"),
                               QStringLiteral("UpdateText")};

// How far a caption fades while its button is greyed (0 shown .. 255 hidden).
constexpr int kDimmedCaption = 150;

// Where "Motion" belongs to the camera set-up group, whose state decides
// whether its click works; in the other variants it stands alone.
bool MotionInSetUpGroup(LangVariant variant)
{
    // Only TarselS and DADODEZE keep Motion apart; every other variant counts it as part of the
    // group.
    return variant != LangVariant::TarselS && variant != LangVariant::DADODEZE;
}

// A row with this flag is greyed by its picture instead of being switched off; RefreshPanelText
// and RefrushCamCfgBtn choose between kCellGray and SwitchOff by it.
bool EnableGray(int row) { return gPanelBtn[static_cast<size_t>(row)].EnableGray; }
const QString& Tip(int row)
{
    // The row's normal tip; RowTip shows it only while WhyUnusable gives no reason.
    return gPanelBtn[static_cast<size_t>(row)].BtnStr[frmController::kCellTip];
}

}  // namespace

void frmController::RefreshPanelText()
{
    // Nothing is drawn before the panel is loaded or while no slot 1..kSlotCount is current. gCam
    // is indexed by slot, while gExtInfo, gStorageStopped, gRecordingLost and gMailProblem are
    // indexed by slot - 1.
    if (!m_loaded || gCurCam < 1 || gCurCam > kSlotCount)
        return;
    const int c = gCurCam;
    CamInfo& cam = gCam[static_cast<size_t>(c)];
    const LangVariant variant = CurrentVariant();
    // A motion button of the set-up group is RefrushCamCfgBtn's alone.
    const bool motionAlone = !MotionInSetUpGroup(variant);
    // Tips come from RowTip, which reads the same globals as the buttons, so both branches below
    // reset them after the buttons' states change.
    const auto setTips = [&] {
        for (const int row : kTipRows)
            SetRowTip(row, RowTip(row));
        if (motionAlone)
            SetRowTip(kRowMotion, RowTip(kRowMotion));
    };
    // The Tour button depends only on the tour and on how many cameras run, not on this slot, so
    // it is refreshed before any early return.
    RefreshScanBtn();

    // The lines.
    ShowLineText(0, QString::number(c));
    if (cam.Assign) {
        const QString address = cam.IPAddress + QStringLiteral(" : ") + QString::number(cam.Port);
        QString status = ConnectionText(cam);
        // The prefix comes from gLangRec: index 1 for manual, 2 for schedule, 3 for motion. Manual
        // shows only while it records; other modes show whether or not a recording runs.
        switch (cam.RecordMode) {
        case kRecordManual:
            if (cam.Recording)
                status = gLangRec[1] + QStringLiteral("  ") + status;
            else
                cam.RecordMode = kRecordNone;  // a finished manual recording leaves the manual mode
            break;
        case kRecordSchedule:
            status = gLangRec[2] + QStringLiteral("  ") + status;
            break;
        case kRecordMotion:
            status = gLangRec[3] + QStringLiteral("  ") + status;
            break;
        default:
            break;
        }
        // The free line above the status says that the storage stopped the recording.
        const bool stopped = gStorageStopped[static_cast<size_t>(c - 1)] && !cam.Recording;
        // ... or that the camera did not come back from a maintenance.
        const bool lost = gRecordingLost[static_cast<size_t>(c - 1)] && !cam.Recording
                          && cam.RecordMode == kRecordNone;
        if (!gExtInfo[static_cast<size_t>(c - 1)]) {
            ShowLineText(1, cam.ServerName);
            ShowLineText(2, address);
            ShowLineText(3, cam.ServerLocation);
            // Else it tells why the last motion mail failed.
            ShowLineText(4, lost      ? gLangNotRecordingCamera
                            : stopped ? gLangNotRecording
                                      : gMailProblem[static_cast<size_t>(c - 1)]);
            ShowLineText(5, status);
        } else {
            for (int k = 1; k <= 5; ++k)
                ShowLineText(k, GetCamInfoText(c, gExtraItem[static_cast<size_t>(k)]));
        }
    } else {
        ShowLineText(1, gLblEmpty);
        for (int k = 2; k <= 5; ++k)
            ShowLineText(k, QString());
    }

    // The buttons.
    if (gScanMode || !cam.Assign) {
        // During a tour or on an empty slot every slot button goes off, and the method ends after
        // the captions are synced, so the enabling steps further down never run.
        for (const int row : kSlotButtons)
            SwitchOff(row);
        setTips();
        // In a tour, TarselS only greys Motion (when that row greys by picture) and leaves CamConf
        // as it is; every other variant switches CamConf off.
        if (gScanMode) {
            if (variant == LangVariant::TarselS) {
                if (EnableGray(kRowMotion))
                    ShowBtnBitmap(kRowMotion, kCellGray);
            } else {
                SwitchOff(kRowCamConf);
            }
        } else {
            // On an empty slot CamConf always goes off; DADODEZE greys Motion whether or not that
            // row greys by picture.
            if (variant == LangVariant::DADODEZE)
                ShowBtnBitmap(kRowMotion, kCellGray);
            SwitchOff(kRowCamConf);
            if (variant == LangVariant::TarselS && EnableGray(kRowMotion))
                ShowBtnBitmap(kRowMotion, kCellGray);
        }
        SyncGroupCaptions();
        return;
    }

    // These four are switched on outright; the recording buttons and CamConf are revealed here and
    // get their pictures below.
    for (const int row : {kRowAssign, kRowConnect, kRowErase, kRowExtInfo})
        SwitchOn(row);
    if (motionAlone && EnableGray(kRowMotion))
        ShowBtnBitmap(kRowMotion, kCellNormal);
    // Shown again with their pictures, whichever way they were switched off.
    for (const int row : {kRowMotionRec, kRowScheduleRec, kRowManualRec, kRowCamConf})
        Reveal(row);
    setTips();
    // A running camera shows Connect pressed; otherwise the button keeps its hover look while the
    // pointer is on it, as m_connectHover records.
    if (cam.Enable)
        ShowBtnBitmap(kRowConnect, kCellDown);
    else
        ShowBtnBitmap(kRowConnect, m_connectHover ? kCellHover : kCellNormal);
    ShowBtnBitmap(kRowExtInfo, gExtInfo[static_cast<size_t>(c - 1)] ? kCellDown : kCellNormal);
    if (variant == LangVariant::DADODEZE)
        ShowBtnBitmap(kRowMotion, kCellNormal);
    // RecordType 1 presses ManualRec, 2 ScheduleRec and 3 MotionRec, and the other two show
    // normal; any other value leaves the three pictures untouched.
    if (cam.Recording) {
        switch (cam.RecordType) {
        case 1:
            ShowBtnBitmap(kRowMotionRec, kCellNormal);
            ShowBtnBitmap(kRowScheduleRec, kCellNormal);
            ShowBtnBitmap(kRowManualRec, kCellDown);
            break;
        case 2:
            ShowBtnBitmap(kRowMotionRec, kCellNormal);
            ShowBtnBitmap(kRowScheduleRec, kCellDown);
            ShowBtnBitmap(kRowManualRec, kCellNormal);
            break;
        case 3:
            ShowBtnBitmap(kRowMotionRec, kCellDown);
            ShowBtnBitmap(kRowScheduleRec, kCellNormal);
            ShowBtnBitmap(kRowManualRec, kCellNormal);
            break;
        default:
            break;
        }
    } else {
        for (const int row : {kRowMotionRec, kRowScheduleRec, kRowManualRec})
            ShowBtnBitmap(row, kCellNormal);
    }
    // Under the pointer the button keeps its hover look (also when it was greyed before).
    if (gCamCfgOpen)
        ShowBtnBitmap(kRowCamConf, kCellDown);
    else
        ShowBtnBitmap(kRowCamConf, m_camConfHover ? kCellHover : kCellNormal);
    // Last, because SyncGroupCaptions reads the pictures set above.
    SyncGroupCaptions();
}

// Each caption follows its button. A hidden button, or one that shows its greyed cell, fades the
// caption to kDimmedCaption; otherwise alpha 0 shows it fully. For example, a greyed Web button
// sets WebText to alpha 150.
void frmController::SyncGroupCaptions()
{
    const std::pair<int, const QString*> captions[] = {
        {kRowWeb, &kGroupTexts[0]}, {kRowMotion, &kGroupTexts[1]}, {kRowUpdate, &kGroupTexts[2]}};
    for (const auto& [row, name] : captions) {
        // Without a skin, or when either element is not found, that pair is skipped.
        SkinElement* caption = m_skin ? m_skin->findElement(*name) : nullptr;
        SkinElement* button =
            m_skin ? m_skin->findElement(gPanelBtn[static_cast<size_t>(row)].BtnName) : nullptr;
        if (!caption || !button || !caption->isShown())
            continue;  // a hidden caption stays hidden
        const bool greyed = !button->isShown() || button->picture() == GreyedCell(row);
        caption->setAlpha(greyed ? kDimmedCaption : 0);
    }
}

void frmController::ToggleCamCfg()
{
    // During a tour the set-up group cannot open: gCamCfgOpen stays as it is and only the button
    // is greyed.
    if (gScanMode) {
        ShowBtnBitmap(kRowCamConf, kCellGray);
    } else if (!gCamCfgOpen) {
        gCamCfgOpen = true;
        ShowBtnBitmap(kRowCamConf, kCellDown);
    } else {
        gCamCfgOpen = false;
        ShowBtnBitmap(kRowCamConf, kCellHover);  // the pointer is still on the button
    }
    RefrushCamCfgBtn();
}

void frmController::RefrushCamCfgBtn()
{
    if (!m_loaded || gCurCam < 1 || gCurCam > kSlotCount)
        return;
    const LangVariant variant = CurrentVariant();
    // TarselS leaves the whole set-up group untouched here.
    if (variant == LangVariant::TarselS)
        return;
    const CamInfo& cam = gCam[static_cast<size_t>(gCurCam)];
    // The destructor syncs the captions on every way out below, including the early return, once
    // the group's pictures are final.
    struct Sync {
        frmController* panel;
        ~Sync() { panel->SyncGroupCaptions(); }
    } syncAtEnd{this};
    // Equal to MotionInSetUpGroup here, since TarselS has already returned.
    const bool motionInGroup = variant != LangVariant::DADODEZE;
    // A standalone Motion button is made clickable whether the group is open or not.
    if (!motionInGroup) {
        SetRowStyle(kRowMotion, kStyleOn);
        SetRowTip(kRowMotion, RowTip(kRowMotion));
    }
    std::vector<int> group{kRowWeb};
    if (motionInGroup)
        group.push_back(kRowMotion);
    group.push_back(kRowUpdate);

    // A closed group or an empty slot greys or switches off each row. If even one row is switched
    // off, all three captions are hidden, those of greyed rows included. Every row of the group
    // then gets the off style.
    if (!cam.Assign || !gCamCfgOpen) {
        bool hidden = false;
        for (const int row : group) {
            if (EnableGray(row)) {
                ShowBtnBitmap(row, kCellGray);
            } else {
                SwitchOff(row);
                hidden = true;
            }
        }
        if (hidden)
            for (const QString& text : kGroupTexts)
                ShowSkinElement(text, false);
        for (const int row : group) {
            SetRowStyle(row, kStyleOff);
            SetRowTip(row, RowTip(row));
        }
        return;
    }

    // Viewer and WebStream cameras have no update, so the Update row's picture is left as it was.
    const bool protocolWithUpdate =
        cam.Protocol != kProtocolViewer && cam.Protocol != kProtocolWebStream;
    bool shown = false;
    for (const int row : group) {
        if (row == kRowUpdate && !protocolWithUpdate)
            continue;
        if (EnableGray(row)) {
            ShowBtnBitmap(row, kCellNormal);
        } else {
            Reveal(row);
            shown = true;
        }
    }
    // The captions come back only when at least one row was revealed rather than re-pictured.
    if (shown)
        for (const QString& text : kGroupTexts)
            ShowSkinElement(text, true);
    SetRowStyle(kRowWeb, kStyleOn);
    SetRowStyle(kRowUpdate, kStyleOn);
    for (const int row : group)
        SetRowTip(row, RowTip(row));
    if (motionInGroup)
        SetRowStyle(kRowMotion, kStyleOn);
}

// Every row from kRowPtFirst through kRowPtGroup is disabled unless pan/tilt is available, the
// slot is assigned, its camera has PT and no tour runs. When enabled, kRowPtLast is greyed for
// Viewer cameras.
void frmController::RefreshPTPanel()
{
    if (!m_loaded || gCurCam < 1 || gCurCam > kSlotCount)
        return;
    const CamInfo& cam = gCam[static_cast<size_t>(gCurCam)];
    const bool enabled = PanTiltAvailable() && cam.Assign && !gScanMode && cam.PT;
    for (int row = kRowPtFirst; row <= kRowPtGroup; ++row) {
        int cell = kCellDisabled;
        if (enabled)
            cell = (row == kRowPtLast && cam.Protocol == kProtocolViewer) ? kCellGray : kCellNormal;
        ShowBtnBitmap(row, cell);
    }
    for (int row = kRowPtFirst; row <= kRowPtGroup; ++row) {
        SetRowTip(row, RowTip(row));
        SetRowStyle(row, enabled ? kStyleOn : kStyleOff);
    }
}

// Counts Enable over slots 1..kSlotCount, whether assigned or not. For example, slots 1 and 3
// enabled give 2, so the tour may start; one enabled camera gives false.
bool frmController::ScanCanStart()
{
    int running = 0;
    for (int n = 1; n <= kSlotCount; ++n)
        running += gCam[static_cast<size_t>(n)].Enable ? 1 : 0;
    return running >= 2;
}

void frmController::RefreshScanBtn()
{
    if (!m_loaded)
        return;
    // Once a tour runs, the button stays usable so that it can end the tour, even if fewer than
    // two cameras remain enabled.
    const bool usable = gScanMode || ScanCanStart();
    if (gScanMode)
        ShowBtnBitmap(kRowScan, kCellDown);
    else if (!usable)
        ShowBtnBitmap(kRowScan, kCellGray);
    else
        ShowBtnBitmap(kRowScan, m_scanHover ? kCellHover : kCellNormal);
    SetRowTip(kRowScan, RowTip(kRowScan));
    SetRowStyle(kRowScan, usable ? kStyleOn : kStyleOff);
}

// The order of the checks decides which reason wins: no current slot, then tour, empty slot,
// closed set-up group, no update, no pan/tilt, and last the Viewer stop row. For example, Update
// on an assigned Viewer camera with the group closed gives openCamConf, not noUpdate.
const QString* frmController::WhyUnusable(int row) const
{
    if (gCurCam < 1 || gCurCam > kSlotCount)
        return nullptr;
    const CamInfo& cam = gCam[static_cast<size_t>(gCurCam)];
    if (row == kRowScan)
        return gScanMode || ScanCanStart() ? nullptr : &m_why.tourNeedsTwo;
    const bool pad = row >= kRowPtFirst && row <= kRowPtGroup;
    const bool group = row == kRowWeb || row == kRowUpdate
                       || (row == kRowMotion && MotionInSetUpGroup(CurrentVariant()));
    // Rows that do not depend on the current slot have no reason, and their normal tip is shown.
    const bool followsSlot = pad || group || row == kRowMotion || row == kRowCamConf
                             || std::ranges::find(kSlotButtons, row) != std::end(kSlotButtons);
    if (!followsSlot)
        return nullptr;
    if (gScanMode)
        return &m_why.notDuringTour;
    if (!cam.Assign)
        return &m_why.noCamera;
    if (group && !gCamCfgOpen)
        return &m_why.openCamConf;
    if (row == kRowUpdate
        && (cam.Protocol == kProtocolViewer || cam.Protocol == kProtocolWebStream))
        return &m_why.noUpdate;
    if (pad && !cam.PT)
        return &m_why.noPanTilt;
    if (row == kRowPtLast && cam.Protocol == kProtocolViewer)
        return &m_why.noPanTiltStop;
    return nullptr;
}

QString frmController::RowTip(int row) const
{
    const QString* why = WhyUnusable(row);
    return why ? *why : Tip(row);
}

// On entering a pad button, each other pan/tilt button still showing a picture other than normal
// is reset to normal. The entered button, kRowPtGroup and the Viewer's greyed stop row are not
// touched.
void frmController::ChkBtnStatus(const QString& button)
{
    try {
        if (!m_loaded || !PanTiltAvailable() || gCurCam < 1 || gCurCam > kSlotCount)
            return;
        const CamInfo& cam = gCam[static_cast<size_t>(gCurCam)];
        if (!cam.Assign || !cam.PT || gScanMode)
            return;
        for (int row = kRowPtFirst; row <= kRowPtLast; ++row) {
            const BtnInfo& info = gPanelBtn[static_cast<size_t>(row)];
            if (info.BtnName == button || (row == kRowPtLast && cam.Protocol == kProtocolViewer))
                continue;
            SkinElement* el = RowElement(row);
            if (el && el->picture() != info.BtnStr[kCellNormal])
                ShowBtnBitmap(row, kCellNormal);
        }
    } catch (...) {
        // Any exception is logged and dropped, so a hover never fails because of the pad's
        // pictures.
        LogCaught(lcWindows(), "pan/tilt looks");
    }
}
