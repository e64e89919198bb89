// The embedded browser that shows a camera's own web pages. It reports every
// navigation with the form data it posts (the page's forms are read in the
// page itself, as they are submitted), and asks for a user name and password
// when a page demands an HTTP log-in. Navigations are never stopped.
//
// The browser is Qt WebEngine, in a module of its own beside the program
// (web_page_module.h), loaded when the first browser is made: a run that
// never shows a web page does not map Qt WebEngine. Without the module (a
// build without Qt WebEngine, the sanitizer and fuzz builds, or the file
// missing) there is no browser and the web page is not offered.
#pragma once

#include "platform/web_browser/web_page_module.h"

#include <QByteArray>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class EmbeddedBrowser : public QWidget, private WebPageEvents {
    Q_OBJECT
public:
    ~EmbeddedBrowser() override;

    void Navigate(const QString& url);
    QUrl Url() const;
    // Runs a script in the page (the screenshot tool and tests act on a page with it).
    void RunScript(const QString& script);

    // Asked when a page wants a log-in; false cancels it.
    std::function<bool(const QUrl& url, QString& user, QString& password)> askCredentials;

signals:
    // Every navigation: where to, and the form data it carries (empty: none).
    void BeforeNavigate2(const QUrl& url, const QByteArray& postData);
    void LoadFinished(bool ok);

private:
    friend std::unique_ptr<EmbeddedBrowser> CreateEmbeddedBrowser(QWidget* parent);
    EmbeddedBrowser(QWidget* parent, CreateWebPageFunction createPage);

    void Navigating(const QUrl& url, const QByteArray& postData) override;
    void Loaded(bool ok) override;
    bool Credentials(const QUrl& url, QString& user, QString& password) override;

    // The module's page, a child widget; it goes first, while the browser
    // it reports to is whole.
    std::unique_ptr<WebPageView> m_page;
};

// True when the module is there (it is loaded only when a browser is made)
// and did not fail to load before. Cheap: asked at start-up.
bool EmbeddedBrowserAvailable();
// Before the application object exists, when the module is there: what the
// browser needs of the process (shared graphics contexts; no Chromium sandbox
// when running as root, where it cannot start). Loads nothing.
void PrepareEmbeddedBrowser();
// A browser, the module loaded first when needed; nullptr when there is no
// module or it does not load (EmbeddedBrowserError() says why).
std::unique_ptr<EmbeddedBrowser> CreateEmbeddedBrowser(QWidget* parent);
QString EmbeddedBrowserError();

// The module's file: camwebpage.so in the program's folder unless a test or a
// developer tool (whose programs live elsewhere in the build) names another.
// Naming one forgets an earlier failure to load.
QString EmbeddedBrowserModule();
void SetEmbeddedBrowserModule(const QString& file);
