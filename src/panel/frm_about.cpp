/*
 * Builds the about box in its constructor: an icon, four labels, OK and "System Info..." in a
 * grid, and a toolbar that supplies the right-click menu. The texts set there are placeholders.
 * Form_Load replaces them with the window icon, the version, the language fonts and the caption
 * file's texts. Each button and tool click runs through Guard under its handler's name. OK and
 * cancel only hide the box.
 */
#include "panel/frm_about.h"

#include "foundation/globals.h"
#include "foundation/resources.h"
#include "platform/log.h"
#include "platform/system_summary.h"
#include "platform/toolbar/tool_bar.h"
#include "platform/ui_services.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The icon label's fixed side and the pixmap size, so the icon is drawn unscaled.
constexpr int kIconSize = 32;

}  // namespace

// Shown with no icon whenever no system summary can be made.
const QString frmAbout::kUnavailableText =
    QStringLiteral("System Information Is Unavailable At This Time");

frmAbout::frmAbout(QWidget* parent) : DialogBase(parent)
{
    setObjectName(kAboutWindowName);
    setWindowTitle(QStringLiteral("About MyApp"));
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setFixedSize(kIconSize, kIconSize);
    lblTitle = new QLabel(QStringLiteral("Application Title"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblVersion = new QLabel(QStringLiteral("Version"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblDescription = new QLabel(
        QStringLiteral("This application is designed to remotely manage the Camera Server."), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    lblDisclaimer->setWordWrap(true);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    m_tbr = new ActiveToolBar(this);
    m_tbr->setObjectName(QStringLiteral("tbr"));

    // The icon spans the first two rows of column 0, the texts fill column 1, which takes all
    // extra width, and the buttons stack in column 2 across all four rows.
    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    grid->addWidget(lblDisclaimer, 3, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 4, 1);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);

    connect(cmdOK, &QPushButton::clicked, this,
            [this] { Guard("cmdOK_Click", [this] { cmdOK_Click(); }); });
    connect(cmdSysInfo, &QPushButton::clicked, this,
            [this] { Guard("cmdSysInfo_Click", [this] { cmdSysInfo_Click(); }); });
    connect(m_tbr, &ActiveToolBar::ToolClick, this,
            [this](Tool* tool) { Guard("tbr_ToolClick", [this, tool] { tbr_ToolClick(tool); }); });
}

// Fonts are applied before LoadAboutText sets the language texts.
void frmAbout::Form_Load()
{
    const QIcon icon = QApplication::windowIcon();
    setWindowIcon(icon);
    picIcon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    // The language's toolbar layout, which holds the popup "ID_AboutMenu" and the "ID_VERSION"
    // tool.
    m_tbr->LoadLayout(LangFilePath(LangFileName(QStringLiteral(".atb"))));
    lblVersion->setText(gAboutVersion);
    SetAboutFont();
    LoadAboutText();
}

void frmAbout::SetAboutFont()
{
    ApplyLanguageFont({lblTitle, lblVersion, lblDescription, lblDisclaimer, cmdOK});
}

// The title is set only after the caption texts load; when they do not, lblTitle keeps its
// placeholder.
bool frmAbout::LoadAboutText()
{
    if (!LoadTexts(kAboutWindowName, {lblDescription, lblDisclaimer, cmdOK}))
        return false;
    lblTitle->setText(gAppTitle);
    return true;
}

// Hides rather than unloads. frmController::ShowDialog unloads the box once its modal run returns.
void frmAbout::cmdOK_Click() { hide(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

// A throw while collecting, or an empty summary, both end in kUnavailableText shown with no icon.
void frmAbout::StartSysInfo()
{
    QString summary;
    try {
        summary = FormatSystemSummary(CollectSystemFacts());
    } catch (...) {
        LogCaught(lcWindows(), "frmAbout::StartSysInfo, collecting the system summary");
        summary.clear();
    }
    if (summary.isEmpty())
        Message(kUnavailableText, MsgIcon::None);
    else
        Message(summary, MsgIcon::Information);
}

// A null tool is ignored; "ID_VERSION" is the only tool that acts.
void frmAbout::tbr_ToolClick(Tool* tool)
{
    if (tool && tool->ID() == QLatin1String("ID_VERSION"))
        Message(gVersion, MsgIcon::None);
}

// Accepted so the menu request does not travel on to a parent widget.
void frmAbout::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    Guard("tbr_PopupMenu", [this] { m_tbr->PopupMenu(QStringLiteral("ID_AboutMenu")); });
}
