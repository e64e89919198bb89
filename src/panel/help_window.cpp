/*
 * Builds a top-level help window that shows a local HTML page. The view is an embedded browser
 * when one is available and can be created, otherwise a QTextBrowser that opens links externally.
 * ShowPage turns the file into an absolute file URL, hands it to whichever view was chosen, and
 * brings the window forward. The window deletes itself when closed.
 */
#include "panel/help_window.h"

#include "platform/web_browser/embedded_browser.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (EmbeddedBrowserAvailable()) {
        if (std::unique_ptr<EmbeddedBrowser> browser = CreateEmbeddedBrowser(this)) {
            m_view = browser.release();
            m_inWebBrowser = true;
        }
    }
    if (!m_view) {
        auto* text = new QTextBrowser(this);
        text->setOpenExternalLinks(true);
        m_view = text;
    }
    layout->addWidget(m_view);
}

void HelpWindow::ShowPage(const QString& file)
{
    m_page = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // The static_cast relies on m_inWebBrowser matching the view the constructor created, so the
    // flag must only be set when the browser was actually made.
    if (m_inWebBrowser)
        static_cast<EmbeddedBrowser*>(m_view)->Navigate(m_page.toString());
    else
        static_cast<QTextBrowser*>(m_view)->setSource(m_page);
    show();
    raise();
    activateWindow();
}
