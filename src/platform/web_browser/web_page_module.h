// What passes between the program and its web-page module. The module
// (camwebpage.so, built from webengine_browser.cpp against Qt WebEngine) lies
// beside the program and is loaded when the first browser is made
// (embedded_browser.cpp), so a run that never opens a camera's web page never
// maps Qt WebEngine. Only Qt's own classes and the two interfaces below cross
// between them: the program's classes stay in the program and the module's
// in the module.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

class QWidget;

// What a page reports to the program, which implements it.
class WebPageEvents {
public:
    // Every navigation: where to, and the form data it carries (empty: none).
    virtual void Navigating(const QUrl& url, const QByteArray& postData) = 0;
    virtual void Loaded(bool ok) = 0;
    // A page wants a log-in; false cancels it.
    virtual bool Credentials(const QUrl& url, QString& user, QString& password) = 0;

protected:
    ~WebPageEvents() = default;
};

// A page the module made: a widget, shown inside the program's browser.
class WebPageView {
public:
    virtual ~WebPageView() = default;
    virtual QWidget* Widget() = 0;
    virtual void Navigate(const QUrl& url) = 0;
    virtual QUrl Url() const = 0;
    virtual void RunScript(const QString& script) = 0;
};

// The module's one entry point (extern "C"): a new page, a child of `parent`,
// reporting to `events` for as long as it lives. The number in its name
// changes with the interfaces above, so a module of another version is
// refused, not misused.
#define CAM_CREATE_WEB_PAGE CamCreateWebPage1
using CreateWebPageFunction = WebPageView* (*)(QWidget* parent, WebPageEvents* events);
inline constexpr char kCreateWebPageEntry[] = QT_STRINGIFY(CAM_CREATE_WEB_PAGE);
