// The frame with a plain page in place of the browser, for screenshots and
// for trying the window's behaviour by hand under a window manager.
#include "shell/framedwindow.h"
#include "shell/shellmenus.h"

#include <QApplication>
#include <QTextBrowser>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    FramedWindow window;
    auto *page = new QTextBrowser;
    page->setFrameShape(QFrame::NoFrame);
    page->setHtml(QStringLiteral("<h2>Quva在线客服系统</h2><p>Demo content in place of the agent console.</p>"));
    window.setContent(page);

    window.loadFrame({});
    window.setVendorSite([] { return QStringLiteral("http://www.example.com"); });

    QObject::connect(&window, &FramedWindow::exitRequested, &app, [&] {
        window.RemoveTrayIcon();
        app.quit();
    });
    // The demo's stand-in for the attention signal: the refresh entry.
    QObject::connect(&window, &FramedWindow::refreshRequested, &window, [&] {
        if (window.isAttentionOn())
            window.StopAttention();
        else
            window.RaiseAttention();
    });
    window.show();
    return app.exec();
}
