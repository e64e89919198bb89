// Pan and tilt: the operator's confirmation, the command that goes to the
// current slot's camera, and the keys that hold the pad's buttons.
#include "panel/frm_controller.h"

#include "engine/frm_main.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "platform/image_server/image_server.h"
#include "platform/skin/skin_form.h"
#include "platform/ui_services.h"
#include "platform/video_viewer/wis_viewer.h"

#include <QKeyEvent>

Task<bool> frmController::ConfirmPTControl(int slot)
{
    if (slot < 1 || slot > kSlotCount)
        co_return false;
    const CamInfo& cam = gCam[static_cast<size_t>(slot)];
    if (cam.Alarm != 1 && cam.SendEmail != 1 && cam.RecordMode != kRecordMotion)
        co_return true;
    // The question takes the mouse: no repeat, and no button keeps a pressed look.
    tmrBtnHold.stop();
    for (int row = kRowPtFirst; row <= kRowPtLast; ++row) {
        SkinElement* el = RowElement(row);
        if (el && el->picture() != gPanelBtn[static_cast<size_t>(row)].BtnStr[kCellNormal])
            ShowBtnBitmap(row, kCellNormal);
    }
    // Only this press waits for the answer.
    const MsgResult answer =
        co_await ui().Ask(gLangCtrlMsg[3], MsgButtons::YesNo, MsgIcon::Warning, gAppTitle, this);
    co_return answer != MsgResult::No;
}

void frmController::SendPTCommand(int slot, int code)
{
    // Every caller steers the current slot.
    if (slot != gCurCam || !Assigned() || gScanMode)
        return;
    CamInfo& cam = gCam[static_cast<size_t>(slot)];
    frmMain* engine = Engine();
    if (!engine)
        return;
    // Steering the camera ends motion handling: the alarm, the mail and the
    // motion recording go off (saved with the next save of the settings).
    cam.Alarm = 0;
    cam.SendEmail = 0;
    engine->Cam(slot).setAlarmFlags(0);
    engine->WisViewer1(slot).setAlarmFlags(0);
    if (cam.RecordMode == kRecordMotion) {
        engine->tmrMotion[static_cast<size_t>(slot)].stop();
        if (cam.Recording)
            engine->StopRecord(slot);
        cam.RecordMode = kRecordNone;
        RefreshRecordLooks(slot);
    }
    RefreshPanelText();
    engine->Cam(slot).ptControl(code);
}

// ------------------------------------------------------------------ keys

namespace {

// The pad button a key holds: its row, or -1.
int PadRowOfKey(int keyCode)
{
    switch (keyCode) {
    case Qt::Key_Left:
        return frmController::kRowPtFirst;  // PT-L
    case Qt::Key_Right:
        return frmController::kRowPtFirst + 1;  // PT-R
    case Qt::Key_Up:
        return frmController::kRowPtFirst + 2;  // PT-U
    case Qt::Key_Down:
        return frmController::kRowPtFirst + 3;  // PT-D
    case Qt::Key_Home:
        return frmController::kRowPtFirst + 4;  // PT-H
    default:
        return -1;
    }
}

bool PlainKey(const QKeyEvent& e)
{
    return !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

void frmController::keyPressEvent(QKeyEvent* e)
{
    if (PadRowOfKey(e->key()) < 0 || !PlainKey(*e)) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    // Holding the key repeats through the hold timer, as holding the button does.
    if (!e->isAutoRepeat())
        Form_KeyDown(e->key());
}

void frmController::keyReleaseEvent(QKeyEvent* e)
{
    if (PadRowOfKey(e->key()) < 0) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    e->accept();
    if (!e->isAutoRepeat())
        Form_KeyUp(e->key());
}

void frmController::Form_KeyDown(int keyCode)
{
    Guard(ErrorReport::Box, QStringLiteral("Form_KeyDown"), [&] {
        // The skin presses the button: its MouseDown goes through the
        // pointer's checks (pad usable, the slot's camera, the question).
        SkinElement* button = RowElement(PadRowOfKey(keyCode));
        if (m_loaded && button)
            m_skin->pressKey(button, keyCode);
    });
}

void frmController::Form_KeyUp(int keyCode)
{
    Guard(ErrorReport::Box, QStringLiteral("Form_KeyUp"), [&] { m_skin->releaseKey(keyCode); });
}
