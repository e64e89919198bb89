// Stand-ins for the windows the engine calls back into. Every call is written
// to a shared journal ("client2.Form_Resize", "panel.LedControl 6 on", ...),
// so tests can check the order of calls across windows and camera objects.
#pragma once

#include "engine/engine_windows.h"
#include "foundation/globals.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

// Every fake below holds a reference to one Journal, so a single list keeps the calls of all
// windows in the order they happened. A test can then check order across windows by comparing two
// IndexOf results.
class Journal {
public:
    // Entries are appended, and duplicates are kept, so the same call made twice shows up as two
    // entries.
    void Add(const QString& entry) { entries << entry; }
    // Position of the first entry equal to `entry`, or -1.
    int IndexOf(const QString& entry) const { return static_cast<int>(entries.indexOf(entry)); }
    // Matches a whole entry exactly, not a prefix; use With for prefixes.
    bool Has(const QString& entry) const { return entries.contains(entry); }
    // Entries starting with `prefix`, in order.
    QStringList With(const QString& prefix) const
    {
        // Collects every entry that starts with the prefix, in journal order. For example,
        // "panel." gives only the panel's calls.
        QStringList out;
        for (const QString& e : entries)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
    // Only the journal is emptied; the fakes keep their own state, such as LED states, list lines
    // and open flags.
    void Clear() { entries.clear(); }

    // Public, so a test can compare the whole sequence at once.
    QStringList entries;
};

// Keeps the lines in memory. With failAdds set, AddItem throws before it appends anything, so the
// count stays as it was.
class FakeListBox : public IEventListBox {
public:
    void AddItem(const QString& line) override
    {
        if (failAdds)
            throw std::runtime_error("list box refused the line");
        lines << line;
    }
    int ListCount() const override { return static_cast<int>(lines.size()); }
    // On an empty list this sets selected to -1, the same value as "nothing selected".
    void SelectLast() override { selected = ListCount() - 1; }
    // A count larger than the list removes every line. The selection moves down by the count but
    // never below -1. For example, selected 4 and RemoveFirst(2) gives 2; selected 1 and
    // RemoveFirst(3) gives -1.
    void RemoveFirst(int count) override
    {
        lines.remove(0, std::min<qsizetype>(count, lines.size()));
        if (selected >= 0)
            selected = std::max(-1, selected - count);
    }

    QStringList lines;
    // -1 means no line is selected.
    int selected = -1;
    bool failAdds = false;
};

class FakePanelWindow : public IPanelWindow {
public:
    explicit FakePanelWindow(Journal& j) : journal(j) {}
    void LedControl(int led, bool on) override
    {
        // The state is stored before the call is journaled. LedControl(6, true) sets leds[6] and
        // logs "panel.LedControl 6 on". The LED number must be 0..12, the range of the array.
        leds[led] = on;
        journal.Add(QStringLiteral("panel.LedControl %1 %2").arg(led).arg(on ? "on" : "off"));
    }
    void RefreshPanelText() override { journal.Add(QStringLiteral("panel.RefreshPanelText")); }
    void ChkBtnStatus(const QString& button) override
    {
        journal.Add(QStringLiteral("panel.ChkBtnStatus ") + button);
    }
    void StopBtnHold() override { journal.Add(QStringLiteral("panel.StopBtnHold")); }
    void ScanWindowClosed() override { journal.Add(QStringLiteral("panel.ScanWindowClosed")); }

    Journal& journal;
    // Thirteen LEDs, numbers 0..12, all off at first.
    std::array<bool, 13> leds{};
};

class FakeClientWindow : public IClientWindow {
public:
    // The slot number only tags journal entries; the surface is fixed here for the life of the
    // window.
    FakeClientWindow(Journal& j, int slot, VideoSurface* surface)
        : journal(j), n(slot), surface_(surface)
    {
    }
    // Returns the surface given at construction and writes no journal entry, so reading it never
    // shows up in order checks.
    VideoSurface* Picture1() override { return surface_; }
    void SetFirst(bool value) override
    {
        first = value;
        log(QStringLiteral("SetFirst"));
    }
    void Form_Resize() override { log(QStringLiteral("Form_Resize")); }
    void RefrushStatusBar() override { log(QStringLiteral("RefrushStatusBar")); }
    void RepaintPicture() override { log(QStringLiteral("RepaintPicture")); }
    void SetColorCtlVisible(bool visible) override
    {
        colorCtlVisible = visible;
        log(QStringLiteral("SetColorCtlVisible %1").arg(visible ? "true" : "false"));
    }
    void ShowColorCtl_Fun() override { log(QStringLiteral("ShowColorCtl_Fun")); }
    void ShowMotionText(bool show) override
    {
        log(QStringLiteral("ShowMotionText %1").arg(show ? "true" : "false"));
    }
    void RecordGrayBTN() override { log(QStringLiteral("RecordGrayBTN")); }
    IEventListBox& ListEvent() override { return list; }
    void ShowModeless() override
    {
        visible = true;
        log(QStringLiteral("ShowModeless"));
    }

    // Builds entries such as "client2.Form_Resize" for slot 2, which is what a prefix search on
    // "client2." relies on.
    void log(const QString& what) { journal.Add(QStringLiteral("client%1.").arg(n) + what); }

    Journal& journal;
    int n;
    VideoSurface* surface_;
    bool first = false;
    // Starts true, so only an explicit SetColorCtlVisible(false) hides it.
    bool colorCtlVisible = true;
    bool visible = false;
    // Owned by the window, so unloading the window also drops its lines.
    FakeListBox list;
};

class FakeCombineWindow : public ICombineWindow {
public:
    explicit FakeCombineWindow(Journal& j) : journal(j) {}
    // Returns nullptr for any cell a test has not filled. n must be within 0..kSlotCount.
    VideoSurface* picCam(int n) override { return cells[n]; }
    void Form_Resize() override { journal.Add(QStringLiteral("combine.Form_Resize")); }
    void RepaintCell(int n) override
    {
        journal.Add(QStringLiteral("combine.RepaintCell %1").arg(n));
    }
    void RefrushStatusBar() override { journal.Add(QStringLiteral("combine.RefrushStatusBar")); }
    // Reads the flag a test set and writes no journal entry.
    bool ListVisible() const override { return listVisible; }
    IEventListBox& ListEvent() override { return list; }
    void RecordGrayBTN(int n) override
    {
        journal.Add(QStringLiteral("combine.RecordGrayBTN %1").arg(n));
    }

    Journal& journal;
    // kSlotCount + 1 entries, so slot numbers can index the array directly.
    std::array<VideoSurface*, kSlotCount + 1> cells{};
    bool listVisible = false;
    FakeListBox list;
};

class FakeScanWindow : public IScanWindow {
public:
    explicit FakeScanWindow(Journal& j) : journal(j) {}
    void ShowModeless() override
    {
        visible = true;
        journal.Add(QStringLiteral("scan.ShowModeless"));
    }
    VideoSurface* VideoTarget() override { return surface; }
    QSize ClientSize() const override { return clientSize; }
    void RefrushStatusBar() override
    {
        // Logs the value of gScanCam at the moment of the call. With gScanCam 3 the entry is
        // "scan.RefrushStatusBar 3", so a test sees which camera was current.
        journal.Add(QStringLiteral("scan.RefrushStatusBar %1").arg(gScanCam));
    }
    void Repaint() override { journal.Add(QStringLiteral("scan.Repaint")); }

    Journal& journal;
    VideoSurface* surface = nullptr;
    // A 320 by 240 client area unless a test changes it.
    QSize clientSize{320, 240};
    bool visible = false;
};

// The registry side: loading a single-camera window sets its open flag, as
// the real window's load does; the panel and the combined window are "open"
// when a test sets their flags.
class FakeEngineWindows : public IEngineWindows {
public:
    // The panel and combined window objects always exist; whether they count as open depends only
    // on the gWinOpen flags.
    explicit FakeEngineWindows(Journal& j) : journal(j), panel(j), combine(j) {}

    // This fake never sets gWinOpen[0] itself, so the panel exists only after a test sets that
    // flag.
    IPanelWindow* Panel() override { return gWinOpen[0] ? &panel : nullptr; }
    // Windows are created on the first call for a slot. Only that first call logs
    // "client<n>.Load"; later calls return the same window without a Load entry, but each call
    // sets the open flag again.
    IClientWindow* Client(int n) override
    {
        // A refused load returns nullptr and leaves the open flag untouched.
        if (refuseLoads)
            return nullptr;
        if (!clients[n]) {
            // surfaces[n] is read only at creation, so a surface set after the window was loaded
            // never reaches it.
            clients[n] = std::make_unique<FakeClientWindow>(journal, n, surfaces[n]);
            journal.Add(QStringLiteral("client%1.Load").arg(n));
        }
        gWinOpen[n] = true;
        return clients[n].get();
    }
    // Open only while gWinOpen[5] is set, and nothing in this fake sets it.
    ICombineWindow* CombineWindow() override { return gWinOpen[5] ? &combine : nullptr; }
    // Loading the scan window sets its open flag, as the real window's load does.
    IScanWindow* ScanWindow() override
    {
        // A refused or absent scan window returns nullptr and does not set its open flag.
        if (refuseLoads || noScanWindow)
            return nullptr;
        if (!scan) {
            scan = std::make_unique<FakeScanWindow>(journal);
            // scanSurface is copied at load, so later changes to it do not reach a window that is
            // already loaded.
            scan->surface = scanSurface;
            journal.Add(QStringLiteral("scan.Load"));
        }
        gWinOpen[kWinOpenScan] = true;
        return scan.get();
    }
    // Unloading runs what the real windows' unloads do for the engine: the
    // scan window calls onScanClosing (the engine's ScanWindowClosing) first.
    void UnloadWindow(int w) override
    {
        // Logged before any check, so even an ignored unload appears in the journal.
        journal.Add(QStringLiteral("unload %1").arg(w));
        const auto i = static_cast<size_t>(w);
        // Numbers below 1, above kWinOpenScan, or for windows not open return here. A second
        // unload of the same window therefore changes nothing.
        if (w < 1 || i > kWinOpenScan || !gWinOpen[i])
            return;
        // onScanClosing runs before the reset, while the scan window object and its open flag
        // still exist, so the callback can still reach them.
        if (i == kWinOpenScan) {
            if (onScanClosing)
                onScanClosing();
            // The next ScanWindow call builds a new window and logs "scan.Load" again.
            scan.reset();
        } else if (w <= kSlotCount) {
            // Numbers above kSlotCount, other than the scan number, only have their flag cleared
            // below; their window object stays.
            clients[i].reset();
        }
        // The flag is cleared last, after the closing callback and the reset.
        gWinOpen[i] = false;
    }

    // The window of slot n if it was loaded, else nullptr (does not load it).
    FakeClientWindow* Loaded(int n) const { return clients[n].get(); }

    Journal& journal;
    FakePanelWindow panel;
    FakeCombineWindow combine;
    std::array<std::unique_ptr<FakeClientWindow>, kSlotCount + 1> clients;
    // A test fills these before the first Client(n) call for each slot.
    std::array<VideoSurface*, kSlotCount + 1> surfaces{};
    std::unique_ptr<FakeScanWindow> scan;
    VideoSurface* scanSurface = nullptr;  // the picture area a loaded scan window offers
    std::function<void()> onScanClosing;
    // Affects Client and ScanWindow only; Panel and CombineWindow follow their flags alone.
    bool refuseLoads = false;
    bool noScanWindow = false;
};
