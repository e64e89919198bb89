/*
 * Tests SkinForm, the widget that lays out and draws the elements of a skin file over a host
 * window and turns mouse and key input into events for each element. For every test the fixture
 * writes a skin text and three generated pictures to a temporary directory, resets SkinPictures,
 * and loads the skin into a form on a 200x100 host. SkinEventLog records the form's events as
 * strings like "Down:A:1", and SkinMouse and SkinKeys send input at element positions. The tests
 * compare the logged order, the geometry and grabbed pixels with what the skin text defines.
 */
#include "platform/skin/skin_form.h"
#include "platform/skin/skin_picture.h"
#include "platform/skin/skin_report.h"
#include "support/skin_keys.h"
#include "support/skin_mouse.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A and B cut their look from sheet.png at their own Rect, Hidden starts invisible, Deco takes no
// mouse input, and Max and Close carry window actions. Anchor names the host edges an element
// follows. Element order here is the order in which Tab marks the buttons.
const char* kSkin = R"(
# test skin
[Skin]
Name = Back
Size = 200 100
Client = 10 20 100 60
Background = back.png
BackgroundSlice = 10 20 10 20
BgColor = #000000
Resizable = yes
MinSize = 150 80

[Element A]
Kind = button
Rect = 120 20 20 20
Anchor = right top
Picture = sheet.png

[Element B]
Kind = button
Rect = 150 20 20 20
Anchor = right top
Picture = sheet.png

[Element Label]
Kind = text
Rect = 120 60 70 20
Anchor = left right bottom
Text = hello

[Element Hidden]
Rect = 120 45 20 10
Visible = no

[Element Deco]
Rect = 150 45 20 10
Mouse = no

[Element Max]
Kind = button
Rect = 160 0 20 14
Anchor = right top
Action = maximize

[Element Close]
Kind = button
Rect = 180 0 20 14
Anchor = right top
Action = close
)";

const QColor kGrey(0x20, 0x20, 0x20);

// Draws a 200x100 sheet that is grey except for the squares at A's and B's Rect, so the pixel at
// an element's centre shows which square of which sheet is drawn there.
void writeSheet(const QString& path, const QColor& aColour, const QColor& bColour)
{
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(kGrey);
    QPainter p(&img);
    p.fillRect(QRect(120, 20, 20, 20), aColour);
    p.fillRect(QRect(150, 20, 20, 20), bColour);
    p.end();
    ASSERT_TRUE(img.save(path));
}

class SkinFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("test.skn")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSkin);
        f.close();
        writeSheet(dir.filePath(QStringLiteral("sheet.png")), Qt::red, Qt::green);
        writeSheet(dir.filePath(QStringLiteral("over.png")), Qt::blue, Qt::yellow);
        // back.png is all grey, so background and border pixels read as kGrey.
        writeSheet(dir.filePath(QStringLiteral("back.png")), kGrey, kGrey);
        SkinPictures::clear();
        // The host owns the form as a Qt child, so form is a raw pointer that is destroyed with
        // the host.
        host = std::make_unique<QWidget>();
        host->resize(200, 100);
        form = new SkinForm(host.get());
        ASSERT_TRUE(form->SkinFile(dir.filePath(QStringLiteral("test.skn"))));
        log = std::make_unique<SkinEventLog>(form);
        mouse = std::make_unique<SkinMouse>(form);
    }
    // Reads one pixel of the form as grab renders it.
    QColor pixel(QPoint p) { return form->grab().toImage().pixelColor(p); }

    QTemporaryDir dir;
    std::unique_ptr<QWidget> host;
    SkinForm* form = nullptr;
    std::unique_ptr<SkinEventLog> log;
    std::unique_ptr<SkinMouse> mouse;
};

// Going from A to B gives Out before In, and the background logs nothing. The click on A logs In
// first because the pointer arrives, then Down, Up and Click.
TEST_F(SkinFormTest, ReportsThePointerOnElementsInOrder)
{
    mouse->hover(QStringLiteral("A"));
    mouse->hover(QStringLiteral("B"));
    mouse->move(QPoint(60, 10));  // background: no event of its own
    mouse->click(QStringLiteral("A"));
    mouse->leaveWindow();
    EXPECT_EQ(log->take(), (QStringList{"In:A", "Out:A", "In:B", "Out:B", "In:A", "Down:A:1",
                                        "Up:A:1", "Click:A", "Out:A"}));
}

// While the button is held, A keeps the press: leaving gives Out:A and coming back gives In:A, and
// B gets its In only after the release; a release away from A gives Up but no Click.
TEST_F(SkinFormTest, PressDraggedOffAnElementEndsWithoutClick)
{
    const QPoint a = mouse->at(QStringLiteral("A"));
    mouse->move(a);
    mouse->press(a);
    mouse->move(mouse->at(QStringLiteral("B")));  // while pressed, only A hears of it
    mouse->move(a);
    mouse->move(mouse->at(QStringLiteral("B")));
    mouse->release(mouse->at(QStringLiteral("B")));
    EXPECT_EQ(log->take(),
              (QStringList{"In:A", "Down:A:1", "Out:A", "In:A", "Out:A", "Up:A:1", "In:B"}));
}

// Each way the window stops getting input must end the held press at once with Up and Out, so the
// late release adds nothing and no element stays pressed.
TEST_F(SkinFormTest, EveryPressIsEndedWhenTheWindowStopsListening)
{
    struct Case {
        const char* what;
        std::function<void(QWidget*, SkinForm*)> interrupt;
    };
    const Case cases[] = {
        {"blocked by a modal window",
         [](QWidget*, SkinForm* f) {
             QEvent e(QEvent::WindowBlocked);
             QApplication::sendEvent(f, &e);
         }},
        {"deactivated",
         [](QWidget*, SkinForm* f) {
             QEvent e(QEvent::ActivationChange);
             QApplication::sendEvent(f, &e);
         }},
        {"hidden", [](QWidget* h, SkinForm*) { h->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shown again each round, because the hidden case leaves the host hidden.
        host->show();
        // Drops what earlier rounds logged.
        log->take();
        const QPoint a = mouse->at(QStringLiteral("A"));
        mouse->move(a);
        mouse->press(a);
        c.interrupt(host.get(), form);
        mouse->release(a);  // arrives late, or never; either way nothing more
        EXPECT_EQ(log->take(), (QStringList{"In:A", "Down:A:1", "Up:A:1", "Out:A"}));
        EXPECT_EQ(form->pressedElement(), nullptr);
    }
}

// The number after the element name matches the Qt::MouseButton value of the button: 1 left, 2
// right, 4 middle. Only the left button clicks, and while the middle button is held the left press
// and release are not logged at all.
TEST_F(SkinFormTest, OtherButtonsPressAndReleaseButNeverClick)
{
    mouse->click(QStringLiteral("A"), Qt::RightButton);
    const QPoint b = mouse->at(QStringLiteral("B"));
    mouse->move(b);
    mouse->press(b, Qt::MiddleButton);
    mouse->press(b, Qt::LeftButton);  // a second button while one is held is ignored
    mouse->release(b, Qt::LeftButton);
    mouse->release(b, Qt::MiddleButton);
    EXPECT_EQ(log->take(),
              (QStringList{"In:A", "Down:A:2", "Up:A:2", "Out:A", "In:B", "Down:B:4", "Up:B:4"}));
}

TEST_F(SkinFormTest, BackgroundPressPassesTheRootAndDragMovesTheWindow)
{
    host->move(100, 100);
    host->show();
    const QPoint before = host->pos();
    // A press on the background reports the skin's own Name, Back, as its element.
    mouse->press(QPoint(60, 10));
    mouse->move(QPoint(90, 30));  // far enough: the move starts, the press ends
    // The window follows only the movement after the drag started: from (90, 30) to (100, 40) is
    // 10 by 10, the shift checked below.
    mouse->move(QPoint(100, 40));
    mouse->release(QPoint(100, 40));
    EXPECT_EQ(log->take(), (QStringList{"Down:Back:1", "Up:Back:1"}));
    EXPECT_EQ(host->pos(), before + QPoint(10, 10));
    EXPECT_EQ(form->Skin()->Name(), QStringLiteral("Back"));

    mouse->click(QStringLiteral("Deco"));  // no mouse: the press falls to the background
    EXPECT_EQ(log->take(), (QStringList{"Down:Back:1", "Up:Back:1", "Click:Back"}));
}

// Resizing from 200x100 to 260x130 adds 60 by 30. A keeps its gap to the right edge, so x 120
// becomes 180. Label keeps both side gaps and its bottom gap, so width 70 becomes 130 and y 60
// becomes 90. The client area 100x60 grows to 160x90.
TEST_F(SkinFormTest, ElementsFollowTheirAnchorsAndLayoutValue)
{
    host->resize(260, 130);
    const SkinElement& a = form->GetElement(QStringLiteral("A"));
    SkinElement& label = form->GetElement(QStringLiteral("Label"));
    EXPECT_EQ(a.rect(), QRect(180, 20, 20, 20));            // right top: moves right
    EXPECT_EQ(label.rect(), QRect(120, 90, 130, 20));       // left right bottom: grows, moves down
    EXPECT_EQ(form->clientRect(), QRect(10, 20, 160, 90));  // known while hidden
    host->show();
    EXPECT_EQ(form->clientArea()->geometry(), form->clientRect());
    EXPECT_EQ(label.Width(), 130);
    // setLayoutValue overrides the anchored width, here to 30; setStyleCode(0) then gives back the
    // width of 130.
    label.setLayoutValue(30);
    EXPECT_EQ(label.rect(), QRect(120, 90, 30, 20));
    label.setStyleCode(0);
    EXPECT_EQ(label.Width(), 130);
}

// elementAt skips invisible and mouse-less elements. Here alpha 255 hides an element from the
// pointer and alpha 0 shows it again, and on Hidden alpha 0 overrides Visible = no.
TEST_F(SkinFormTest, HiddenAndMouseLessElementsAreNotUnderThePointer)
{
    EXPECT_EQ(form->elementAt(mouse->at(QStringLiteral("Hidden"))), nullptr);
    EXPECT_EQ(form->elementAt(mouse->at(QStringLiteral("Deco"))), nullptr);
    SkinElement& a = form->GetElement(QStringLiteral("A"));
    a.setAlpha(255);
    mouse->hover(QStringLiteral("A"));
    EXPECT_TRUE(log->take().isEmpty());
    a.setAlpha(0);
    mouse->hover(QStringLiteral("A"));
    EXPECT_EQ(log->take(), QStringList{"In:A"});
    form->GetElement(QStringLiteral("Hidden")).setAlpha(0);
    EXPECT_EQ(form->elementAt(mouse->at(QStringLiteral("Hidden")))->Name(),
              QStringLiteral("Hidden"));
}

// A name the skin lacks gives an element that isNull and ignores every setter, through the form or
// through its skin alike. The reporter gets one message naming it, however many calls follow, and
// findElement still returns null.
TEST_F(SkinFormTest, MissingNameGivesAStandInReportedOnce)
{
    QStringList reports;
    SetSkinReporter([&](const QString& m) { reports << m; });
    SkinElement& ghost = form->GetElement(QStringLiteral("Ghost"));
    ghost.setText(QStringLiteral("x"));
    ghost.setStatePicture(QStringLiteral("over.png"));
    ghost.setAlpha(255);
    form->Skin()->GetElement(QStringLiteral("Ghost")).setToolTip(QStringLiteral("t"));
    SetSkinReporter(nullptr);
    EXPECT_TRUE(ghost.isNull());
    EXPECT_TRUE(ghost.text().isEmpty());
    EXPECT_EQ(form->findElement(QStringLiteral("Ghost")), nullptr);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Ghost")));
    EXPECT_FALSE(form->GetElement(QStringLiteral("A")).isNull());
}

TEST_F(SkinFormTest, StatePicturesShowAtOnce)
{
    SkinElement& a = form->GetElement(QStringLiteral("A"));
    const QPoint pa = a.rect().center();
    struct Case {
        QString state;
        QColor expected;
    };
    const Case cases[] = {
        {QString(), Qt::red},  // the skin's own look: its place cut from its sheet
        {QStringLiteral("over.png"), Qt::blue},
        {QStringLiteral("OVER.PNG"), Qt::blue},           // file names ignore case
        {QStringLiteral("over.png 150 20"), Qt::yellow},  // another place of the sheet
        {QStringLiteral("BgColor 255 -"), QColor(255, 0, 0)},
        {QStringLiteral("BgColor 0 -"), QColor(0, 0, 0)},
        {QStringLiteral("BgColor 0xFF0000 -"), QColor(0, 0, 255)},  // 0x00BBGGRR
        {QStringLiteral("-"), kGrey},                               // nothing: the background shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.toStdString());
        a.setStatePicture(c.state);
        // picture() reports the state text as given, or the skin's own sheet.png when the state is
        // empty.
        EXPECT_EQ(a.picture(), c.state.isEmpty() ? QStringLiteral("sheet.png") : c.state);
        EXPECT_EQ(pixel(pa), c.expected);
    }
    a.setStatePicture(QStringLiteral("over.png"));
    a.setImageRect(QStringLiteral("30 0 20 20"));  // relative to A's own place: B's square
    EXPECT_EQ(pixel(pa), Qt::yellow);
    // Clearing both the source and the rect returns to the skin's own look: A's square from
    // sheet.png.
    a.setImageSource(QString());
    a.setImageRect(QString());
    EXPECT_EQ(pixel(pa), Qt::red);
    // Alpha 255 hides A, and the grey background shows through.
    a.setAlpha(255);
    EXPECT_EQ(pixel(pa), kGrey);
}

TEST_F(SkinFormTest, BackgroundKeepsItsBordersWhenStretched)
{
    host->show();
    host->resize(400, 200);
    // The top border (20 px, grey in the sheet) stretches across; B keeps its own square
    // after moving with its right anchor.
    EXPECT_EQ(pixel(QPoint(300, 10)), kGrey);
    EXPECT_EQ(pixel(form->GetElement(QStringLiteral("B")).rect().center()), Qt::green);
    // The text element draws its text: some pixel in its rect differs from the sheet.
    const QImage img = form->grab().toImage();
    const QRect r = form->GetElement(QStringLiteral("Label")).rect();
    bool drawn = false;
    // Stops at the first pixel that is not grey.
    for (int x = r.left(); x <= r.right() && !drawn; ++x)
        for (int y = r.top(); y <= r.bottom() && !drawn; ++y)
            drawn = img.pixelColor(x, y) != kGrey;
    EXPECT_TRUE(drawn);
}

// Clicks on Max and Close are reported through Click while the host is still visible; maximizing,
// restoring or closing comes after that.
TEST_F(SkinFormTest, CaptionElementsActOnTheWindowAfterTheirClick)
{
    host->show();
    QStringList seen;
    QObject::connect(form, &SkinForm::Click, form, [&](SkinElement* e) {
        seen << e->Name() + (host->isVisible() ? QStringLiteral(" visible") : QString());
    });
    mouse->click(QStringLiteral("Max"));
    EXPECT_TRUE(host->isMaximized());
    mouse->click(QStringLiteral("Max"));
    EXPECT_FALSE(host->isMaximized());
    mouse->click(QStringLiteral("Close"));
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(seen, (QStringList{"Max visible", "Max visible", "Close visible"}));
}

TEST_F(SkinFormTest, HandlersMayReloadTheSkinOrDestroyTheWindow)
{
    // Reload inside Click: the form forgets the old elements and goes on.
    const auto reloading = QObject::connect(form, &SkinForm::Click, form, [this](SkinElement*) {
        // Reloading replaces every element during the click; the form must finish the event
        // without touching the old ones, and hover must then work on the new B.
        form->SkinFile(dir.filePath(QStringLiteral("test.skn")));
    });
    mouse->click(QStringLiteral("A"));
    EXPECT_EQ(log->take(), (QStringList{"In:A", "Down:A:1", "Up:A:1", "Click:A"}));
    mouse->hover(QStringLiteral("B"));
    EXPECT_EQ(log->take(), QStringList{"In:B"});
    QObject::disconnect(reloading);

    // The window hides inside MouseDown: the press is ended inside the handler and
    // the late release adds nothing.
    const auto hiding = QObject::connect(form, &SkinForm::MouseDown, form,
                                         [this](SkinElement*, int, int, int) { host->hide(); });
    host->show();
    const QPoint a = mouse->at(QStringLiteral("A"));
    mouse->move(a);
    mouse->press(a);
    mouse->release(a);
    // Out:B comes first because the pointer leaves B on its way to A.
    EXPECT_EQ(log->take(), (QStringList{"Out:B", "In:A", "Down:A:1", "Up:A:1", "Out:A"}));
    QObject::disconnect(hiding);

    // The close element closes a window that deletes itself when closed.
    QWidget* raw = host.release();
    raw->setAttribute(Qt::WA_DeleteOnClose);
    raw->show();
    const QPointer<SkinForm> watch(form);
    mouse->click(QStringLiteral("Close"));
    // Runs the pending deferred deletions now; the QPointer becomes null once the form is
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// ------------------------------------------------------------------ keyboard

// The form in an active window, driven by keys sent to whichever widget has
// the focus, as the keyboard sends them.
class SkinKeyboardTest : public SkinFormTest {
protected:
    // The window is active and the form has the focus, because keys go to the focus widget.
    void SetUp() override
    {
        SkinFormTest::SetUp();
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        ASSERT_EQ(QApplication::focusWidget(), form);  // the skin takes the window's focus
        keys = std::make_unique<SkinKeys>(form);
    }
    // Name of the element Tab marked, or "-" when none is marked.
    QString marked() const { return keys->marked(); }
    // Presses Tab count times, with Shift when backwards, and returns the element marked after
    // each press.
    QStringList tabs(int count, bool backwards = false) { return keys->tabs(count, backwards); }

    std::unique_ptr<SkinKeys> keys;
};

TEST_F(SkinKeyboardTest, TabMarksTheElementsAClickActsOnInFileOrder)
{
    const QRect a = form->GetElement(QStringLiteral("A")).rect();
    // The corner pixel is red before Tab and becomes the focus colour once A is marked.
    const QPoint aEdge = a.topLeft();
    const QPoint aEdges[] = {a.topLeft(), QPoint(a.center().x(), a.top()), a.bottomRight(),
                             QPoint(a.left() + 1, a.center().y())};
    const QPoint aMiddle = a.center();
    EXPECT_EQ(marked(), QStringLiteral("-"));  // nothing until Tab
    EXPECT_EQ(pixel(aEdge), Qt::red);
    // Label, Hidden and Deco are no buttons; after Close the mark goes round.
    EXPECT_EQ(tabs(5), (QStringList{"A", "B", "Max", "Close", "A"}));
    for (const QPoint p : aEdges)  // a thin frame ...
        EXPECT_EQ(pixel(p), QColor::fromRgb(kSkinFocusColour)) << p.x() << "," << p.y();
    EXPECT_EQ(pixel(aMiddle), Qt::red);  // ... around the look
    EXPECT_EQ(tabs(2, true), (QStringList{"Close", "Max"}));

    // A mouse press removes the mark; the next Tab starts again.
    mouse->click(QStringLiteral("B"));
    EXPECT_EQ(marked(), QStringLiteral("-"));
    EXPECT_EQ(pixel(aEdge), Qt::red);
    EXPECT_EQ(tabs(1), QStringList{"A"});
}

// Three ways of making a click on B do nothing; each must take B out of the Tab order and the hand
// cursor, and undoing it must restore both.
TEST_F(SkinKeyboardTest, TabPassesOverWhatAClickWouldNotActOn)
{
    SkinElement& b = form->GetElement(QStringLiteral("B"));
    struct Case {
        const char* what;
        std::function<void(bool)> set;
    };
    const Case cases[] = {
        {"switched off", [&](bool on) { b.setStyleFlags(on ? 2 : 18); }},
        {"hidden", [&](bool on) { b.setAlpha(on ? 255 : 0); }},
        {"greyed by the window",
         [&](bool on) {
             form->setGreyedRule(
                 [on](const SkinElement& el) { return on && el.Name() == QLatin1String("B"); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(true);
        EXPECT_FALSE(form->canFocus(b));
        // After Close the mark wraps to A; backwards from A it wraps to Close.
        EXPECT_EQ(tabs(4), (QStringList{"A", "Max", "Close", "A"}));
        EXPECT_EQ(tabs(1, true), QStringList{"Close"});
        mouse->hover(QStringLiteral("B"));  // no hand where a click does nothing
        EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
        c.set(false);
        EXPECT_TRUE(form->canFocus(b));
        EXPECT_EQ(tabs(3), (QStringList{"A", "B", "Max"}));
        mouse->hover(QStringLiteral("B"));
        EXPECT_EQ(form->cursor().shape(), Qt::PointingHandCursor);
        mouse->click(QStringLiteral("Label"));  // back to no mark
    }
}

TEST_F(SkinKeyboardTest, EnterAndSpacePressTheMarkedElementAsTheLeftButtonDoes)
{
    // click presses and releases the key.
    keys->click(Qt::Key_Return);  // nothing marked: nothing pressed
    EXPECT_TRUE(log->take().isEmpty());
    tabs(1);
    // Return, keypad Enter and Space act alike: the press gives Down, the release gives Up and
    // Click, and auto-repeats and other keys' releases are ignored.
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(k);
        keys->press(k);
        EXPECT_EQ(log->take(), QStringList{"Down:A:1"});
        EXPECT_EQ(form->pressedElement(), &form->GetElement(QStringLiteral("A")));
        keys->press(k, true);  // held: the repeats add nothing
        keys->release(k, true);
        keys->release(Qt::Key_Escape);  // another key's release
        EXPECT_TRUE(log->take().isEmpty());
        keys->release(k);
        EXPECT_EQ(log->take(), (QStringList{"Up:A:1", "Click:A"}));
        EXPECT_EQ(form->pressedElement(), nullptr);
    }

    // While the key holds the press the pointer is not heard.
    keys->press(Qt::Key_Space);
    mouse->hover(QStringLiteral("B"));
    mouse->click(QStringLiteral("B"));
    mouse->leaveWindow();
    // Pointer events while the key is held are not logged at all, so the Click goes to the marked
    // A and the mark stays there.
    EXPECT_EQ(log->take(), QStringList{"Down:A:1"});
    keys->release(Qt::Key_Space);
    EXPECT_EQ(log->take(), (QStringList{"Up:A:1", "Click:A"}));
    EXPECT_EQ(marked(), QStringLiteral("A"));

    // The element's Action follows its Click, as after a click.
    EXPECT_EQ(tabs(3, true), (QStringList{"Close", "Max", "B"}));
    tabs(1);
    keys->click(Qt::Key_Space);
    EXPECT_TRUE(host->isMaximized());
    EXPECT_EQ(log->take(), (QStringList{"Down:Max:1", "Up:Max:1", "Click:Max"}));
}

TEST_F(SkinKeyboardTest, AKeyPressIsEndedWhenTheWindowStopsListening)
{
    auto* edit = new QLineEdit(host.get());
    edit->show();
    struct Case {
        const char* what;
        std::function<void()> interrupt;
    };
    const Case cases[] = {
        {"another widget takes the focus", [&] { edit->setFocus(Qt::OtherFocusReason); }},
        {"blocked by a modal window",
         [&] {
             QEvent e(QEvent::WindowBlocked);
             QApplication::sendEvent(form, &e);
         }},
        {"hidden", [&] { host->hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        form->setFocus(Qt::OtherFocusReason);
        mouse->click(QStringLiteral("Label"));  // no mark
        mouse->move(QPoint(60, 10));            // and nothing under the pointer
        log->take();
        tabs(1);
        keys->press(Qt::Key_Space);
        c.interrupt();
        // Called directly, as a release that arrives after the interruption.
        form->releaseKey(Qt::Key_Space);  // arrives late, or never: nothing more
        EXPECT_EQ(log->take(), (QStringList{"Down:A:1", "Up:A:1"}));
        EXPECT_EQ(form->pressedElement(), nullptr);
    }
}

TEST_F(SkinKeyboardTest, TabGoesOnToTheWindowsOtherWidgetsAndBack)
{
    // A form without buttons (a skinned label panel) is no stop; a line edit is.
    QFile f(dir.filePath(QStringLiteral("plain.skn")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Skin]\nSize = 40 20\n[Element T]\nKind = text\nRect = 0 0 40 20\n");
    f.close();
    auto* plainHost = new QWidget(form->clientArea());
    auto* plain = new SkinForm(plainHost);
    ASSERT_TRUE(plain->SkinFile(f.fileName()));
    // A form holding only a text element takes no focus; a form with buttons takes it by Tab only.
    EXPECT_EQ(plain->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form->focusPolicy(), Qt::TabFocus);
    auto* edit = new QLineEdit(form->clientArea());
    plainHost->show();
    edit->show();

    // Here the window has other focus widgets, so Tab after Close leaves the form for the line
    // edit and does not wrap to A.
    EXPECT_EQ(tabs(4), (QStringList{"A", "B", "Max", "Close"}));
    keys->click(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(marked(), QStringLiteral("-"));  // the mark goes with the focus
    keys->click(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form);
    EXPECT_EQ(marked(), QStringLiteral("A"));
    // Shift+Tab with A marked leaves the form for the edit; Shift+Tab back into the form marks the
    // last button, Close.
    keys->click(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    keys->click(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form);
    EXPECT_EQ(marked(), QStringLiteral("Close"));
}

// A file that cannot be read fails SkinFile, is reported once and leaves no skin: the client rect
// is the whole 120x90 host, presses log nothing, and any element lookup gives a null element.
TEST(SkinFormLoad, AFileThatCannotBeReadLeavesABlankFormWithClientArea)
{
    QWidget host;
    host.resize(120, 90);
    SkinForm form(&host);
    QStringList reports;
    SetSkinReporter([&](const QString& m) { reports << m; });
    EXPECT_FALSE(form.SkinFile(QStringLiteral("/nonexistent/x.skn")));
    SetSkinReporter(nullptr);
    EXPECT_FALSE(form.isLoaded());
    EXPECT_TRUE(form.errorString().contains(QStringLiteral("x.skn")));
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(form.Skin(), nullptr);
    EXPECT_EQ(form.clientRect(), QRect(0, 0, 120, 90));
    SkinEventLog log(&form);
    SkinMouse mouse(&form);
    mouse.press(QPoint(5, 5));
    mouse.release(QPoint(5, 5));
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_TRUE(form.GetElement(QStringLiteral("A")).isNull());
}

}  // namespace
