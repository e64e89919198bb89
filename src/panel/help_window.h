// The program's own window for its help page, used when the desktop has no
// program for the page's type: the web page's browser when its module is
// there, else a plain text browser (the page needs no scripts).
#pragma once

#include <QUrl>
#include <QWidget>

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows `file` (an HTML page) and brings the window to the front.
    void ShowPage(const QString& file);
    // The page shown, and whether the web page's browser shows it.
    QUrl Page() const { return m_page; }
    bool InWebBrowser() const { return m_inWebBrowser; }

private:
    QWidget* m_view = nullptr;
    QUrl m_page;
    bool m_inWebBrowser = false;
};
