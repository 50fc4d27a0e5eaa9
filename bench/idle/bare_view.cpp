// The baseline the client is measured against: a bare browser view (one
// QWebEngineView, one persistent profile) that logs in to the server like an
// agent and shows the main page with the same console fragments and script
// the client injects, so that both poll the server the same way. Closing the
// window only hides it, as the client's does.
//
//   bare_view BASEURL [NAME PASSWORD]
//
// Without a name and password it stays on the login page, as a client
// without a remembered password does.
// A line "show" or "hide" on standard input shows or hides the window, as a
// runner that plays the agent asks for it. Started by idle_bench and
// soak_bench; it is no part of the client.

#include "browser/pages/consoleinjection.h"
#include "browser/enginesetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QSocketNotifier>
#include <QWebEngineView>
#include <unistd.h>
#include <cstdio>

namespace {

class BareView : public QWebEngineView
{
protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        hide();
    }
};

// Script text calling a function with arguments that travel as JSON.
QString call(const QString &function, const QJsonArray &arguments)
{
    return QStringLiteral("(%1).apply(null, %2)")
        .arg(function, QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
}

// The login page leaves the submission to the client; here the view does it.
const char logIn[] = R"JS(function (name, password) {
    document.getElementById('admin').value = name;
    document.getElementById('userpassword').value = password;
    document.getElementById('form1').submit();
})JS";

// What the client's injection does: the two fragments, then the script.
const char inject[] = R"JS(function (header, panel, script) {
    if (document.getElementById('checkJS'))
        return;
    document.getElementById('Dahead').innerHTML = header;
    document.getElementById('Maintd').innerHTML = panel;
    var element = document.createElement('script');
    element.charset = 'UTF-8';
    element.text = script;
    document.body.appendChild(element);
})JS";

} // namespace

int main(int argc, char *argv[])
{
    // The same engine set-up as the client, so that both poll alike when hidden.
    prepareWebEngine();
    QApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: bare_view BASEURL [NAME PASSWORD]\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    const bool logsIn = argc == 4;
    const QString name = logsIn ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString password = logsIn ? QString::fromLocal8Bit(argv[3]) : QString();

    QWebEngineProfile profile(QStringLiteral("bare"));
    BareView view;
    auto *page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [=](bool ok) {
        if (!ok)
            return;
        const QString path = page->url().path().toLower();
        if (path.endsWith(QLatin1String("login.asp")) && logsIn)
            page->runJavaScript(call(QString::fromLatin1(logIn), {name, password}));
        else if (path.endsWith(QLatin1String("quvamain.asp")))
            page->runJavaScript(call(QString::fromLatin1(inject), {ConsoleHeader(), ConsolePanel(), ConsoleScript()}));
    });
    // The runner's requests; at the end of the input the notifier is put off.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &view, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end).trimmed();
            if (line == "show")
                view.show();
            else if (line == "hide")
                view.hide();
        }
    });
    view.resize(1000, 700);
    view.show();
    page->load(QUrl(base + QStringLiteral("Login.asp")));
    return app.exec();
}
