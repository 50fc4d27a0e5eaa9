// The client's Chinese interface: Qt's standard buttons, the engine's
// locale as pages see it, and the page's right-click menu, which offers only
// the editing entries.

#include "browser/pagedialogs.h"
#include "browser/webenginebrowser.h"
#include "core/dialogs.h"
#include "core/localization.h"

#include "waituntil.h"
#include "webenginetest.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWebEnginePage>

class TestLocalization : public QObject
{
    Q_OBJECT

    BrowserSession *session = nullptr;
    WebEngineBrowser *browser = nullptr;

    // The engine answers runJavaScript() later, through the callback, so the event loop has to run
    // until `done` is set. After five seconds without an answer the result is an invalid QVariant,
    // which callers see as an empty string or an empty list.
    QVariant evaluate(const QString &source)
    {
        QVariant result;
        bool done = false;
        browser->page()->runJavaScript(source, [&](const QVariant &v) { result = v; done = true; });
        if (!waitUntil([&] { return done; }, 5000))
            return QVariant();
        return result;
    }

    void loadHtml(const QString &html)
    {
        bool loaded = false;
        // Connected before setHtml(), so that the end of the load cannot be missed. The address
        // serves as the document's own; the HTML is handed over directly and nothing has to listen
        // on that port.
        auto connection = connect(browser, &WebEngineBrowser::loadEnded, this, [&] { loaded = true; });
        browser->page()->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1:9/main.asp")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 10000);
        disconnect(connection);
    }

    // Right-clicks at the middle of the element and returns the texts of the
    // menu that opens (separators as "-"); empty when none opens.
    QStringList menuAt(const QString &id)
    {
        // The rectangle counts from the corner of the viewport, so its middle can be used as a
        // position in the view. An element at left 8 and 100 wide gives x = 58.
        const QVariantList box = evaluate(QStringLiteral(
            "(function () { var r = document.getElementById('%1').getBoundingClientRect();"
            " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()").arg(id)).toList();
        if (box.size() != 2)
            return {QStringLiteral("no element %1").arg(id)};
        const QPoint at(box.at(0).toInt(), box.at(1).toInt());
        // The view does not handle mouse input itself; the engine's child widget, which is its
        // focus proxy, does.
        QWidget *target = browser->view()->focusProxy();
        QTest::mousePress(target, Qt::RightButton, {}, at);
        QTest::mouseRelease(target, Qt::RightButton, {}, at);
        QMenu *menu = nullptr;
        // The menu opens some time after the click. Where none is expected, as for plain text, the
        // full three seconds pass before the empty list is returned.
        if (!waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }, 3000))
            return {};
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // The texts are read before the menu closes. A menu that stays open would be taken for the
        // next test's, so it adds an entry that makes the comparison fail.
        menu->close();
        if (!waitUntil([] { return !QApplication::activePopupWidget(); }, 3000))
            texts << QStringLiteral("menu stays open");
        return texts;
    }

private slots:
    void init()
    {
        session = new BrowserSession;
        browser = new WebEngineBrowser(session, WebEngineBrowser::Kind::Visible);
        browser->view()->resize(600, 400);
        browser->view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser->view()));
    }
    void cleanup()
    {
        // The browser was made with the session and goes before it.
        delete browser;
        delete session;
    }

    void exitQuestionButtonsAreChinese()
    {
        QStringList buttons;
        QString caption;
        // askYesNo() blocks in an event loop of its own, so the box is read and answered from a
        // timer that fires inside that loop.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            caption = box->windowTitle();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::No)->click();
        });
        MessageBoxDialogs dialogs;
        QVERIFY(!dialogs.askYesNo(QStringLiteral("确定要退出Quva在线客服系统吗?"), QStringLiteral("提示")));
        // The order of the buttons depends on the desktop's style; sorted, 否 comes before 是.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
        QCOMPARE(caption, QStringLiteral("提示"));
    }

    // The engine's question before a page with a beforeunload handler is
    // left is the text the client knows it by (answered by itself at exit).
    void leaveQuestionIsTheEnginesOwn()
    {
        loadHtml(QStringLiteral("<body style='margin:0'><div style='height:300px'>页</div><script>"
                                "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = ''; });"
                                "</script></body>"));
        // The engine asks only on a page the agent has used.
        QTest::mouseClick(browser->view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_COMPARE(evaluate(QStringLiteral("String(navigator.userActivation.hasBeenActive)")).toString(),
                     QStringLiteral("true"));
        QString asked;
        QTimer answer;
        // The engine asks at a moment of its own, so the timer looks for the box every 50 ms and
        // does nothing while there is none. Pressing OK lets the navigation go on.
        connect(&answer, &QTimer::timeout, this, [&asked] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(50);
        browser->navigate(QStringLiteral("about:blank"));
        QTRY_VERIFY_WITH_TIMEOUT(!asked.isEmpty(), 10000);
        // The whole text has to match, because the client recognises the question by it; the check
        // of its beginning then shows that it is the Chinese one.
        QCOMPARE(asked, PageDialogs::leaveQuestion());
        QVERIFY2(asked.startsWith(QStringLiteral("您确定要离开此页面吗")), qPrintable(asked));
    }

    void pagesSeeTheChineseLocale()
    {
        loadHtml(QStringLiteral("<p>页</p>"));
        QCOMPARE(evaluate(QStringLiteral("navigator.language")).toString(), QStringLiteral("zh-CN"));
        QCOMPARE(evaluate(QStringLiteral("navigator.languages[0]")).toString(), QStringLiteral("zh-CN"));
    }

    // An empty list means that no menu opens at all. Texts are compared in menu order and
    // separators count as entries, so one stray line fails the row.
    void pageMenuOffersOnlyEditing_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("plain text") << QStringLiteral("<p id='t' style='font-size:40px'>客户名单</p>") << QStringLiteral("t")
                                    << QStringList();
        QTest::newRow("selected text")
            << QStringLiteral("<p id='t' style='font-size:40px'>客户名单</p><script>"
                              "getSelection().selectAllChildren(document.getElementById('t'));</script>")
            << QStringLiteral("t") << QStringList{QStringLiteral("复制")};
        QTest::newRow("link") << QStringLiteral("<a id='l' href='http://127.0.0.1:9/x' style='font-size:40px'>房间</a>")
                              << QStringLiteral("l") << QStringList{QStringLiteral("另存为..."), QStringLiteral("复制链接地址")};
        QTest::newRow("input") << QStringLiteral("<input id='i' value='abc' style='font-size:40px'>") << QStringLiteral("i")
                               << QStringList{QStringLiteral("剪切"), QStringLiteral("复制"), QStringLiteral("粘贴"),
                                              QStringLiteral("全选")};
    }
    void pageMenuOffersOnlyEditing()
    {
        QFETCH(QString, html);
        QFETCH(QString, id);
        QFETCH(QStringList, entries);
        loadHtml(html);
        const QStringList shown = menuAt(id);
        QVERIFY2(shown == entries, qPrintable(shown.join(QLatin1Char('|'))));
    }
};

// The user folders, the engine's setup and the locale come before QApplication, while installing
// the translations needs the application object. Quitting on the last closed window is turned off
// because each test closes its view and the next one still needs the event loop. The temporary
// home is declared first and so outlives everything that uses it.
int main(int argc, char *argv[])
{
    QTemporaryDir home;
    pointUserFoldersAt(home.path());
    prepareWebEngine();
    useChineseLocale();
    QApplication app(argc, argv);
    installQtTranslations(app);
    QApplication::setQuitOnLastWindowClosed(false);
    TestLocalization test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localization.moc"
