// The baseline the client is measured against: a bare browser view (one
// QWebEngineView, one persistent profile) that logs in to the server like an
// agent and shows the main page with the same console fragments and script
// the client injects, so that both poll the server the same way. Closing the
// window only hides it, as the client's does.
//
//   bare_view BASEURL NAME PASSWORD
//
// Started by idle_bench; it is no part of the client.

#include "browser/pages/consoleinjection.h"
#include "browser/enginesetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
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
    if (argc < 4) {
        std::fprintf(stderr, "usage: bare_view BASEURL NAME PASSWORD\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);

    QWebEngineProfile profile(QStringLiteral("bare"));
    BareView view;
    auto *page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [=](bool ok) {
        if (!ok)
            return;
        const QString path = page->url().path().toLower();
        if (path.endsWith(QLatin1String("login.asp")))
            page->runJavaScript(call(QString::fromLatin1(logIn), {name, password}));
        else if (path.endsWith(QLatin1String("quvamain.asp")))
            page->runJavaScript(call(QString::fromLatin1(inject), {ConsoleHeader(), ConsolePanel(), ConsoleScript()}));
    });
    view.resize(1000, 700);
    view.show();
    page->load(QUrl(base + QStringLiteral("Login.asp")));
    return app.exec();
}
