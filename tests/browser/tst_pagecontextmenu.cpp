// The right-click menu of the client's pages on the real engine: what the
// engine reports under the mouse (a link, an image, a text field, a
// selection, the history) against the entries offered.

#include "browser/pageview.h"

#include "waituntil.h"
#include "webenginetest.h"

#include <QAction>
#include <QMenu>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

// Right-clicks elements of a small page shown in a real PageView and compares the menu it offers
// with the expected entries. The profile and the view are made once and shared, while freshPage()
// gives a test a new page and so an empty history. load() and evaluate() turn the engine's
// asynchronous answers into waits, and menuAt() builds on them to find an element, click it and
// read the menu from the contextMenuOffered signal. A selection or a history has to be set up
// before the click, since the engine reports what it finds at that moment.
class TestPageContextMenu : public QObject
{
    Q_OBJECT


    QWebEngineProfile *profile = nullptr;
    PageView *view = nullptr;

    // The elements' ids are the targets named in entriesOffered_data(). The body has no margin,
    // and the empty block has a height so that there is something to hit.
    static QString page()
    {
        return QStringLiteral(
            "<!DOCTYPE html><html><body style='margin:0;font-size:20px'>"
            "<p><a id='link' href='http://127.0.0.1:1/files/order.txt'>订单</a></p>"
            "<p><a id='scriptlink' href='javascript:void(0)'>脚本</a></p>"
            "<p><img id='image' width='40' height='40' src='data:image/png;base64,"
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='></p>"
            "<p><a id='imagelink' href='http://127.0.0.1:1/big.png'><img width='40' height='40' src='data:image/png;base64,"
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=='></a></p>"
            "<p><textarea id='field'>客户的问题</textarea></p>"
            "<p id='text'>一段可以选中的文字</p>"
            "<div id='empty' style='height:60px'></div>"
            "</body></html>");
    }

    // Each case on a page of its own, with no history.
    void freshPage()
    {
        QWebEnginePage *old = view->page();
        view->setPage(new QWebEnginePage(profile, view));
        delete old;
    }

    // Waits up to 5 s for the script's result. No answer gives an invalid QVariant, which callers
    // read as an empty list or text.
    QVariant evaluate(const QString &source)
    {
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(source, [&](const QVariant &v) { result = v; done = true; });
        return waitUntil([&] { return done; }, 5000) ? result : QVariant();
    }

    bool load(const QString &html)
    {
        bool loaded = false;
        auto c = connect(view->page(), &QWebEnginePage::loadFinished, this, [&] { loaded = true; });
        // The base address gives the page an http origin and is not fetched; the content comes
        // from the string.
        view->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1:1/room.html")));
        // Waits for the end of the load, whether it succeeded or not; false means that no end came
        // within 10 s.
        const bool ok = waitUntil([&] { return loaded; }, 10000);
        // The lambda writes to a local variable, so the connection must not outlive this function.
        disconnect(c);
        return ok;
    }

    // Right-clicks the middle of the element and reads the menu offered (the
    // menu's entries, "-" for a separator), or nothing when none opened.
    QStringList menuAt(const QString &id)
    {
        // Across, the point lies at most 10 px from the left edge. A paragraph is as wide as the
        // page, about 600 px, while the nine 20 px characters of the selectable text end near 180
        // px, so its middle at 300 px would miss them.
        const QVariantList xy = evaluate(QStringLiteral(
            "(function(){var r=document.getElementById('%1').getBoundingClientRect();"
            "return [Math.round(r.left+Math.min(r.width/2,10)), Math.round(r.top+r.height/2)];})()").arg(id)).toList();
        // An unknown id makes the script throw, which leaves no coordinates. The marker keeps this
        // apart from the empty list that stands for no menu.
        if (xy.size() != 2)
            return {QStringLiteral("<no element>")};
        const QPoint at(xy.at(0).toInt(), xy.at(1).toInt());
        // The engine answers the click with its context report; the view
        // then offers its menu, or none.
        QSignalSpy offered(view, &PageView::contextMenuOffered);
        // The view's focus proxy is the widget that takes input for the engine, so the click goes
        // there and not to the view itself.
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, at);
        if (!offered.wait(10000))
            return {QStringLiteral("<no report>")};
        auto *menu = offered.first().first().value<QMenu *>();
        QStringList entries;
        // A null menu is the view's report that it had nothing to offer, as the "page" row
        // expects.
        if (!menu)
            return entries;
        for (QAction *action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // The texts are read before the menu closes, and no open popup is left over for the next
        // click.
        menu->close();
        return entries;
    }

private slots:
    void initTestCase()
    {
        // The signal spy needs the type registered to record the menu pointer.
        qRegisterMetaType<QMenu *>();
        profile = new QWebEngineProfile(this);
        view = new PageView;
        view->setPage(new QWebEnginePage(profile, view));
        // Clicks use the coordinates of the visible area and nothing scrolls, so the view must be
        // large enough to show each target.
        view->resize(600, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    void cleanupTestCase()
    {
        // The view has no parent and is deleted here with its page, before the profile, which goes
        // with the test object. A profile must outlive its pages.
        delete view;
    }

    void entriesOffered_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("history");
        QTest::addColumn<QStringList>("entries");
        const QStringList editing{"剪切", "复制", "粘贴", "全选"};
        QTest::newRow("page") << "empty" << false << QStringList{};
        QTest::newRow("page with history") << "empty" << true << QStringList{"返回"};
        QTest::newRow("link") << "link" << false << QStringList{"另存为...", "复制链接地址"};
        QTest::newRow("link with history") << "link" << true << QStringList{"返回", "-", "另存为...", "复制链接地址"};
        QTest::newRow("script link") << "scriptlink" << false << QStringList{"复制链接地址"};
        QTest::newRow("image") << "image" << false << QStringList{"另存为...", "复制图片"};
        // Both sets of entries appear, the link's first, and the image's save entry gets a longer
        // text to tell the two apart.
        QTest::newRow("image in a link") << "imagelink" << false
                                         << QStringList{"另存为...", "复制链接地址", "-", "图片另存为...", "复制图片"};
        QTest::newRow("editable field") << "field" << false << editing;
        QTest::newRow("selection") << "text" << false << QStringList{"复制"};
    }
    void entriesOffered()
    {
        QFETCH(QString, target);
        QFETCH(bool, history);
        QFETCH(QStringList, entries);
        freshPage();
        if (history) {
            // A first load on the fresh page gives the second one something to go back to.
            QVERIFY(load(QStringLiteral("<html><body>before</body></html>")));
        }
        QVERIFY(load(page()));
        QCOMPARE(view->page()->history()->canGoBack(), history);
        // The selection belongs to the loaded document, so it can be made only after the load.
        if (target == QLatin1String("text"))
            evaluate(QStringLiteral("getSelection().selectAllChildren(document.getElementById('text'))"));
        QCOMPARE(menuAt(target), entries);
    }

    void backAllowedDecides()
    {
        // The console keeps its page: no 返回 while its owner says no.
        bool allowed = false;
        freshPage();
        view->setBackAllowed([&] { return allowed; });
        QVERIFY(load(QStringLiteral("<html><body>before</body></html>")));
        QVERIFY(load(page()));
        QCOMPARE(menuAt(QStringLiteral("link")), (QStringList{"另存为...", "复制链接地址"}));
        allowed = true;
        // Same page and same function: only its answer has changed, so the view must ask again for
        // each menu.
        QCOMPARE(menuAt(QStringLiteral("link")), (QStringList{"返回", "-", "另存为...", "复制链接地址"}));
        // The function refers to a local variable and the view is shared with the tests that
        // follow, so it is taken out before returning.
        view->setBackAllowed({});
    }

    void entriesAct()
    {
        // 返回 goes back.
        freshPage();
        // The title marks this page; the second one has none, so seeing "before" again proves the
        // step back.
        QVERIFY(load(QStringLiteral("<html><head><title>before</title></head><body>before</body></html>")));
        QVERIFY(load(page()));
        evaluate(QStringLiteral("document.getElementById('field').focus()"));
        QSignalSpy offered(view, &PageView::contextMenuOffered);
        // The point lies in the 20 px margin above the first paragraph, clear of the link. The
        // focused text field must not turn this into an editing menu.
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(offered.wait(10000));
        auto *menu = offered.first().first().value<QMenu *>();
        QVERIFY(menu);
        // An empty menu gives a null pointer here, which the next check catches.
        QAction *back = menu->actions().value(0);
        QVERIFY(back);
        QCOMPARE(back->text(), QStringLiteral("返回"));
        back->trigger();
        menu->close();
        // Going back is asynchronous, so the title is polled.
        QTRY_COMPARE(view->title(), QStringLiteral("before"));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestPageContextMenu)
#include "tst_pagecontextmenu.moc"
