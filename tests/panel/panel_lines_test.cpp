// What the panel shows of the current slot: the information lines, the
// states of the slot's buttons, and the camera set-up group.
#include "panel_fixture.h"

#include "foundation/language_variant.h"
#include "platform/image_server/camera_codes.h"

#include <vector>

namespace {

// kSentinel can equal no table cell: the fixture's cells read #RRCCaa, and this one does not end
// in aa. A test puts it on an element before a refresh. Seeing it afterwards means the refresh
// left that element's picture alone, and CellOf gives -1 for it.
class PanelLinesTest : public PanelFixture {
protected:
    const QString kSentinel = QStringLiteral("BgColor #123456 -");
    // The shipped pack's tips of greyed buttons.
    const QString kNoCamera = QStringLiteral("No camera in this slot");
    // These tips must read as the shipped English pack has them, because the tests compare them to
    // element tool tips.
    const QString kNotDuringTour = QStringLiteral("Not during the tour");
    const QString kOpenCamConf = QStringLiteral("Open Camera setup first");
    const QString kNoUpdate = QStringLiteral("This camera has no firmware update");
};

TEST_F(PanelLinesTest, InformationLinesFollowTheSlotAndItsRecordingMode)
{
    OpenPanel();
    // Slot 2 is shown throughout, so the ID line must read "2" in every case.
    gCurCam = 2;
    struct Case {
        bool assigned;
        int recordMode;
        bool recording;
        bool enable;
        bool ext;
        int modeAfter;
        bool reconnecting = false;     // the slot's pictures stopped coming
        bool storageStopped = false;   // the storage stopped the slot's last recording
        const char* mailProblem = "";  // why the slot's last motion mail failed
    };
    // modeAfter shows that the refresh resets mode 1 to 0 on an assigned slot that is not
    // recording. For example, {true, 1, false, ...} comes back 0, while mode 1 recording, or mode
    // 1 on an empty slot, stays 1.
    const Case cases[] = {
        {true, 0, false, true, false, 0},
        {true, 0, false, false, false, 0},
        {true, 1, true, true, false, 1},
        {true, 1, false, true, false, 0},
        {true, 2, false, false, false, 2},
        {true, 3, true, true, false, 3},
        {true, 7, false, true, false, 7},
        {true, 2, false, true, true,
         2},  // the extended view's fifth line is an item, not the status
        {true, 0, false, true, false, 0, true},
        {true, 2, false, true, false, 2, true},
        {true, 0, false, false, false, 0, true},  // a stopped slot is off line
        {false, 1, false, false, false, 1},
        {false, 0, false, false, true, 0},
        {true, 1, false, true, false, 0, false, true},
        {true, 2, false, false, false, 2, false, true},
        {true, 3, true, true, false, 3, false, true},  // recording again: nothing to say
        {false, 0, false, false, false, 0, false, true},
        {true, 3, false, true, false, 3, false, false, "the mail server refused the recipient"},
        {true, 1, false, true, false, 0, false, true, "the storage says it first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.assigned << " mode " << c.recordMode << " rec "
                                        << c.recording << " enable " << c.enable << " ext " << c.ext
                                        << " reconnecting " << c.reconnecting);
        // The slot is reset to a default CamInfo each case, so no field carries over from the case
        // before.
        gCam[2] = CamInfo{};
        if (c.assigned)
            AssignSlot(2);
        CamInfo& cam = gCam[2];
        cam.RecordMode = c.recordMode;
        cam.Recording = c.recording;
        cam.Enable = c.enable;
        cam.Reconnecting = c.reconnecting;
        cam.ServerModel = QStringLiteral("PT-7");
        cam.FWVersion = QStringLiteral("4.01");
        // These per-slot arrays are indexed from zero, so slot 2 is index 1, unlike gCam, which is
        // indexed by slot number.
        gExtInfo[1] = c.ext;
        gStorageStopped[1] = c.storageStopped;
        gMailProblem[1] = QString::fromUtf8(c.mailProblem);

        panel->RefreshPanelText();

        EXPECT_EQ(Line(0), QStringLiteral("2"));
        EXPECT_EQ(cam.RecordMode, c.modeAfter);
        QStringList expected;
        // An empty slot shows gLblEmpty and four blank lines. The extended view's lines come from
        // the panel's own GetCamInfoText over gExtraItem[1..5].
        if (!c.assigned) {
            expected = {gLblEmpty, "", "", "", ""};
        } else if (c.ext) {
            for (int k = 1; k <= 5; ++k)
                expected << frmController::GetCamInfoText(2, gExtraItem[static_cast<size_t>(k)]);
        } else {
            // Off line wins over reconnecting. For example, {true, 0, false, false, false, 0,
            // true} is off line, while the same case enabled reads gLangReconnecting.
            QString status = !c.enable        ? gLangOffLine
                             : c.reconnecting ? gLangReconnecting
                                              : gLangOnLine;
            // Mode 1 gets its prefix only while recording, modes 2 and 3 always. For example, mode
            // 2 enabled and reconnecting reads gLangRec[2], two spaces, then gLangReconnecting.
            const bool prefixed =
                (c.recordMode == 1 && c.recording) || c.recordMode == 2 || c.recordMode == 3;
            if (prefixed)
                status =
                    gLangRec[static_cast<size_t>(c.recordMode)] + QStringLiteral("  ") + status;
            // The storage note wins over a mail problem, but only while not recording. The fourth
            // line is otherwise the mail problem, empty by default.
            const bool stopped = c.storageStopped && !c.recording;
            expected = {QStringLiteral("Camera 2"), QStringLiteral("127.0.0.3 : 8481"),
                        QStringLiteral("Room 2"),
                        stopped ? QStringLiteral("NOT RECORDING (storage)")
                                : QString::fromUtf8(c.mailProblem),
                        status};
        }
        EXPECT_EQ((QStringList{Line(1), Line(2), Line(3), Line(4), Line(5)}), expected);
    }
}

TEST_F(PanelLinesTest, ButtonStatesByScanSlotPackAndLanguage)
{
    InstallAllCommands();
    OpenPanel();
    enum class Situation { Scan, Empty, Assigned };
    // `nine` adds row 33 (set-up) and row 14 (motion) to `seven`. Those two follow their own rules
    // per variant and are checked apart.
    const int seven[] = {9, 10, 11, 12, 6, 7, 8};
    const int nine[] = {9, 10, 11, 12, 6, 7, 8, 33, 14};
    for (const char* tag : {"english", "TarselS", "DADODEZE"}) {
        for (const bool gray : {true, false}) {
            for (const Situation s : {Situation::Scan, Situation::Empty, Situation::Assigned}) {
                SCOPED_TRACE(testing::Message()
                             << tag << " gray " << gray << " situation " << int(s));
                gLanguage = QString::fromLatin1(tag);
                // The variant is derived from gLanguage, so it is read after the tag is set.
                const LangVariant v = CurrentVariant();
                // With EnableGray, an unusable row shows cell 5. Without it, the row is hidden.
                for (const int row : nine)
                    gPanelBtn[static_cast<size_t>(row)].EnableGray = gray;
                gCam[1] = CamInfo{};
                if (s != Situation::Empty)
                    AssignSlot(1);
                gScanMode = s == Situation::Scan;
                gCurCam = 1;
                // Alpha, picture and tip are set to known values, so any of them the refresh
                // leaves untouched stays visible to the checks.
                for (const int row : nine) {
                    Row(row).setAlpha(0);
                    Row(row).setStatePicture(kSentinel);
                    Row(row).setToolTip(QStringLiteral("old"));
                }

                panel->RefreshPanelText();

                if (s != Situation::Assigned) {
                    for (const int row : seven) {
                        if (gray) {
                            EXPECT_EQ(CellOf(row), 5) << row;
                        } else {
                            EXPECT_FALSE(Row(row).isShown()) << row;
                        }
                    }
                    // Each greyed button says why; the motion button of the
                    // set-up group is the group's (RefrushCamCfgBtn).
                    const QString why = s == Situation::Scan ? kNotDuringTour : kNoCamera;
                    for (const int row : nine) {
                        // Outside TarselS and DADODEZE the motion row belongs to the set-up group,
                        // so RefreshPanelText leaves its tip "old".
                        const bool groupMotion =
                            row == 14 && v != LangVariant::TarselS && v != LangVariant::DADODEZE;
                        EXPECT_EQ(Row(row).toolTip(), groupMotion ? QStringLiteral("old") : why)
                            << row;
                    }
                    // Only during a tour under TarselS does the set-up row keep its picture. In
                    // every other unusable situation it greys or hides like the rest.
                    const bool camConfOff = !(s == Situation::Scan && v == LangVariant::TarselS);
                    if (!camConfOff) {
                        EXPECT_EQ(Row(33).picture(), kSentinel);
                    } else if (gray) {
                        EXPECT_EQ(CellOf(33), 5);
                    } else {
                        EXPECT_FALSE(Row(33).isShown());
                    }
                    // The motion row greys only under TarselS with greying on, or under DADODEZE
                    // on an empty slot. Otherwise its picture is left alone.
                    const bool motionGray =
                        (v == LangVariant::TarselS && gray)
                        || (v == LangVariant::DADODEZE && s == Situation::Empty);
                    if (motionGray) {
                        EXPECT_EQ(CellOf(14), 5);
                    } else {
                        EXPECT_EQ(Row(14).picture(), kSentinel);
                    }
                } else {
                    for (const int row : nine) {
                        EXPECT_TRUE(Row(row).isShown()) << row;
                        const bool groupMotion =
                            row == 14 && v != LangVariant::TarselS && v != LangVariant::DADODEZE;
                        EXPECT_EQ(Row(row).toolTip(),
                                  groupMotion ? QStringLiteral("old") : Cell(row, 7))
                            << row;
                    }
                    for (const int row : {9, 11}) {
                        // Rows 9 and 11 show cell 1 with greying on and cell 8 without. The rows
                        // in the next loop show cell 1 either way.
                        EXPECT_EQ(CellOf(row), gray ? 1 : 8) << row;
                    }
                    for (const int row : {10, 12, 6, 7, 8, 33}) {
                        EXPECT_EQ(CellOf(row), 1) << row;
                    }
                    // The set-up group's motion button is left to the group.
                    if ((gray && v == LangVariant::TarselS) || v == LangVariant::DADODEZE) {
                        EXPECT_EQ(CellOf(14), 1);
                    } else {
                        EXPECT_EQ(Row(14).picture(), kSentinel);
                    }
                }
                // The tour flag is reset so the next situation starts outside a tour.
                gScanMode = false;
            }
        }
    }
}

TEST_F(PanelLinesTest, HiddenButtonsComeBackWithTheirPicturesWhenACameraArrives)
{
    InstallAllCommands();
    OpenPanel();
    // With greying off, the slot's unusable rows are hidden rather than greyed.
    for (const int row : {6, 7, 8, 9, 10, 11, 12, 33})
        gPanelBtn[static_cast<size_t>(row)].EnableGray = false;
    gCurCam = 3;
    panel->RefreshPanelText();
    for (const int row : {6, 7, 8, 33}) {
        ASSERT_FALSE(Row(row).isShown()) << row;
    }
    AssignSlot(3);
    panel->RefreshPanelText();
    for (const int row : {6, 7, 8, 9, 10, 11, 12, 33}) {
        EXPECT_TRUE(Row(row).isShown()) << row;
        // A row shown again must carry one of its own cells, not a blank or foreign picture.
        EXPECT_NE(CellOf(row), -1) << row;
    }
}

TEST_F(PanelLinesTest, ConnectExtInfoRecordingAndSetUpButtonLooks)
{
    InstallAllCommands();
    AssignSlot(1);
    OpenPanel();
    struct Case {
        bool enable, connectHover, ext, recording;
        int recordType;
        bool cfgOpen, camConfHover;
        // A -1 expects the sentinel to remain, because CellOf finds no cell equal to it. For
        // example, record type 9 leaves rows 6, 7 and 8 untouched.
        int connect, extInfo, motionRec, scheduleRec, manualRec, camConf;  // -1: unchanged
    };
    const Case cases[] = {
        {true, false, false, false, 1, false, false, 2, 1, 1, 1, 1, 1},
        {false, true, true, false, 1, false, false, 4, 2, 1, 1, 1, 1},
        {false, false, false, true, 1, true, false, 1, 1, 1, 1, 2, 2},
        {false, false, false, true, 2, false, true, 1, 1, 1, 2, 1, 4},
        {false, false, false, true, 3, true, true, 1, 1, 2, 1, 1, 2},
        {false, false, false, true, 9, false, false, 1, 1, -1, -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enable " << c.enable << " type " << c.recordType);
        CamInfo& cam = gCam[1];
        cam.Enable = c.enable;
        cam.Recording = c.recording;
        cam.RecordType = c.recordType;
        // Index 0 is slot 1 in this zero-based per-slot array.
        gExtInfo[0] = c.ext;
        gCamCfgOpen = c.cfgOpen;
        // The hover flags come from the pointer.
        c.connectHover ? In(QStringLiteral("Connect")) : Out(QStringLiteral("Connect"));
        c.camConfHover ? In(QStringLiteral("CamConf")) : Out(QStringLiteral("CamConf"));
        // The sentinel on the record rows lets a -1 prove the refresh did not touch them.
        for (const int row : {6, 7, 8})
            Row(row).setStatePicture(kSentinel);

        panel->RefreshPanelText();

        EXPECT_EQ(CellOf(10), c.connect);
        EXPECT_EQ(CellOf(12), c.extInfo);
        EXPECT_EQ(CellOf(6), c.motionRec);
        EXPECT_EQ(CellOf(7), c.scheduleRec);
        EXPECT_EQ(CellOf(8), c.manualRec);
        EXPECT_EQ(CellOf(33), c.camConf);
    }
}

TEST_F(PanelLinesTest, SetUpGroupByLanguageSlotAndProtocol)
{
    InstallAllCommands();
    OpenPanel();
    const QStringList texts = {"WebText", "MotionText", "UpdateText"};
    enum class State { Empty, Closed, Open };
    for (const char* tag : {"english", "DIZUREZOV", "DADODEZE", "TarselS"}) {
        for (const State state : {State::Empty, State::Closed, State::Open}) {
            for (const bool gray : {true, false}) {
                // Protocol 3 is the case the group's update button has no firmware update for.
                for (const int protocol : {0, 3}) {
                    SCOPED_TRACE(testing::Message() << tag << " state " << int(state) << " gray "
                                                    << gray << " protocol " << protocol);
                    gLanguage = QString::fromLatin1(tag);
                    const LangVariant v = CurrentVariant();
                    gCam[2] = CamInfo{};
                    if (state != State::Empty)
                        AssignSlot(2, protocol);
                    gCurCam = 2;
                    gCamCfgOpen = state == State::Open;
                    for (const int row : {13, 14, 15}) {
                        gPanelBtn[static_cast<size_t>(row)].EnableGray = gray;
                        Row(row).setAlpha(0);
                        Row(row).setStatePicture(kSentinel);
                        Row(row).setToolTip(QStringLiteral("old"));
                        // 7 is neither of the flags the refresh sets here (18 open, 2 closed), so
                        // a 7 left behind means untouched.
                        Row(row).setStyleFlags(7);
                    }
                    // Each caption is set to the opposite of what the refresh should leave, so the
                    // check proves the refresh set it.
                    for (const QString& t : texts)
                        panel->ShowSkinElement(
                            t, state != State::Open);  // the opposite of what follows

                    panel->RefrushCamCfgBtn();

                    // Under TarselS this refresh leaves the group wholly alone: picture, tip and
                    // flags stay as set.
                    if (v == LangVariant::TarselS) {
                        for (const int row : {13, 14, 15}) {
                            EXPECT_EQ(Row(row).picture(), kSentinel);
                            EXPECT_EQ(Row(row).toolTip(), QStringLiteral("old"));
                            EXPECT_EQ(Row(row).styleFlags(), 7);
                        }
                        continue;
                    }
                    // Under DADODEZE the motion row gets the open flags and its tip here, but its
                    // picture is left to RefreshPanelText.
                    const bool motionAlone = v == LangVariant::DADODEZE;
                    if (motionAlone) {
                        EXPECT_EQ(Row(14).styleFlags(), 18);
                        EXPECT_EQ(Row(14).toolTip(),
                                  state == State::Empty ? kNoCamera : Cell(14, 7));
                        EXPECT_EQ(Row(14).picture(), kSentinel);
                    }
                    std::vector<int> group{13, 15};
                    if (!motionAlone)
                        group.push_back(14);
                    if (state != State::Open) {
                        for (const int row : group) {
                            if (gray) {
                                EXPECT_EQ(CellOf(row), 5) << row;
                            } else {
                                EXPECT_FALSE(Row(row).isShown()) << row;
                            }
                            EXPECT_EQ(Row(row).styleFlags(), 2) << row;
                            EXPECT_EQ(Row(row).toolTip(),
                                      state == State::Empty ? kNoCamera : kOpenCamConf)
                                << row;
                        }
                        for (const QString& t : texts) {
                            EXPECT_EQ(El(t).isShown(), gray) << t.toStdString();
                            const bool inGroup = !(motionAlone && t == QLatin1String("MotionText"));
                            if (gray && inGroup) {  // the caption of a greyed button fades
                                EXPECT_GT(El(t).alpha(), 0) << t.toStdString();
                            }
                        }
                    } else {
                        // The update button keeps its picture with protocol 3, but its tip says
                        // why it cannot be used.
                        const bool update = protocol != 3;
                        for (const int row : group) {
                            if (row == 15 && !update) {
                                EXPECT_EQ(Row(row).picture(), kSentinel);
                                EXPECT_EQ(Row(row).toolTip(), kNoUpdate);
                            } else {
                                EXPECT_EQ(CellOf(row), gray ? 1 : 8) << row;
                                EXPECT_TRUE(Row(row).isShown()) << row;
                                EXPECT_EQ(Row(row).toolTip(), Cell(row, 7)) << row;
                            }
                            EXPECT_EQ(Row(row).styleFlags(), 18) << row;
                        }
                        for (const QString& t : texts) {
                            // Captions show when the group is open without greying, and stay
                            // hidden with it, the opposite of the closed case.
                            EXPECT_EQ(El(t).isShown(), !gray) << t.toStdString();
                        }
                        if (!gray) {
                            EXPECT_EQ(El(QStringLiteral("WebText")).alpha(), 0);
                        }
                    }
                }
            }
        }
    }
}

// Where "Alarm" (the motion button) belongs to the set-up group, it looks
// usable exactly when its click opens the motion settings, whatever refreshed
// the panel last: a stall and recovery of a camera, an activation, the panel
// opened again.
TEST_F(PanelLinesTest, TheGroupsMotionButtonLooksAsItsClickActsAfterEveryRefresh)
{
    InstallAllCommands();
    AssignSlot(1, 0, true);
    OpenPanel();
    enum class State { Empty, Closed, Open, Tour };
    const char* const events[] = {"stall", "recovery", "activation", "reopened"};
    // The variant's pack is the shipped one under the variant's name.
    for (const char* suffix : {".ini", ".atb", "_1.skn"})
        folder.write(QStringLiteral("lang/DIZUREZOV") + QLatin1String(suffix),
                     folder.read(QStringLiteral("lang/") + packTag + QLatin1String(suffix)));
    // The DIZUREZOV pack files were written as copies of the shipped pack, so the variant loads
    // its files when the panel reopens.
    for (const char* tag : {"english", "DIZUREZOV"}) {
        for (const bool gray : {true, false}) {
            for (const State state : {State::Empty, State::Closed, State::Open, State::Tour}) {
                for (const char* event : events) {
                    SCOPED_TRACE(testing::Message() << tag << " gray " << gray << " state "
                                                    << int(state) << " after " << event);
                    gLanguage = QString::fromLatin1(tag);
                    gPanelBtn[14].EnableGray = gray;
                    // The empty state uses slot 2, which has never been assigned. The others use
                    // slot 1.
                    gCurCam = state == State::Empty ? 2 : 1;
                    gCamCfgOpen = state == State::Open;
                    gScanMode = state == State::Tour;
                    // The group as the last click's refresh left it.
                    panel->RefrushCamCfgBtn();
                    panel->RefreshPanelText();

                    const QString e = QString::fromLatin1(event);
                    if (e == QLatin1String("stall")) {
                        // The stall starts from a connected slot, so the notification is a change
                        // the panel has to act on.
                        gCam[1].Reconnecting = false;
                        cam(1).EmitNotify(NotifyCode::StreamStalled);
                    } else if (e == QLatin1String("recovery")) {
                        cam(1).EmitNotify(NotifyCode::Connected);
                    } else if (e == QLatin1String("activation")) {
                        panel->Form_Activate();
                    } else {
                        windows().Unload(kPanelWindowName);
                        // Deferred deletes are flushed so the old panel is gone before the
                        // registry builds a new one.
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                        OpenPanel();
                    }

                    // Cell 5 is the greyed look here, so "usable" means shown and not greyed.
                    const bool looksUsable = Row(14).isShown() && CellOf(14) != 5;
                    const QString tip = Row(14).toolTip();
                    journal.Clear();
                    Click(QStringLiteral("Motion"));
                    const bool opened = journal.Has(QStringLiteral("frmMotionSetting.ShowModal"));
                    EXPECT_EQ(opened, state == State::Open);
                    // Whatever refreshed last, the row's look must agree with what the click did,
                    // and its tip must say why when it did nothing.
                    EXPECT_EQ(looksUsable, opened);
                    const QString why = state == State::Tour    ? kNotDuringTour
                                        : state == State::Empty ? kNoCamera
                                                                : kOpenCamConf;
                    EXPECT_EQ(tip, opened ? Cell(14, 7) : why);
                    gScanMode = false;
                }
            }
        }
    }
}

// Every greyed button of the slot says why in its tip; the looks stay as they were.
TEST_F(PanelLinesTest, GreyedButtonsSayWhy)
{
    InstallAllCommands();
    OpenPanel();
    enum Situation { Empty, Tour, Closed, OpenProtocol3, NoPanTilt, Protocol3 };
    struct Case {
        Situation situation;
        std::vector<int> rows;
        // The pad rows grey to cell 0, the other rows to cell 5.
        int cell;  // the greyed look each shows
        QString tip;
    };
    const std::vector<int> slotRows{9, 10, 11, 12, 6, 7, 8, 33};
    const std::vector<int> group{13, 14, 15};
    const std::vector<int> pad{34, 35, 36, 37, 38, 39, 40};
    const Case cases[] = {
        {Empty, slotRows, 5, kNoCamera},
        {Empty, group, 5, kNoCamera},
        {Empty, pad, 0, kNoCamera},
        {Tour, slotRows, 5, kNotDuringTour},
        {Tour, pad, 0, kNotDuringTour},
        {Closed, group, 5, kOpenCamConf},
        {OpenProtocol3, {15}, 5, kNoUpdate},
        {NoPanTilt, pad, 0, QStringLiteral("This camera cannot pan or tilt")},
        {Protocol3, {39}, 5, QStringLiteral("This camera has no stop command")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "situation " << int(c.situation));
        gCam[1] = CamInfo{};
        if (c.situation != Empty)
            AssignSlot(1, c.situation == OpenProtocol3 || c.situation == Protocol3 ? 3 : 0, true);
        gCam[1].PT = c.situation != NoPanTilt;
        gCurCam = 1;
        gScanMode = c.situation == Tour;
        gCamCfgOpen = false;
        panel->RefrushCamCfgBtn();  // the group closed, then opened for the protocol-3 camera
        gCamCfgOpen = c.situation == OpenProtocol3;
        panel->RefreshPTPanel();
        panel->RefrushCamCfgBtn();
        // Pad, group and slot text are all refreshed, so every row in the case has its final look
        // and tip.
        panel->RefreshPanelText();
        for (const int row : c.rows) {
            EXPECT_EQ(CellOf(row), c.cell) << row;
            EXPECT_EQ(Row(row).toolTip(), c.tip) << row;
        }
        gScanMode = false;
    }
}

// A pack without the texts leaves the greyed buttons without a tip, as the
// "not available" text does.
TEST_F(PanelLinesTest, APackWithoutTheTextsLeavesGreyedButtonsWithoutATip)
{
    QByteArray text = folder.read(QStringLiteral("lang/english.ini"));
    const qsizetype at = text.indexOf("strNoCamera=");
    ASSERT_GE(at, 0);
    // The key's whole line, newline included (lineEnd - at + 1 bytes), is cut from the temporary
    // pack before the panel opens.
    text.remove(at, text.indexOf('\n', at) - at + 1);
    folder.write(QStringLiteral("lang/english.ini"), text);
    InstallAllCommands();
    OpenPanel();
    gCurCam = 2;
    panel->RefreshPanelText();
    // The row still greys, and its tip is empty rather than the missing text.
    EXPECT_EQ(CellOf(9), 5);
    EXPECT_EQ(Row(9).toolTip(), QString());
    AssignSlot(2);
    panel->RefreshPanelText();
    // Once a camera arrives, the tip returns to the row's cell 7.
    EXPECT_EQ(Row(9).toolTip(), Cell(9, 7));
}

TEST_F(PanelLinesTest, SetUpButtonOpensAndClosesTheGroup)
{
    InstallAllCommands();
    AssignSlot(1);
    OpenPanel();
    // Opening the group shows CamConf in cell 2, and the group's first row becomes usable (cell 1,
    // flags 18).
    Click(QStringLiteral("CamConf"));
    EXPECT_TRUE(gCamCfgOpen);
    EXPECT_EQ(CellOf(33), 2);
    EXPECT_EQ(CellOf(13), 1);
    EXPECT_EQ(Row(13).styleFlags(), 18);
    Click(QStringLiteral("CamConf"));
    EXPECT_FALSE(gCamCfgOpen);
    // On closing, the pointer is still on CamConf, so it shows its hover cell 4. The group row
    // greys to cell 5 with flags 2.
    EXPECT_EQ(CellOf(33), 4);  // the pointer is still on it
    EXPECT_EQ(CellOf(13), 5);
    EXPECT_EQ(Row(13).styleFlags(), 2);
}

}  // namespace
