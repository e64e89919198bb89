// The folder picker with its new-folder prompt, and the recording picker,
// driven as an operator would on folders made for the test.
#include "foundation/drives.h"
#include "settings/folder_lists.h"
#include "settings/frm_play_menu.h"
#include "settings/frm_select_dir.h"
#include "settings_fixture.h"
#include "support/pack_cases.h"
#include "support/real_time_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>
#include <cerrno>
#include <cstring>

namespace {

// Builds a folder tree in a temporary directory for each test: three folders, three AVI files in
// CAM1_Gate whose extensions differ only in case, one AVI in CAM2_Yard, and a .SUB and a .txt file
// that are not recordings. Helpers drive list widgets with the mouse, and Pick and Play run the
// folder picker and the recording picker through Run, each with a setup that sets its start
// folder.
class Pickers : public SettingsFixture {
protected:
    Pickers()
    {
        // cleanPath puts root in canonical form, so it can be compared directly with the paths the
        // pickers report, such as root + "/CAM2_Yard".
        root = QDir::cleanPath(tree.path());
        for (const char* folder : {"CAM1_Gate", "CAM2_Yard", "Empty"})
            QDir(root).mkdir(QString::fromLatin1(folder));
        // The three CAM1_Gate recordings end in ".AVI", ".avi" and ".Avi". The recording picker
        // test expects all three listed and the .SUB and notes.txt files left out.
        for (const char* file :
             {"CAM1_Gate/0001.AVI", "CAM1_Gate/0002.avi", "CAM1_Gate/0003.Avi",
              "CAM1_Gate/0001.SUB", "CAM1_Gate/notes.txt", "CAM2_Yard/0100.AVI"}) {
            QFile f(root + QLatin1Char('/') + QString::fromLatin1(file));
            // Opening for writing creates an empty file, which is closed when f leaves scope. This
            // is EXPECT rather than ASSERT because it runs in a constructor.
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // Collects the texts of a plain list in row order, so whole listings can be compared at once.
    static QStringList Items(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Same for a FileList, reading only the name column, since the length and size columns are
    // filled in later.
    static QStringList Items(const FileList* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text(FileList::kNameColumn);
        return out;
    }
    // Exact match in the name column. Returns the first hit, or nullptr when no row has that name.
    static QTreeWidgetItem* Item(FileList* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly, FileList::kNameColumn);
        return found.isEmpty() ? nullptr : found.front();
    }
    // A single click comes before the double click, the way a real mouse produces one. The point
    // is the centre of the row's rectangle in viewport coordinates.
    static void DoubleClick(FileList* list, const QString& text)
    {
        QTreeWidgetItem* item = Item(list, text);
        // ASSERT_NE in a void helper returns only from the helper. The failure is recorded with
        // the missing name and the caller goes on.
        ASSERT_NE(item, nullptr) << text.toStdString();
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // One click on the row's centre: it highlights the entry without opening it.
    static void Click(FileList* list, const QString& text)
    {
        QTreeWidgetItem* item = Item(list, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }
    // Plain-list version of Item: an exact text match, with nullptr when absent.
    static QListWidgetItem* Item(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // A double click on an item of a list, as the mouse does it.
    static void DoubleClick(QListWidget* list, const QString& text)
    {
        QListWidgetItem* item = Item(list, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // Single click on a plain-list entry: it highlights the entry without opening it.
    static void Click(QListWidget* list, const QString& text)
    {
        QListWidgetItem* item = Item(list, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }

    // Runs the folder picker with SetStartFolder(start) as its setup. start is captured by value,
    // so the setup does not depend on the caller's string outliving the call.
    frmSelectDir& Pick(std::function<void(frmSelectDir&)> act, const QString& start)
    {
        return Run<frmSelectDir>(kSelectDirWindowName, act,
                                 [start](frmSelectDir& p) { p.SetStartFolder(start); });
    }
    // The recording picker takes its start straight in m_sPath. The tests read the same field back
    // as the result, and after a cancel it still holds the start.
    frmPlayMenu& Play(std::function<void(frmPlayMenu&)> act, const QString& start)
    {
        return Run<frmPlayMenu>(kPlayMenuWindowName, act,
                                [start](frmPlayMenu& p) { p.m_sPath = start; });
    }

    // QTemporaryDir removes itself and everything made in it when the fixture is destroyed.
    QTemporaryDir tree;
    QString root;
};

// ---------------------------------------------------------------- folder picker

TEST_F(Pickers, TheResultIsTheOpenFolderNotAHighlightedOne)
{
    // The label is read inside the script, while the window is still open and right after the
    // clicks.
    QString label;
    frmSelectDir& picker = Pick(
        [&](frmSelectDir& p) {
            EXPECT_EQ(p.windowTitle(),
                      ShippedCaption(QStringLiteral("frmSelectDir"), QStringLiteral("Caption")));
            // ".." comes first, then the folders in name order. The root holds no files at this
            // point.
            EXPECT_EQ(Items(p.Dir1),
                      (QStringList{QStringLiteral(".."), QStringLiteral("CAM1_Gate"),
                                   QStringLiteral("CAM2_Yard"), QStringLiteral("Empty")}));
            DoubleClick(p.Dir1, QStringLiteral("CAM2_Yard"));  // opened
            Click(p.Dir1, QStringLiteral(".."));               // only highlighted
            label = p.lblPath->text();
            // OK is pressed with ".." highlighted and CAM2_Yard open. The result must be the open
            // folder.
            ModalScript::Click(p.cmdOK);
        },
        root);
    EXPECT_FALSE(picker.m_bCancel);
    EXPECT_EQ(picker.Path(), root + QStringLiteral("/CAM2_Yard"));
    // The label shows the open folder with one leading space.
    EXPECT_EQ(label, QLatin1Char(' ') + root + QStringLiteral("/CAM2_Yard"));
}

// The keyboard in the folder list: a folder just opened has no current entry
// and none highlighted, so Enter presses OK and accepts it; an entry chosen by
// a click or an arrow key shows highlighted, and Enter opens it.
TEST_F(Pickers, EnterAcceptsTheFolderJustOpenedAndOpensAnEntryChosenFirst)
{
    // Refocus: the window loses and takes back the focus, as a desktop's
    // window manager may do around a click.
    enum class Key { DoubleClick, Click, Down, Enter, Refocus };
    // A key and, for clicks, the entry it acts on. Key-only steps leave item empty.
    struct Step {
        Key key;
        QString item = {};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // An empty string means the picker ends on root itself.
        QString chosen;  // relative to root
    };
    const QString gate = QStringLiteral("CAM1_Gate");
    const QString yard = QStringLiteral("CAM2_Yard");
    // The fifth case traced: from root with nothing current, the first Down lands on "..", the
    // second on CAM1_Gate, the first Enter opens it and the second accepts it. Likewise in the
    // third case, Down from nothing lands on "..", so the result is root.
    const Case cases[] = {
        {"Enter after a double click accepts the folder opened",
         {{Key::DoubleClick, gate}, {Key::Enter}},
         gate},
        {"also when the window took the focus again",
         {{Key::DoubleClick, gate}, {Key::Refocus}, {Key::Enter}},
         gate},
        {"an arrow key chooses \"..\", Enter opens it, Enter again accepts",
         {{Key::DoubleClick, gate}, {Key::Down}, {Key::Enter}, {Key::Enter}},
         QString()},
        {"Enter opens the folder a click highlighted, Enter again accepts",
         {{Key::Click, yard}, {Key::Enter}, {Key::Enter}},
         yard},
        {"arrow keys and Enter alone",
         {{Key::Down}, {Key::Down}, {Key::Enter}, {Key::Enter}},
         gate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the window left by the case before, so each case starts with a newly loaded picker
        // at root.
        windows().Unload(kSelectDirWindowName);
        // Stays true only if the list has no current and no selected entry after every step that
        // changed the open folder and after every Refocus.
        bool nothingChosenAfterOpening = true;
        bool open = false;
        frmSelectDir& picker = Pick(
            [&](frmSelectDir& p) {
                // The list takes the focus as it would from Tab, the state a keyboard user starts
                // in.
                p.Dir1->setFocus(Qt::TabFocusReason);
                for (const Step& step : c.steps) {
                    // The path before the step tells, afterwards, whether the step opened another
                    // folder.
                    const QString before = p.Path();
                    switch (step.key) {
                    case Key::DoubleClick:
                        DoubleClick(p.Dir1, step.item);
                        break;
                    case Key::Click:
                        Click(p.Dir1, step.item);
                        break;
                    case Key::Down:
                        QTest::keyClick(p.Dir1, Qt::Key_Down);
                        break;
                    case Key::Enter:
                        QTest::keyClick(p.Dir1, Qt::Key_Return);
                        break;
                    // Braces are needed because this case declares the two events as locals. Both
                    // events go straight to the list with the reason a window change gives.
                    case Key::Refocus: {
                        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                        QApplication::sendEvent(p.Dir1, &out);
                        QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
                        QApplication::sendEvent(p.Dir1, &in);
                        // A focus-in that made some entry current would clear the flag here,
                        // because the next Enter would then open that entry instead of accepting.
                        nothingChosenAfterOpening &=
                            !p.Dir1->currentItem() && p.Dir1->selectedItems().isEmpty();
                        break;
                    }
                    }
                    // Once an Enter has accepted, the window is hidden, so the check is skipped
                    // then.
                    if (p.isVisible() && p.Path() != before)
                        nothingChosenAfterOpening &=
                            !p.Dir1->currentItem() && p.Dir1->selectedItems().isEmpty();
                }
                // If no step closed the picker, Cancel is clicked so that Pick returns. The first
                // expectation below then reports the failure.
                open = p.isVisible();
                if (open)
                    ModalScript::Click(p.cmdCancel);
            },
            root);
        EXPECT_FALSE(open) << "the last Enter accepts";
        EXPECT_FALSE(picker.m_bCancel);
        // c.chosen is relative to root; an empty one means root itself.
        EXPECT_EQ(picker.Path(), c.chosen.isEmpty() ? root : root + QLatin1Char('/') + c.chosen);
        EXPECT_TRUE(nothingChosenAfterOpening);
    }
}

TEST_F(Pickers, CancelEscAndTheCloseBoxCancelThePicker)
{
    // how 0 clicks Cancel, how 1 presses Escape on the window, and how 2 calls close() as the
    // close box does.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        windows().Unload(kSelectDirWindowName);
        frmSelectDir& picker = Pick(
            [how](frmSelectDir& p) {
                // Not cancelled while still open, so the true read below was set by the closing.
                EXPECT_FALSE(p.m_bCancel);
                if (how == 0)
                    ModalScript::Click(p.cmdCancel);
                else if (how == 1)
                    QTest::keyClick(&p, Qt::Key_Escape);
                else
                    p.close();
            },
            root);
        EXPECT_TRUE(picker.m_bCancel);
    }
}

TEST_F(Pickers, TheDriveListHoldsTheMountedFileSystemsAndStartsAtTheStorage)
{
    // Every drive CAPIDisks reports must appear as item data in the picker's drive box.
    const CAPIDisks disks;
    frmSelectDir& picker = Pick([](frmSelectDir& p) { ModalScript::Click(p.cmdOK); },
                                root + QStringLiteral("/CAM1_Gate"));
    for (int n = 0; n < disks.GetDriveCount(); ++n)
        EXPECT_GE(picker.Drive1->findData(disks.LogicalDrives(n)), 0) << n;
    const QString drive = picker.Drive1->Drive();
    // The current drive is either "/" or a prefix of root followed by "/". The slash keeps a drive
    // such as "/tm" from matching a root under "/tmp".
    EXPECT_TRUE(drive == QLatin1String("/") || root.startsWith(drive + QLatin1Char('/')))
        << drive.toStdString();
    EXPECT_EQ(picker.Path(), root + QStringLiteral("/CAM1_Gate"));

    // A start folder that is gone opens its nearest existing parent.
    windows().Unload(kSelectDirWindowName);
    frmSelectDir& again = Pick([](frmSelectDir& p) { ModalScript::Click(p.cmdOK); },
                               root + QStringLiteral("/gone/deeper"));
    EXPECT_EQ(again.Path(), root);
}

// The prompt makes the folder in the open folder, which the picker then
// opens; a name it cannot use is refused, saying why, with the prompt left
// open and its text selected.
TEST_F(Pickers, ANewFolderIsMadeInTheOpenFolderAndOpened)
{
    {
        // A file named afile, for the case that types that name.
        QFile file(root + QStringLiteral("/afile"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString tooLong(200, QChar(0xE9));  // 400 bytes: longer than a name may be
    // Builds the full refusal message, which names the folder as root + "/" + the name.
    const auto cannot = [&](const QString& name, const QString& why) {
        return QStringLiteral("The folder \"%1/%2\" cannot be created: %3.").arg(root, name, why);
    };
    const QString notOnly =
        QStringLiteral("Enter a folder name that is not only blanks, \".\" or \"..\".");
    struct Case {
        const char* name;
        // An empty string means the script cancels the prompt instead of typing.
        QString typed;  // "" = the prompt is cancelled
        bool made;
        // An empty string means the picker stays on root.
        QString open;          // relative to root after the request
        QString refusal = {};  // the prompt's message ("" none)
    };
    // Traced for "Empty": the folder exists, so nothing is made and the folder count is unchanged,
    // yet the picker opens root/Empty and shows no message.
    const Case cases[] = {
        {"a new name", QStringLiteral("Recordings"), true, QStringLiteral("Recordings")},
        {"cancelled prompt", QString(), false, QString()},
        {"an existing folder is opened", QStringLiteral("Empty"), false, QStringLiteral("Empty")},
        {"a name with a separator", QStringLiteral("a/b"), false, QString(),
         QStringLiteral("A folder name cannot contain \"/\".")},
        {"the parent folder", QStringLiteral(".."), false, QString(), notOnly},
        {"blanks only", QStringLiteral("   "), false, QString(), notOnly},
        {"a file of that name", QStringLiteral("afile"), false, QString(),
         cannot(QStringLiteral("afile"),
                QStringLiteral("\"%1/afile\" is a file, not a folder").arg(root))},
        {"a name too long", tooLong, false, QString(),
         cannot(tooLong, QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kSelectDirWindowName);
        // Messages from the case before would otherwise be counted in this one.
        fakeUi.messages.clear();
        // The folder count before, so the check after can tell whether exactly one folder was
        // made.
        const QStringList before = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        bool stayedOpen = false;
        bool textSelected = false;
        frmSelectDir& picker = Pick(
            [&](frmSelectDir& p) {
                // The prompt is modal, so its script is registered before cmdNewFolder is clicked.
                // It runs once the prompt becomes visible.
                ModalScript prompt;
                prompt.OnVisible<frmNewFolder>("the prompt", [&](frmNewFolder& f) {
                    if (c.typed.isEmpty()) {
                        ModalScript::Click(f.cmdCancel);
                        return;
                    }
                    f.txtNewFolder->setFocus();
                    f.txtNewFolder->setText(c.typed);  // pasted
                    ModalScript::Click(f.cmdOK);
                    // Read right after OK: a prompt still showing means the name was refused.
                    stayedOpen = f.isVisible();
                    // After a refusal the text box must have the focus back, with the whole typed
                    // name selected for retyping.
                    textSelected =
                        f.txtNewFolder->hasFocus() && f.txtNewFolder->selectedText() == c.typed;
                    // Closes a prompt that refused, so the picker's script can go on.
                    if (stayedOpen)
                        ModalScript::Click(f.cmdCancel);
                });
                ModalScript::Click(p.cmdNewFolder);
                // Fails the case if the prompt never appeared or its script did not run.
                EXPECT_TRUE(prompt.Complete()) << prompt.Failure().toStdString();
                ModalScript::Click(p.cmdOK);
            },
            root);
        const QStringList after = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Exactly one new folder, and only in the cases that make one.
        EXPECT_EQ(after.size(), before.size() + (c.made ? 1 : 0));
        EXPECT_EQ(picker.Path(), c.open.isEmpty() ? root : root + QLatin1Char('/') + c.open);
        EXPECT_EQ(picker.lblPath->text(), QLatin1Char(' ') + picker.Path());
        // The prompt is unloaded whether it ended by OK or by Cancel.
        EXPECT_FALSE(windows().IsLoaded(kNewFolderWindowName));
        // The prompt stays open exactly in the cases that have a refusal message.
        EXPECT_EQ(stayedOpen, !c.refusal.isEmpty());
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(fakeUi.messages.empty());
        } else {
            EXPECT_EQ(fakeUi.MessageTexts(), QStringList{c.refusal});
            EXPECT_EQ(fakeUi.messages[0].icon, MsgIcon::Warning);
            EXPECT_TRUE(textSelected);
        }
    }
    // The "a/b" case made no folder "a" on the way.
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QStringLiteral("a"))));
    // JoinPath does not double the separator when the parent is "/".
    EXPECT_EQ(JoinPath(QStringLiteral("/"), QStringLiteral("New")), QStringLiteral("/New"));
    EXPECT_EQ(JoinPath(QStringLiteral("/media/disk"), QStringLiteral("New")),
              QStringLiteral("/media/disk/New"));
}

TEST_F(Pickers, ThePromptsOKNeedsText)
{
    // Records in turn: OK enabled, still visible after Enter, OK enabled after a blank, OK enabled
    // after Backspace.
    std::vector<bool> states;
    frmNewFolder& prompt = Run<frmNewFolder>(kNewFolderWindowName, [&](frmNewFolder& f) {
        states.push_back(f.cmdOK->isEnabled());
        QTest::keyClick(f.txtNewFolder, Qt::Key_Return);  // Enter in an empty box does nothing
        states.push_back(f.isVisible());
        QTest::keyClicks(f.txtNewFolder, QStringLiteral(" "));
        states.push_back(f.cmdOK->isEnabled());  // a blank counts as text
        QTest::keyClick(f.txtNewFolder, Qt::Key_Backspace);
        states.push_back(f.cmdOK->isEnabled());
        QTest::keyClicks(f.txtNewFolder, QStringLiteral(" Clips "));
        ModalScript::Click(f.cmdOK);
    });
    // false, true, true, false: OK starts greyed, Enter in the empty box leaves the prompt open,
    // one blank enables OK, and erasing it greys OK again.
    EXPECT_EQ(states, (std::vector<bool>{false, true, true, false}));
    // The leading and trailing blanks are kept. The prompt hands back the text exactly as typed.
    EXPECT_EQ(prompt.NewFolderPath, QStringLiteral(" Clips "));  // as typed

    // Cancel and the close box both leave NewFolderPath empty, even though "x" was typed.
    for (const bool closeBox : {false, true}) {
        windows().Unload(kNewFolderWindowName);
        frmNewFolder& again = Run<frmNewFolder>(kNewFolderWindowName, [closeBox](frmNewFolder& f) {
            QTest::keyClicks(f.txtNewFolder, QStringLiteral("x"));
            if (closeBox)
                f.close();
            else
                ModalScript::Click(f.cmdCancel);
        });
        EXPECT_TRUE(again.NewFolderPath.isEmpty());
    }
}

// ---------------------------------------------------------------- recording picker

TEST_F(Pickers, TheRecordingPickerListsRecordingsWhateverTheirCase)
{
    QStringList files, label;
    Play(
        [&](frmPlayMenu& p) {
            // Taken before anything is opened.
            label << p.lblPath->text();
            DoubleClick(p.Dir1, QStringLiteral("CAM1_Gate"));
            files = Items(p.File1);
            label << p.lblPath->text();  // the open folder, until a recording is chosen
            ModalScript::Click(p.cmdCancel);
        },
        root);
    // Only the three AVI files, in whatever case their extensions are written. The .SUB file and
    // notes.txt are left out.
    EXPECT_EQ(files, (QStringList{QStringLiteral("0001.AVI"), QStringLiteral("0002.avi"),
                                  QStringLiteral("0003.Avi")}));
    // As the picker opens, the label shows the start path with no leading space. Once a folder is
    // opened, it shows a space and then that folder.
    EXPECT_EQ(label, (QStringList{root, QLatin1Char(' ') + root + QStringLiteral("/CAM1_Gate")}));
}

// OK hands back a recording, never a folder: it is greyed, with a tip saying
// why, until a recording is chosen in the list (by the mouse or the arrow
// keys), and again when another folder is opened.
TEST_F(Pickers, TheRecordingPickersOKIsGreyedWithATipUntilARecordingIsChosen)
{
    // The tip text from the shipped pack, used for the shipped case.
    const QString tip =
        ShippedCaption(QStringLiteral("frmPlayMenu"), QStringLiteral("strChooseRecording"));
    EXPECT_FALSE(tip.isEmpty()) << "the shipped pack has the tip";
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.name);
        windows().Unload(kPlayMenuWindowName);
        // Writes a pack without frmPlayMenu's keys. The tip must then fall back to the English
        // text built below.
        if (!c.shipped)
            WritePackWithoutKeys(program, QStringLiteral("frmPlayMenu"));
        const QString off =
            QStringLiteral("off (%1)")
                .arg(c.shipped ? tip : QStringLiteral("Choose a recording in the list first."));
        // OK as "on" or "off" with its tip, and the label.
        QStringList looks;
        bool openAfterEnter = false;
        frmPlayMenu& picker = Play(
            [&](frmPlayMenu& p) {
                // Each call adds two entries: OK's state with its tooltip, and the label.
                const auto look = [&] {
                    looks << QStringLiteral("%1 (%2)").arg(
                        p.cmdOK->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                        p.cmdOK->toolTip())
                          << p.lblPath->text();
                };
                look();  // the start folder holds no recording
                // Enter, then a click on OK, with no recording chosen. The picker must stay open,
                // because OK is greyed.
                QTest::keyClick(p.Dir1, Qt::Key_Return);
                ModalScript::Click(p.cmdOK);
                openAfterEnter = p.isVisible();
                DoubleClick(p.Dir1, QStringLiteral("CAM1_Gate"));
                look();
                Click(p.File1, QStringLiteral("0003.Avi"));
                look();
                DoubleClick(p.Dir1, QStringLiteral(".."));
                look();
                DoubleClick(p.Dir1, QStringLiteral("CAM2_Yard"));
                // In CAM2_Yard, with the focus on the file list, one Down chooses its only
                // recording, 0100.AVI, and Enter accepts it.
                p.File1->setFocus(Qt::TabFocusReason);
                QTest::keyClick(p.File1, Qt::Key_Down);
                look();
                QTest::keyClick(p.File1, Qt::Key_Return);
            },
            root);
        const QString gate = root + QStringLiteral("/CAM1_Gate");
        // When enabled, OK has an empty tooltip.
        const QString on = QStringLiteral("on ()");
        // want is built in the same pairs look() adds. The first label is root without a leading
        // space.
        QStringList want{off, root};                                       // as it opens
        want << off << QLatin1Char(' ') + gate;                            // a folder opened
        want << on << QStringLiteral(" %1/0003.Avi").arg(gate);            // a click
        want << off << QLatin1Char(' ') + root;                            // another folder
        want << on << QStringLiteral(" %1/CAM2_Yard/0100.AVI").arg(root);  // an arrow key
        EXPECT_EQ(looks, want);
        EXPECT_TRUE(openAfterEnter);
        EXPECT_FALSE(picker.m_bCancel);
        EXPECT_EQ(picker.m_sPath, QStringLiteral("%1/CAM2_Yard/0100.AVI").arg(root));
    }
}

TEST_F(Pickers, TheRecordingPickerHandsBackTheFileClickedLast)
{
    QString label;
    frmPlayMenu& picker = Play(
        [&](frmPlayMenu& p) {
            EXPECT_EQ(p.windowTitle(),
                      ShippedCaption(QStringLiteral("frmPlayMenu"), QStringLiteral("Caption")));
            // Two clicks: the second choice replaces the first.
            Click(p.File1, QStringLiteral("0001.AVI"));
            Click(p.File1, QStringLiteral("0002.avi"));
            // A drive that cannot be opened leaves the choice as it was.
            p.Drive1->addItem(QStringLiteral("gone"), root + QStringLiteral("/gone"));
            p.Drive1->setCurrentIndex(p.Drive1->count() - 1);
            emit p.Drive1->activated(p.Drive1->currentIndex());
            label = p.lblPath->text();
            ModalScript::Click(p.cmdOK);
        },
        root + QStringLiteral("/CAM1_Gate"));
    // The label still names the file clicked last, not the drive that failed.
    EXPECT_EQ(label, QStringLiteral(" %1/CAM1_Gate/0002.avi").arg(root));
    EXPECT_FALSE(picker.m_bCancel);
    EXPECT_EQ(picker.m_sPath, QStringLiteral("%1/CAM1_Gate/0002.avi").arg(root));

    windows().Unload(kPlayMenuWindowName);
    // A double click on a recording accepts it with no OK.
    frmPlayMenu& twice =
        Play([&](frmPlayMenu& p) { DoubleClick(p.File1, QStringLiteral("0100.AVI")); },
             root + QStringLiteral("/CAM2_Yard"));
    EXPECT_FALSE(twice.m_bCancel);
    EXPECT_EQ(twice.m_sPath, QStringLiteral("%1/CAM2_Yard/0100.AVI").arg(root));
}

// The start of an AVI file: the RIFF header and a main header with the
// picture time and count; `allPictures` adds the count of all its parts.
QByteArray AviHead(quint32 microseconds, quint32 pictures, quint32 allPictures = 0)
{
    // Writes v as four little-endian bytes.
    const auto le = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // The avih chunk: its tag and size field, the time per picture, three zero words, the picture
    // count, and 36 zero bytes.
    QByteArray avih = QByteArray("avih") + le(56) + le(microseconds) + le(0) + le(0) + le(0)
                      + le(pictures) + QByteArray(36, 0);
    QByteArray hdrl = QByteArray("hdrl") + avih;
    // The odml list with the all-parts count is added only when allPictures is non-zero, so 0
    // means a single part.
    if (allPictures)
        hdrl += QByteArray("LIST") + le(16) + QByteArray("odml") + QByteArray("dmlh") + le(248)
                + le(allPictures);
    // The RIFF size is left as zero. The hdrl LIST carries its real size.
    return QByteArray("RIFF") + le(0) + QByteArray("AVI ") + QByteArray("LIST")
           + le(static_cast<quint32>(hdrl.size())) + hdrl;
}

// Each recording in the picker's list shows its name, its length (from its
// header) and its size in three columns; a file whose length cannot be read
// shows its size alone. At the size the picker opens with, each column is
// as wide as what it shows, and the folder box names the open folder.
TEST_F(Pickers, TheRecordingPickerShowsNameLengthAndSizeInColumns)
{
    // Lengths traced: 250 pictures of 40000 µs give 10 s, shown as "0:10", and 90000 give 3600 s,
    // shown as "1:00:00". With 1500 in the odml count, the 100 pictures give way to 60 s, "1:00",
    // and a count of 0 shows no length. Sizes: 10,457,470 bytes are 9.97 MB, shown as "9.9 MB", so
    // sizes are cut to one decimal rather than rounded; 100 bytes show "0.0 MB".
    const struct {
        const char* name;
        QByteArray head;
        qint64 bytes;
        const char* length;
        const char* size;
    } cases[] = {
        {"20261209_080000", AviHead(40000, 250), 3 * 1024 * 1024, "0:10", "3.0 MB"},
        {"an hour", AviHead(40000, 90000), 1536 * 1024 * 1024LL, "1:00:00", "1.5 GB"},
        {"several parts count all", AviHead(40000, 100, 1500), 512 * 1024, "1:00", "0.5 MB"},
        {"still being written", AviHead(40000, 0), 10'457'470, "", "9.9 MB"},
        {"not an AVI file", QByteArray("garbage"), 100, "", "0.0 MB"},
        {"a header cut short", AviHead(40000, 250).left(30), 30, "", "0.0 MB"},
        {"empty", QByteArray(), 0, "", "0.0 MB"},
    };
    const QString folder = root + QStringLiteral("/CAM1_Gate/Facts");
    // A subfolder of CAM1_Gate, so these files stay out of the other tests' listings.
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList want;
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".avi");
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.head);
        // resize pads the file with zeros up to the size in the case, or cuts it down to that
        // size.
        ASSERT_TRUE(f.resize(c.bytes));
        f.close();
        want << QStringLiteral("%1 | %2 | %3")
                    .arg(name, QString::fromLatin1(c.length), QString::fromLatin1(c.size));
    }
    // The list is expected in case-insensitive name order.
    want.sort(Qt::CaseInsensitive);
    // Reading the facts of a file that does not exist gives -1 bytes.
    EXPECT_EQ(ReadRecordingFacts(folder + QStringLiteral("/gone.avi")).bytes, -1);

    QStringList rows, titles, cutShort;
    QString folderBox, label;
    Play(
        [&](frmPlayMenu& p) {
            // Waits up to 20000 ms for the worker to finish filling in lengths and sizes.
            EXPECT_TRUE(WaitUntil([&] { return !p.File1->ReadingFacts(); }, 20000));
            QCoreApplication::processEvents();  // the columns take their new widths
            for (int i = 0; i < p.File1->count(); ++i) {
                const QTreeWidgetItem* row = p.File1->item(i);
                rows << QStringLiteral("%1 | %2 | %3")
                            .arg(row->text(FileList::kNameColumn),
                                 row->text(FileList::kLengthColumn),
                                 row->text(FileList::kSizeColumn));
            }
            // Readable as it opens: no column is narrower than what it shows.
            const QAbstractItemView* view = p.File1;
            // Each column's width must be at least its size hint, which is the width its contents
            // need.
            for (int column = 0; column < FileList::kColumnCount; ++column) {
                titles << p.File1->headerItem()->text(column);
                const int shown = p.File1->header()->sectionSize(column);
                if (shown < view->sizeHintForColumn(column))
                    cutShort << QStringLiteral("column %1: %2 of %3 px")
                                    .arg(column)
                                    .arg(shown)
                                    .arg(view->sizeHintForColumn(column));
            }
            folderBox = p.txtFolder->text();
            label = p.lblPath->text();
            ModalScript::Click(p.cmdCancel);
        },
        folder + QStringLiteral("/"));
    // Every row as "name | length | size", in sorted order.
    EXPECT_EQ(rows, want);
    EXPECT_EQ(cutShort, QStringList());
    EXPECT_EQ(
        titles,
        (QStringList{ShippedCaption(QStringLiteral("frmPlayMenu"), QStringLiteral("colName")),
                     ShippedCaption(QStringLiteral("frmPlayMenu"), QStringLiteral("colLength")),
                     ShippedCaption(QStringLiteral("frmPlayMenu"), QStringLiteral("colSize"))}));
    // Every column has a title in the shipped pack.
    EXPECT_FALSE(titles.contains(QString()));
    // The folder box and the label name the same folder, given with a trailing "/".
    EXPECT_EQ(folderBox, folder);
    // The label shows the start path without the trailing "/" and without a leading space.
    EXPECT_EQ(label, folder);
}

// The names show at once and their facts follow from a worker; a folder
// opened while the facts of the one before are still read gets its own,
// never the other folder's.
TEST(FileListFacts, NamesShowAtOnceAndTheFactsFollowForTheFolderShown)
{
    // With real time, the worker actually runs, so the waits below can end.
    RealTimeUi realTime;  // the facts are really read on a worker
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Makes the file's parent folder and writes the content. The file closes when f goes out of
    // scope.
    const auto record = [&](const QString& relative, const QByteArray& content) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(relative).path()));
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    record(QStringLiteral("a/one.avi"), AviHead(40000, 250));   // 0:10
    record(QStringLiteral("b/two.avi"), AviHead(40000, 1500));  // 1:00
    // A FileList on its own, with no form around it.
    FileList list;
    constexpr int kHangBoundMs = 20000;

    ASSERT_TRUE(list.SetPath(dir.filePath(QStringLiteral("a"))));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(FileList::kNameColumn), QStringLiteral("one.avi"));
    // Right after SetPath, the name is listed and the length column is still empty while the facts
    // are read.
    EXPECT_TRUE(list.ReadingFacts());
    EXPECT_TRUE(list.item(0)->text(FileList::kLengthColumn).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !list.ReadingFacts(); }, kHangBoundMs));
    EXPECT_EQ(list.item(0)->text(FileList::kLengthColumn), QStringLiteral("0:10"));

    // Another folder before the first one's facts came.
    ASSERT_TRUE(list.SetPath(dir.filePath(QStringLiteral("a"))));
    ASSERT_TRUE(list.SetPath(dir.filePath(QStringLiteral("b"))));
    ASSERT_TRUE(WaitUntil([&] { return !list.ReadingFacts(); }, kHangBoundMs));
    QCoreApplication::processEvents();  // a result of the first read, had it lived, came by now
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(FileList::kNameColumn), QStringLiteral("two.avi"));
    // b's own length, "1:00" from 1500 × 40 ms. a's would have shown "0:10".
    EXPECT_EQ(list.item(0)->text(FileList::kLengthColumn), QStringLiteral("1:00"));
}

TEST_F(Pickers, AMissingStartFolderLeavesTheLabelEmpty)
{
    bool okOn = true;
    frmPlayMenu& picker = Play(
        [&](frmPlayMenu& p) {
            // A start folder that does not exist leaves the label empty.
            EXPECT_TRUE(p.lblPath->text().isEmpty());
            // The folder list falls back to the current directory, not to the nearest parent as
            // the folder picker does.
            EXPECT_EQ(p.Dir1->Path(), QDir::cleanPath(QDir::currentPath()));
            // Read while open. With no recording chosen, OK must be greyed.
            okOn = p.cmdOK->isEnabled();
            ModalScript::Click(p.cmdCancel);
        },
        root + QStringLiteral("/gone"));
    EXPECT_FALSE(okOn) << "no recording is chosen";
    EXPECT_TRUE(picker.m_bCancel);
}

TEST_F(Pickers, CancelAndTheCloseBoxCancelTheRecordingPicker)
{
    // Cancel when closeBox is false, close() as the close box when it is true.
    for (const bool closeBox : {false, true}) {
        windows().Unload(kPlayMenuWindowName);
        frmPlayMenu& picker = Play(
            [closeBox](frmPlayMenu& p) {
                if (closeBox)
                    p.close();
                else
                    ModalScript::Click(p.cmdCancel);
            },
            root);
        EXPECT_TRUE(picker.m_bCancel);
        // A cancel leaves m_sPath holding the start folder.
        EXPECT_EQ(picker.m_sPath, root);
    }
}

}  // namespace
