// The panel window's life, its element helpers, the LEDs, the clock and the
// tool menu.
#include "panel/frm_controller.h"

#include "engine/frm_main.h"
#include "engine/registry_windows.h"
#include "foundation/app_paths.h"
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "foundation/helpers.h"
#include "foundation/language_variant.h"
#include "foundation/resources.h"
#include "foundation/window_places_kept.h"
#include "panel/panel_engine.h"
#include "platform/image_server/image_server.h"
#include "platform/log.h"
#include "platform/settings_file.h"
#include "platform/skin/skin_form.h"
#include "platform/toolbar/tool_bar.h"
#include "platform/ui_services.h"
#include "windows/panel_windows.h"
#include "windows/window_places.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

// The largest side the language pack may give the panel, in pixels.
constexpr int kMaxPanelSide = 16'384;

// A side of the panel: the pack's, within what a window can be, or the
// skin's own when the pack gives none (or none a window can have).
int PanelSide(int fromPack, int fromSkin)
{
    // For example, a pack value of 20000 gives 16384, and a pack value of 0 or below gives the
    // skin's side.
    return fromPack > 0 ? std::min(fromPack, kMaxPanelSide) : fromSkin;
}

// The clock, "LineID" and the five information lines.
const QString kLineNames[] = {QStringLiteral("LineID"), QStringLiteral("Line1"),
                              QStringLiteral("Line2"),  QStringLiteral("Line3"),
                              QStringLiteral("Line4"),  QStringLiteral("Line5")};

// True for the name of any row from kRowPtFirst to kRowPtLast, and for any name starting with
// "PT-", even without a row.
bool IsPanTiltName(const QString& name)
{
    for (int row = frmController::kRowPtFirst; row <= frmController::kRowPtLast; ++row)
        if (gPanelBtn[static_cast<size_t>(row)].BtnName == name)
            return true;
    return name.startsWith(QLatin1String("PT-"));
}

// The caption file's [frmController] text of a key, "" when missing.
QString PanelText(const SettingsFile& file, const char* key)
{
    return file.GetValue(kPanelWindowName, QString::fromLatin1(key)).value_or(QString());
}

}  // namespace

frmController::frmController(ImageServerFactory makeImageServer, QWidget* parent) : QWidget(parent)
{
    // Closing does not delete the panel; its deletion is left to the window registry.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_skin = new SkinForm(this);
    m_skin->setObjectName(QStringLiteral("SkinForm1"));
    m_tbr = new ActiveToolBar(this);
    m_tbr->setObjectName(QStringLiteral("tbr"));
    // A null factory falls back to CreateImageServer. The result may still be null, which the
    // connect below allows for.
    m_imageServer = makeImageServer ? makeImageServer() : CreateImageServer();

    // Timer1 drives the clock. tmrBtnHold repeats a held button and is stopped whenever the panel
    // loses focus.
    Timer1.setInterval(500);
    tmrBtnHold.setInterval(500);
    // Both pan/tilt commands are set here, and nothing shown clears them, so PanTiltAvailable
    // holds from construction on.
    commands.ConfirmPTControl = [this](int slot) { return ConfirmPTControl(slot); };
    commands.SendPTCommand = [this](int slot, int code) { SendPTCommand(slot, code); };
    // The panel's own engine lets InstallEngineCommands set the record commands before, or
    // without, SetPanelEngine.
    m_ownPanelEngine = std::make_unique<EnginePanelCommands>();
    InstallEngineCommands();
    // Commands that open a window come on with that window.
    if (windows().IsRegistered(kPlayMenuWindowName))
        commands.PlayRecord = [this] { PlayRecord(); };

    connect(m_skin, &SkinForm::MouseIn, this, &frmController::SkinForm1_MouseIn);
    connect(m_skin, &SkinForm::MouseOut, this, &frmController::SkinForm1_MouseOut);
    connect(m_skin, &SkinForm::MouseDown, this,
            [this](SkinElement* e, int button, int, int) { SkinForm1_MouseDown(e, button); });
    connect(m_skin, &SkinForm::MouseUp, this,
            [this](SkinElement* e, int button, int, int) { SkinForm1_MouseUp(e, button); });
    connect(m_skin, &SkinForm::Click, this, &frmController::SkinForm1_Click);
    // Tab passes over what a click does nothing on now: an element without a
    // command, a command not available, a button greyed for the current slot.
    m_skin->setGreyedRule([this](const SkinElement& element) {
        if (!FindCommand(element.Name()))
            return true;
        const int row = RowOf(element.Name());
        return !RowAvailable(row) || WhyUnusable(row) != nullptr;
    });
    connect(&Timer1, &QTimer::timeout, this, &frmController::Timer1_Timer);
    connect(&tmrBtnHold, &QTimer::timeout, this, &frmController::tmrBtnHold_Timer);
    connect(m_tbr, &ActiveToolBar::ToolClick, this, &frmController::tbr_ToolClick);
    if (m_imageServer)
        connect(m_imageServer.get(), &ImageServer::EndCheckIP, this,
                &frmController::ImageServer1_EndCheckIP);
}

// The disconnects keep signals sent while the skin and toolbar are destroyed away from handlers of
// a half-destroyed panel.
frmController::~frmController()
{
    // The skin is destroyed after this window's own part; what it reports
    // while going must not reach the panel's handlers.
    if (m_skin)
        m_skin->disconnect(this);
    if (m_tbr)
        m_tbr->disconnect(this);
}

// ------------------------------------------------------------------ life

void frmController::Form_Load()
{
    // The engine comes first: the panel drives it from its first refresh on.
    windows().Get(kEngineWindowName);
    setWindowIcon(QApplication::windowIcon());

    // The font goes through a copy because SetControlFont takes it by reference and the result is
    // then applied to the toolbar.
    m_tbr->LoadLayout(LangFilePath(LangFileName(QStringLiteral(".atb"))));
    QFont toolFont = m_tbr->font();
    SetControlFont(toolFont);
    m_tbr->setFont(toolFont);

    // The panel skin; a missing or bad file leaves a blank window (the skin reports why).
    m_skin->SkinFile(LangFilePath(LangFileName(QStringLiteral("_1.skn"))));

    // The language pack's size; without one the skin's own.
    const QSize design = m_skin->designSize();
    // For example, gUIWidth 0 and a skin designed at 640 by 400 give a width of 640. With no valid
    // design size the fallback is 520 by 380.
    const int height = PanelSide(gUIHeight, design.isValid() ? design.height() : 380);
    const int width = PanelSide(gUIWidth, design.isValid() ? design.width() : 520);
    setFixedSize(width, height);
    // Where the operator left it, on a screen that still has that place.
    if (const std::optional<QPoint>& place = gWindowPlaces[kWinOpenPanel])
        move(PlaceOnScreens(*place, frameSize(), AvailableScreens()));
    // Runs after the move so that a kept place is also brought inside a screen.
    OpenInsideScreen(this);

    // ShowBtnBitmap does nothing until this flag is set, so it must be true before the refreshes
    // below.
    gWinOpen[kWinOpenPanel] = true;
    m_loaded = true;
    // Makes the next Form_Activate, or the first show, do the one-time setup.
    m_firstActivate = true;
    gExtInfo.fill(false);

    // The panel's own texts; a missing key leaves the text empty.
    const std::pair<QString*, const char*> texts[] = {
        {&m_textNotAvailable, "strNotAvailable"}, {&m_textNotStopped, "strNotStopped"},
        {&m_why.noCamera, "strNoCamera"},         {&m_why.notDuringTour, "strNotDuringTour"},
        {&m_why.openCamConf, "strOpenCamConf"},   {&m_why.noUpdate, "strNoUpdate"},
        {&m_why.noPanTilt, "strNoPanTilt"},       {&m_why.noPanTiltStop, "strNoPanTiltStop"},
        {&m_why.tourNeedsTwo, "strTourNeedsTwo"},
    };
    // Cleared first so that, without a caption file, no text of an earlier load remains.
    for (const auto& [text, key] : texts)
        text->clear();
    if (const QString path = CaptionFilePath(); !path.isEmpty()) {
        SettingsFile file;
        file.FileName(path);
        if (file.Load())
            for (const auto& [text, key] : texts)
                *text = PanelText(file, key);
    }
    // Runs after the texts load because it puts m_textNotAvailable in the tooltips of unavailable
    // buttons.
    ApplyAvailability();

    RefreshPanelText();
    SetControlFont(this);
    m_connectHover = false;
    m_camConfHover = false;
    m_scanHover = false;
    unsetCursor();
    Timer1.start();
    // Called once directly so the clock shows at once instead of after the first 500 ms tick.
    Timer1_Timer();
}

// Ignored before Form_Load and after Form_Unload. The title, toolbar captions, tips, LEDs, fonts
// and pan/tilt panel are set only on the first activation; the scan, combine and camera-setup
// buttons and the panel text are refreshed every time.
void frmController::Form_Activate()
{
    if (!m_loaded)
        return;
    Guard(ErrorReport::Quiet, QStringLiteral("Form_Activate"), [&] {
        if (m_firstActivate) {
            setWindowTitle(gAppTitle);
            if (Tool* about = m_tbr->Tools(QStringLiteral("ID_About"))) {
                about->setCaption(gLangPopup[0]);
                // The About tool is enabled only when the about window is registered.
                about->setEnabled(windows().IsRegistered(kAboutWindowName));
            }
            if (Tool* help = m_tbr->Tools(QStringLiteral("ID_Help")))
                help->setCaption(gLangPopup[1]);
            InitBtnTips();
            RefreshLeds();
            SetTextFonts();
            RefreshPTPanel();
            m_firstActivate = false;
        }
        RefreshScanBtn();
        // The Combine button shows pressed only while gCombineMode is 1.
        ShowBtnBitmap(kRowCombine, gCombineMode != 1 ? kCellNormal : kCellDown);
        RefrushCamCfgBtn();
        RefreshPanelText();
    });
}

void frmController::Form_Unload()
{
    hide();
    Timer1.stop();
    tmrBtnHold.stop();
    gWinOpen[kWinOpenPanel] = false;
    m_loaded = false;
    // Index 0 is the panel itself, so the loop checks only the other window flags.
    for (size_t i = 1; i < gWinOpen.size(); ++i)
        if (gWinOpen[i])
            return;  // a video window still shows: the program goes on without its panel
    // The engine's unload is the program's shut-down.
    RequestEngineUnload(windows());
}

void frmController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Keeps the place as shown, even when the window manager put the panel somewhere other than
    // the kept place.
    gWindowPlaces[kWinOpenPanel] = pos();  // where it shows, until it is moved
    // A window manager may never activate a new window: the first show counts.
    if (m_firstActivate)
        Form_Activate();
}

void frmController::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // Kept for the next start (main.ini) while the operator sees it.
    if (isVisible())
        gWindowPlaces[kWinOpenPanel] = pos();
}

void frmController::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow())
        Form_Activate();
    else
        tmrBtnHold.stop();  // a held pan/tilt button never outlives the panel's focus
}

void frmController::SetTextFonts()
{
    const QFont base = font();
    // The clock draws at 8 points, the five lines in the panel's own font, and LineID at 36 points
    // in italic.
    if (SkinElement* time = Element(QStringLiteral("Time"))) {
        QFont f = base;
        f.setPointSizeF(8);
        time->setFont(f);
    }
    for (int i = 1; i <= 5; ++i)
        if (SkinElement* line = Element(kLineNames[i]))
            line->setFont(base);
    if (SkinElement* id = Element(kLineNames[0])) {
        QFont f = base;
        f.setPointSizeF(36);
        f.setItalic(true);
        id->setFont(f);
    }
}

// ------------------------------------------------------- availability

bool frmController::PanTiltAvailable() const
{
    // Available only while both pan/tilt commands are set.
    return static_cast<bool>(commands.ConfirmPTControl)
           && static_cast<bool>(commands.SendPTCommand);
}

// Decides per button name whether a click can do anything. Window buttons need their window
// registered. Record, play, combine and scan buttons need their command set. Web also needs no
// earlier failure of its window. Pan/tilt names follow PanTiltAvailable. Any other name is
// available.
bool frmController::CommandAvailable(const QString& name) const
{
    const LangVariant variant = CurrentVariant();
    const WindowRegistry& registry = windows();
    if (name == QLatin1String("Assign"))
        return registry.IsRegistered(kBrowseWindowName);
    if (name == QLatin1String("SysConf"))
        return registry.IsRegistered(kSysConfWindowName);
    if (name == QLatin1String("Update"))
        return registry.IsRegistered(kUpdateFWWindowName);
    if (name == QLatin1String("Motion"))
        return registry.IsRegistered(kMotionSettingWindowName);
    if (name == QLatin1String("About")) {
        // Under these two variants, About needs the about window. Under any other variant it needs
        // the toolbar's "ID_HelpAbout" popup.
        if (variant == LangVariant::DADODEZE || variant == LangVariant::DIZUREZOV)
            return registry.IsRegistered(kAboutWindowName);
        return m_tbr && m_tbr->hasPopup(QStringLiteral("ID_HelpAbout"));
    }
    if (name == QLatin1String("CamConf")) {
        // The group is worth opening only when one of its buttons does something.
        const bool motionInGroup = variant != LangVariant::DADODEZE;
        // Motion counts toward the group except under LangVariant::DADODEZE. That variant also
        // needs the password-check window.
        const bool groupWorks = CommandAvailable(QStringLiteral("Web"))
                                || CommandAvailable(QStringLiteral("Update"))
                                || (motionInGroup && CommandAvailable(QStringLiteral("Motion")));
        return groupWorks
               && (variant != LangVariant::DADODEZE
                   || registry.IsRegistered(kCheckPasswordWindowName));
    }
    if (name == QLatin1String("ManualRec"))
        return static_cast<bool>(commands.ManualRecord);
    if (name == QLatin1String("ScheduleRec"))
        return static_cast<bool>(commands.ScheduleRecord);
    if (name == QLatin1String("MotionRec"))
        return static_cast<bool>(commands.MotionRecord);
    if (name == QLatin1String("Play"))
        return static_cast<bool>(commands.PlayRecord);
    if (name == QLatin1String("Combine"))
        return static_cast<bool>(commands.Combine_Fun);
    if (name == QLatin1String("Scan"))
        return static_cast<bool>(commands.Scan_Fun);
    if (name == QLatin1String("Web"))
        return static_cast<bool>(commands.WebSetting) && !m_webWindowFailed;
    if (IsPanTiltName(name))
        return PanTiltAvailable();
    return true;
}

bool frmController::RowAvailable(int row) const
{
    // Every pan/tilt row up to the group row follows PanTiltAvailable. A row outside the table
    // counts as available.
    if (row >= kRowPtFirst && row <= kRowPtGroup)
        return PanTiltAvailable();
    if (row < 0 || row >= kPanelBtnCount)
        return true;
    return CommandAvailable(gPanelBtn[static_cast<size_t>(row)].BtnName);
}

// Pan/tilt rows use their disabled cell. Other rows use the gray cell, or the normal cell when the
// gray one is empty.
QString frmController::GreyedCell(int row) const
{
    const auto& cells = gPanelBtn[static_cast<size_t>(row)].BtnStr;
    if (row >= kRowPtFirst && row <= kRowPtGroup)
        return cells[kCellDisabled];
    return cells[kCellGray].isEmpty() ? cells[kCellNormal] : cells[kCellGray];
}

QString frmController::RowLook(int row, int cell) const
{
    if (!RowAvailable(row))
        return GreyedCell(row);
    return gPanelBtn[static_cast<size_t>(row)].BtnStr[static_cast<size_t>(cell)];
}

// Touches only unavailable rows: greyed picture, the not-available tip, and kStyleOff. Available
// rows keep their skin look.
void frmController::ApplyAvailability()
{
    for (int row = 0; row < kPanelBtnCount; ++row) {
        if (RowAvailable(row))
            continue;
        if (SkinElement* el = RowElement(row)) {
            el->setStatePicture(GreyedCell(row));
            el->setToolTip(m_textNotAvailable);
            el->setStyleFlags(kStyleOff);
        }
    }
}

// ------------------------------------------------------ element helpers

SkinElement* frmController::Element(const QString& name) const
{
    if (!m_skin || name.isEmpty())
        return nullptr;
    // GetElement always returns an element; a null one stands for a missing name and becomes
    // nullptr here.
    SkinElement& el = m_skin->GetElement(name);  // reports a missing name once
    return el.isNull() ? nullptr : &el;
}

SkinElement* frmController::RowElement(int row) const
{
    if (row < 0 || row >= kPanelBtnCount)
        return nullptr;
    return Element(gPanelBtn[static_cast<size_t>(row)].BtnName);
}

// The first row whose name matches, or -1 for an empty or unknown name.
int frmController::RowOf(const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (int row = 0; row < kPanelBtnCount; ++row)
        if (gPanelBtn[static_cast<size_t>(row)].BtnName == name)
            return row;
    return -1;
}

void frmController::ShowBtnBitmap(int row, int cell)
{
    // Cells 0 to 8 are accepted. Nothing changes while the panel is not open.
    if (!gWinOpen[kWinOpenPanel] || row < 0 || row >= kPanelBtnCount || cell < 0 || cell > 8)
        return;
    if (SkinElement* el = RowElement(row))
        el->setStatePicture(RowLook(row, cell));
}

void frmController::SetRowTip(int row, const QString& tip)
{
    // An unavailable row always shows the not-available tip, whatever tip is passed.
    if (SkinElement* el = RowElement(row))
        el->setToolTip(RowAvailable(row) ? tip : m_textNotAvailable);
}

void frmController::SetRowStyle(int row, int flags)
{
    if (SkinElement* el = RowElement(row))
        el->setStyleFlags(RowAvailable(row) ? flags : kStyleOff);
}

void frmController::SwitchOff(int row)
{
    // An EnableGray button switches off to its gray cell. Any other button loses its overlay image
    // and goes back to alpha 255.
    if (gPanelBtn[static_cast<size_t>(row)].EnableGray) {
        ShowBtnBitmap(row, kCellGray);
        return;
    }
    if (SkinElement* el = RowElement(row)) {
        el->setAlpha(255);
        el->setImageSource(QString());
        el->setImageRect(QString());
    }
}

void frmController::SwitchOn(int row)
{
    if (gPanelBtn[static_cast<size_t>(row)].EnableGray)
        ShowBtnBitmap(row, kCellNormal);
    else
        Reveal(row);
}

// Alpha 0 shows the element. A button without EnableGray also gets its image cell covering its
// full size; for a 40 by 20 element the rect is "0 0 40 20".
void frmController::Reveal(int row)
{
    SkinElement* el = RowElement(row);
    if (!el)
        return;
    el->setAlpha(0);
    if (!gPanelBtn[static_cast<size_t>(row)].EnableGray) {
        el->setImageSource(RowLook(row, kCellImage));
        el->setImageRect(QStringLiteral("0 0 %1 %2").arg(el->Width()).arg(el->Height()));
    }
}

void frmController::ShowLineText(int index, const QString& text)
{
    // Index 0 is LineID and indexes 1 to 5 are the information lines; any other index is ignored.
    if (index < 0 || index > 5)
        return;
    if (SkinElement* el = Element(kLineNames[index]))
        el->setText(text);
}

bool frmController::ShowSkinElement(const QString& name, bool show)
{
    try {
        // findElement is used instead of Element, so a missing name returns false without the
        // skin's missing-name report.
        SkinElement* el = m_skin ? m_skin->findElement(name) : nullptr;
        if (!el)
            return false;
        el->setAlpha(show ? 0 : 255);
        return true;
    } catch (...) {
        LogCaught(lcWindows(), "frmController::ShowSkinElement");
        return false;
    }
}

QString frmController::GetCamInfoText(int slot, int kind)
{
    // Kinds 1 to 7 give the language's label followed by the slot's value. Any other kind, or a
    // slot outside 1..kSlotCount, gives an empty string.
    if (slot < 1 || slot > kSlotCount)
        return {};
    const CamInfo& cam = gCam[static_cast<size_t>(slot)];
    switch (kind) {
    case 1:
        return gLangModel + cam.ServerModel;
    case 2:
        return gLangHWVER + cam.HWVersion;
    case 3:
        return gLangFWVER + cam.FWVersion;
    case 4:
        return gLangROMVER + cam.ROMVersion;
    case 5:
        return gLangMACADDR + FormatMacAddress(cam.MacAddress);
    case 6:
        return gLangIPADDR + cam.IPAddress;
    case 7:
        return gLangName + cam.ServerName;
    default:
        return {};
    }
}

// ------------------------------------------------------------------ LEDs

void frmController::LedControl(int led, bool on)
{
    // Each slot has three LEDs numbered from 1. For example, LED 5 gives slot (4 / 3) + 1 = 2 and
    // k (4 % 3) + 1 = 2, that is "Led2-2". The pictures come from row kRowLedBase + 5.
    if (led < 1 || led > 3 * kSlotCount)
        return;
    const int slot = (led - 1) / 3 + 1;
    const int k = (led - 1) % 3 + 1;
    if (SkinElement* el = Element(QStringLiteral("Led%1-%2").arg(slot).arg(k)))
        el->setStatePicture(
            gPanelBtn[static_cast<size_t>(kRowLedBase + led)].BtnStr[on ? kCellDown : kCellNormal]);
    // Every start and stop of a stream sets its connected LED, just before the
    // slot's run flag changes: the Tour button follows once it has.
    if (k == 3)
        QTimer::singleShot(0, this, [this] {
            Guard(ErrorReport::Quiet, QStringLiteral("RefreshScanBtn"),
                  [this] { RefreshScanBtn(); });
        });
}

void frmController::RefreshLeds()
{
    for (int s = 1; s <= kSlotCount; ++s) {
        const CamInfo& cam = gCam[static_cast<size_t>(s)];
        // For each slot, k 3 is lit when the camera is enabled and not reconnecting, k 1 while it
        // records, and k 2 is switched off.
        LedControl((s - 1) * 3 + 3, cam.Enable && !cam.Reconnecting);
        LedControl((s - 1) * 3 + 1, cam.Recording);
        LedControl((s - 1) * 3 + 2, false);
    }
}

void frmController::InitBtnTips()
{
    for (int row = 0; row < kPanelBtnCount; ++row)
        SetRowTip(row, gPanelBtn[static_cast<size_t>(row)].BtnStr[kCellTip]);
}

// ----------------------------------------------------------------- clock

QString frmController::ClockText(const QDateTime& now)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    const QTime t = now.time();
    // At exactly midnight only the date shows.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return date;
    // The long time form without its time-zone name.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes time-zone tokens together with their leading space. It is skipped when the format
    // has quoted text, which the pattern could cut into.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    if (!format.contains(QLatin1Char('\'')))
        format.remove(zone);
    return date + QLatin1Char(' ') + locale.toString(t, format.trimmed());
}

void frmController::Timer1_Timer()
{
    Guard(ErrorReport::Quiet, QStringLiteral("Timer1_Timer"), [&] {
        if (SkinElement* el = Element(QStringLiteral("Time")))
            el->setText(ClockText(ui().Now()));
    });
}

// ------------------------------------------------------------- tool menu

bool frmController::ShowDialog(const QString& name, QWidget* owner)
{
    // Returns false when the window cannot be made. After the modal run it is unloaded, so each
    // call gets a new dialog.
    auto* dialog = windows().Get<IModalDialog>(name);
    if (!dialog)
        return false;
    dialog->ShowModal(owner);
    windows().Unload(name);
    return true;
}

void frmController::tbr_ToolClick(Tool* tool)
{
    Guard(ErrorReport::Quiet, QStringLiteral("tbr_ToolClick"), [&] {
        if (!tool)
            return;
        const QString id = tool->ID();
        if (id == QLatin1String("ID_Help")) {
            const QString relative = QStringLiteral("Help/") + gHelpFileName;
            const QString found = gHelpFileName.isEmpty() ? QString() : FindResourceFile(relative);
            // Nothing on this desktop opens the page: the program shows it itself.
            if (!found.isEmpty() && QFileInfo(found).isFile()
                && ui().AssociatedCommand(QFileInfo(found).absoluteFilePath())
                       .value(0)
                       .trimmed()
                       .isEmpty()) {
                ShowHelpWindow(found);
                return;
            }
            OpenWithAssociatedApp(found.isEmpty() ? AppPath() + QLatin1Char('/') + relative
                                                  : found);
        } else if (id == QLatin1String("ID_About")) {
            ShowDialog(kAboutWindowName, this);
        }
    });
}

// ---------------------------------------------------------------- helpers

void frmController::ShowHelpWindow(const QString& file)
{
    // Made, sized and placed once; later calls only show the page. For example, with the screen
    // from x 0 to 1919 and the panel from 900 to 1500, side is max(419, 900) - 8 = 892, so the
    // width is capped at 892. The height is capped by the room below only when the side room is
    // under 240.
    if (!m_helpWindow) {
        m_helpWindow = new HelpWindow(this);
        m_helpWindow->setWindowTitle(gAppTitle + QStringLiteral(" - ") + gLangPopup[1]);
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // As large as the room beside the panel allows, within a readable least size.
        const QRect panel = frameGeometry();
        constexpr int kGap = 8, kLeastWidth = 240, kLeastHeight = 200;
        const int side =
            std::max(desktop.right() - panel.right(), panel.left() - desktop.left()) - kGap;
        const int below = desktop.bottom() - panel.bottom() - kGap;
        QSize size = m_helpWindow->size().boundedTo(desktop.size());
        if (side >= kLeastWidth)
            size.setWidth(std::min(size.width(), side));
        else if (below >= kLeastHeight)
            size.setHeight(std::min(size.height(), below));
        m_helpWindow->resize(size);
        m_helpWindow->move(
            ClearOfPanel(panel, size, desktop, QPoint(panel.right() + 1, panel.top())));
        // The frame the window manager adds must not push it past the edge.
        OpenInsideScreen(m_helpWindow);
    }
    m_helpWindow->ShowPage(file);
}

// Loads the engine window when it is not yet loaded, unless the end of the program was requested.
frmMain* frmController::Engine() const { return windows().Get<frmMain>(kEngineWindowName); }

void frmController::SetPanelEngine(IPanelEngine* engine)
{
    // A given engine takes precedence over the panel's own in PanelEngine. Null falls back to the
    // own one.
    m_panelEngine = engine;
    InstallEngineCommands();
}

void frmController::InstallEngineCommands()
{
    // The record commands are always set; the other commands only when their window is registered.
    // A command set earlier is never cleared here.
    if (!m_panelEngine && !m_ownPanelEngine)
        return;
    const WindowRegistry& registry = windows();
    commands.ManualRecord = [this] { return ManualRecord(); };
    commands.MotionRecord = [this] { return MotionRecord(); };
    if (registry.IsRegistered(kScheduleWindowName))
        commands.ScheduleRecord = [this] { return ScheduleRecord(); };
    if (registry.IsRegistered(kCombineWindowName))
        commands.Combine_Fun = [this] { Combine_Fun(); };
    if (registry.IsRegistered(kScanWindowName))
        commands.Scan_Fun = [this] { Scan_Fun(); };
    if (registry.IsRegistered(kWebWindowName))
        commands.WebSetting = [this] { WebSetting(); };
}

IPanelEngine& frmController::PanelEngine()
{
    if (m_panelEngine)
        return *m_panelEngine;
    // Reached only when neither engine exists; the commands above then are never installed.
    if (!m_ownPanelEngine)
        throw std::logic_error("the panel's recording and display commands have no engine");
    return *m_ownPanelEngine;
}

bool frmController::Assigned() const
{
    // False when gCurCam is outside 1..kSlotCount, otherwise the slot's Assign flag.
    return gCurCam >= 1 && gCurCam <= kSlotCount && gCam[static_cast<size_t>(gCurCam)].Assign;
}
