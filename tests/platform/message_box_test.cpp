// The desktop's message boxes: a box with a short text still shows its
// whole title, and a box or dialog never opens below the program's own
// windows.
#include "platform/ui_services.h"

#include "foundation/helpers.h"
#include "support/camsim_process.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Shows a box through the desktop services; `look` sees it on the screen,
// then its OK button answers it.
MsgResult ShowBox(const QString& text, MsgIcon icon, const QString& title,
                  const std::function<void(QMessageBox&)>& look)
{
    QtUiServices desktop;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            look(*box);
            box->button(QMessageBox::Ok)->click();
        } else if (waited.elapsed() > 20000 && QApplication::activeModalWidget()) {
            QApplication::activeModalWidget()->close();  // only a hang gets here
        }
    });
    poll.start();
    return desktop.MsgBox(text, MsgButtons::OK, icon, title);
}

}  // namespace

TEST(DesktopMessageBox, AShortTextLeavesRoomForTheWholeTitle)
{
    struct Case {
        const char* title;
        const char* text;
    };
    // The about box's version box, and a longer title over a one-word text.
    const Case cases[] = {{"Corvex SE", "Corvex SE 1.0"},
                          {"Corvex SE: camera 4 in the yard", "OK"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QLatin1String(c.title);
        int width = -1;
        QString shownTitle;
        EXPECT_EQ(ShowBox(QLatin1String(c.text), MsgIcon::None, title,
                          [&](QMessageBox& box) {
                              width = box.width();
                              shownTitle = box.windowTitle();
                          }),
                  MsgResult::OK);
        EXPECT_EQ(shownTitle, title);
        // The title as the window manager draws it (bold), with room for the
        // window's icon and close button.
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 90);
    }
}

// A box never opens below one of the program's windows: it belongs to the
// window the operator works in, and stays on top while a window the operator
// pinned (a video window's on-top button) is shown.
TEST(DesktopMessageBox, ABoxStaysAboveTheProgramsPinnedWindows)
{
    struct Case {
        const char* name;
        bool pinnedShown;
        bool pinnedActive;  // the pinned window is the one the operator works in
        bool onTop;
    };
    const Case cases[] = {
        {"a pinned video window over the panel", true, false, true},
        {"the pinned window itself asks", true, true, true},
        {"nothing pinned", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget panel;
        panel.setWindowTitle(QStringLiteral("panel"));
        panel.show();
        QWidget video;
        video.setWindowTitle(QStringLiteral("video"));
        SetTopMost(&video, true);
        if (c.pinnedShown)
            video.show();
        QWidget& active = c.pinnedActive ? video : panel;
        active.activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &active; }, 5000));

        bool onTop = false;
        QWindow* transientParent = nullptr;
        EXPECT_EQ(ShowBox(QStringLiteral("The file does not exist."), MsgIcon::Warning,
                          QStringLiteral("Corvex SE"),
                          [&](QMessageBox& box) {
                              onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                              transientParent = box.windowHandle()
                                                    ? box.windowHandle()->transientParent()
                                                    : nullptr;
                          }),
                  MsgResult::OK);
        EXPECT_EQ(onTop, c.onTop);
        EXPECT_EQ(transientParent, active.windowHandle());
    }
}

// Dialogs are placed the same way, for the window that opens them.
TEST(DesktopMessageBox, ADialogIsPlacedForItsOwnerAboveThePinnedWindows)
{
    QWidget panel;
    panel.show();
    QWidget video;
    SetTopMost(&video, true);
    video.show();
    QDialog dialog;
    KeepAboveProgramWindows(&dialog, &panel);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_EQ(dialog.windowHandle()->transientParent(), panel.windowHandle());
    EXPECT_EQ(dialog.windowType(), Qt::Dialog);

    // Shown again once the window is no longer pinned, it no longer stays on top.
    SetTopMost(&video, false);
    KeepAboveProgramWindows(&dialog, &panel);
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}
