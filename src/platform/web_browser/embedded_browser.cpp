// The program's side of the embedded browser: finds the web-page module
// beside the program, loads it once when the first browser is made (it stays
// loaded), and wraps each page it makes.
#include "platform/web_browser/embedded_browser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>
#include <unistd.h>

namespace {

struct Module {
    QString file;  // empty: the program's folder
    CreateWebPageFunction createPage = nullptr;
    bool failed = false;
    QString error;
};

Module& TheModule()
{
    static Module module;
    return module;
}

// The module's page maker, loading the module first; nullptr when it does not load.
CreateWebPageFunction LoadedModule()
{
    Module& m = TheModule();
    if (m.createPage || m.failed)
        return m.createPage;
    const QString file = EmbeddedBrowserModule();
    QLibrary library(file);
    if (!QFileInfo(file).isFile()) {
        m.error = QStringLiteral("%1 is missing.").arg(file);
    } else if (!library.load()) {
        m.error = library.errorString();
    } else {
        m.createPage =
            reinterpret_cast<CreateWebPageFunction>(library.resolve(kCreateWebPageEntry));
        if (!m.createPage) {
            m.error = QStringLiteral("%1 is not a web-page module of this program.").arg(file);
            library.unload();
        }
    }
    // A module once loaded stays: the QLibrary object goes, the library does not.
    m.failed = !m.createPage;
    return m.createPage;
}

}  // namespace

EmbeddedBrowser::EmbeddedBrowser(QWidget* parent, CreateWebPageFunction createPage)
    : QWidget(parent), m_page(createPage(this, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page->Widget());
}

EmbeddedBrowser::~EmbeddedBrowser() = default;

void EmbeddedBrowser::Navigate(const QString& url) { m_page->Navigate(QUrl(url)); }
QUrl EmbeddedBrowser::Url() const { return m_page->Url(); }
void EmbeddedBrowser::RunScript(const QString& script) { m_page->RunScript(script); }

void EmbeddedBrowser::Navigating(const QUrl& url, const QByteArray& postData)
{
    emit BeforeNavigate2(url, postData);
}

void EmbeddedBrowser::Loaded(bool ok) { emit LoadFinished(ok); }

bool EmbeddedBrowser::Credentials(const QUrl& url, QString& user, QString& password)
{
    return askCredentials && askCredentials(url, user, password);
}

QString EmbeddedBrowserModule()
{
    const Module& m = TheModule();
    if (!m.file.isEmpty())
        return m.file;
    // The build writes the module under this name beside the program. The
    // program's folder is asked of the system: the application object may not
    // exist yet.
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    return program.absolutePath() + QStringLiteral("/" CAM_WEB_MODULE_FILE_NAME);
}

void SetEmbeddedBrowserModule(const QString& file)
{
    Module& m = TheModule();
    m = Module{};
    m.file = file;
}

bool EmbeddedBrowserAvailable()
{
    return !TheModule().failed && QFileInfo(EmbeddedBrowserModule()).isFile();
}

QString EmbeddedBrowserError() { return TheModule().error; }

void PrepareEmbeddedBrowser()
{
    // Qt WebEngine shares its graphics contexts with the program's: the
    // application object makes the shared one when asked beforehand, so this
    // cannot wait for the module. A program without the module has no use
    // for it (it costs a graphics driver in memory).
    if (!EmbeddedBrowserAvailable())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

std::unique_ptr<EmbeddedBrowser> CreateEmbeddedBrowser(QWidget* parent)
{
    const CreateWebPageFunction createPage = LoadedModule();
    if (!createPage)
        return nullptr;
    return std::unique_ptr<EmbeddedBrowser>(new EmbeddedBrowser(parent, createPage));
}
