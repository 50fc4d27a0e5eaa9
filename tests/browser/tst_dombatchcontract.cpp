// The fake browser of the logic tests against the real one: the same batches
// of document steps over the same small pages must give the same values and
// the same errors, or a logic test could pass on a fake that answers what
// the engine never would.
//
// A page is a list of elements, each "tag#id=value": the real browser gets
// it as markup, the fake as its elements. The fake does not read markup, so
// the rows keep to what it models: elements by id with their values, forms,
// the settings-page mark, a rewritten document losing its elements.

#include "browser/webenginebrowser.h"

#include "fakebrowser.h"
#include "waituntil.h"
#include "webenginetest.h"

#include <QWebEnginePage>

// Lets a test table carry a batch as a column, for addColumn and QFETCH. It has to stand outside
// any namespace and before the first such use.
Q_DECLARE_METATYPE(DomBatch)

namespace {

struct PageElement
{
    QString tag, id, value;
};

PageElement parseElement(const QString &text)
{
    // For "input#Admin=demo" hash is 5 and equals is 11, so the id takes 11 - 5 - 1 = 5
    // characters, "Admin". In "form#form1" equals is -1, the id runs to the end and the value is
    // empty. Only the first equals sign after the hash divides, so a value may contain more of
    // them.
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    const qsizetype equals = text.indexOf(QLatin1Char('='), hash);
    return {text.left(hash), text.mid(hash + 1, equals < 0 ? -1 : equals - hash - 1),
            equals < 0 ? QString() : text.mid(equals + 1)};
}

// Ids and values are escaped, so quotes or angle brackets in a row stay data. Only inputs and
// checkboxes get their value into the markup; one given to another tag would reach the fake alone
// and make the two pages differ.
QString markup(const QStringList &page)
{
    // Forms submit into a frame of their own, so the page stays for the next step.
    QString html = QStringLiteral("<!DOCTYPE html><html><body><iframe name='sink'></iframe>");
    for (const QString &element : page) {
        const PageElement e = parseElement(element);
        const QString id = e.id.toHtmlEscaped(), value = e.value.toHtmlEscaped();
        if (e.tag == QLatin1String("form"))
            html += QStringLiteral("<form id=\"%1\" action=\"about:blank\" target=\"sink\"></form>").arg(id);
        else if (e.tag == QLatin1String("checkbox"))
            html += QStringLiteral("<input type=\"checkbox\" id=\"%1\" value=\"%2\">").arg(id, value);
        else if (e.tag == QLatin1String("input"))
            html += QStringLiteral("<input id=\"%1\" value=\"%2\">").arg(id, value);
        else
            html += QStringLiteral("<%1 id=\"%2\"></%1>").arg(e.tag, id);
    }
    return html + QStringLiteral("</body></html>");
}

void fillFake(FakeBrowser &fake, const QStringList &page)
{
    for (const QString &element : page) {
        const PageElement e = parseElement(element);
        // Of the tag the fake learns only whether it is a form, which is what the submit rows
        // depend on.
        fake.add(e.id, e.value).isForm = e.tag == QLatin1String("form");
    }
}

// Records the address of each completed document, which expectSameAnswers waits for before it runs
// a batch.
class LoadEvents : public BrowserEvents
{
public:
    QStringList completed;
    void documentComplete(const QString &address) override { completed << address; }
    bool beforeNavigate(const QString &) override { return false; }
    void titleChange(const QString &) override {}
};

// Turns the callback of run() into a return value by waiting up to ten seconds for it. The
// separate flag is needed because a result without values is a proper answer too, as for an empty
// batch. After a timeout the test is marked as failed and the empty result is returned.
DomResult answer(Browser &browser, const DomBatch &batch)
{
    DomResult result;
    bool done = false;
    browser.run(batch, [&](const DomResult &r) { result = r; done = true; });
    if (!waitUntil([&] { return done; }, 10000))
        QTest::qFail("the browser did not answer the batch", __FILE__, __LINE__);
    return result;
}

QString describe(const DomResult &result)
{
    return QString::fromUtf8(QJsonDocument(result.values).toJson(QJsonDocument::Compact)) + QStringLiteral(" error=\"")
        + result.error + QStringLiteral("\" pageGone=") + QString::number(result.pageGone);
}

} // namespace

class TestDomBatchContract : public QObject
{
    Q_OBJECT

    std::unique_ptr<BrowserSession> session;
    // Shared by all rows, as are the events, so each row has to load its page anew and clear what
    // the one before recorded.
    std::unique_ptr<WebEngineBrowser> real;
    LoadEvents events;

private slots:
    void initTestCase()
    {
        session = std::make_unique<BrowserSession>();
        real = std::make_unique<WebEngineBrowser>(session.get(), WebEngineBrowser::Kind::Visible);
        real->setEvents(&events);
    }
    void cleanupTestCase()
    {
        // The browser was given a plain pointer to the session, so it goes first.
        real.reset();
        session.reset();
    }

    void sameAnswers_data()
    {
        QTest::addColumn<QStringList>("page");
        QTest::addColumn<DomBatch>("batch");

        // The ids are in mixed case while most batches ask for them in another, so nearly every
        // row tests the lookup as well.
        const QStringList login{"input#Admin=demo", "input#UserPassword=", "checkbox#NameBox=1", "checkbox#pwbox=1",
                                "input#passcode=登录", "form#form1", "div#MainTD"};
        QTest::newRow("nothing to do") << login << DomBatch();
        QTest::newRow("lookups ignore letter case")
            << login << DomBatch().exists("admin").exists("ADMIN").exists("nothing").value("admin").value("NAMEBOX");
        // The two ids differ only in case. A search that ignored case and took the first match
        // would give "first" for both lookups.
        QTest::newRow("the exact spelling first")
            << QStringList{"input#Name=first", "input#name=second"} << DomBatch().value("name").value("Name");
        // The written text has quotes, a tag, an entity and Chinese characters, which would come
        // back changed if a step were put into script or markup without proper quoting. The
        // lookups after the writes show that later steps see what earlier ones did.
        QTest::newRow("writes, then what they wrote")
            << login << DomBatch().setValue("admin", "x \"'<b>&amp; 中文").value("ADMIN")
                             .setChecked("namebox", true).setDisabled("NameBox", true).focus("passcode")
                             .click("maintd").setInnerHtml("MainTD", "<b>x</b>").exists("maintd").value("admin");
        QTest::newRow("a missing element ends the batch")
            << login << DomBatch().exists("admin").setValue("missing", "v").value("admin");
        // Each of these steps needs its element, so the error for a missing one is compared for
        // each separately, text included.
        const QList<std::pair<const char *, DomBatch>> onMissing{
            {"value", DomBatch().value("missing")},
            {"setValue", DomBatch().setValue("missing", "v")},
            {"setChecked", DomBatch().setChecked("missing", true)},
            {"setDisabled", DomBatch().setDisabled("missing", false)},
            {"setInnerHtml", DomBatch().setInnerHtml("missing", "x")},
            {"focus", DomBatch().focus("missing")},
            {"click", DomBatch().click("missing")},
            {"submit", DomBatch().submit("missing")},
        };
        for (const auto &[op, batch] : onMissing)
            QTest::addRow("%s of a missing element", op) << login << batch;
        // The form's target is the frame in markup(), so the page and its form are still there for
        // the exists step.
        QTest::newRow("submit of a form") << login << DomBatch().submit("FORM1").exists("form1");
        QTest::newRow("submit of what is no form") << login << DomBatch().exists("admin").submit("admin").exists("admin");
        // Asked before and after marking, so an answer that ignores the mark shows up.
        QTest::newRow("settings-page mark")
            << login << DomBatch().isSettingsPage().markSettingsPage().isSettingsPage();
        QTest::newRow("a rewritten document has none of the old elements")
            << login << DomBatch().exists("admin").writeDocument("<body><p>new</p></body>").exists("admin");
        QTest::newRow("script appended")
            << login << DomBatch().appendScript("window.quvaRan = true;", "UTF-8").exists("admin");
        QTest::newRow("event at the document") << login << DomBatch().dispatchEvent("quva-poll-now").exists("admin");
    }

    void sameAnswers()
    {
        QFETCH(QStringList, page);
        QFETCH(DomBatch, batch);
        expectSameAnswers(page, batch, false);
    }

    // The rows fix what counts as the same document: a differing fragment does not matter, a
    // differing path or query does.
    void batchForAnotherDocument_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("gone");
        QTest::newRow("this one") << "http://127.0.0.1:9/contract.asp" << false;
        QTest::newRow("this one, another fragment") << "http://127.0.0.1:9/contract.asp#top" << false;
        QTest::newRow("another page") << "http://127.0.0.1:9/Login.asp" << true;
        QTest::newRow("another query") << "http://127.0.0.1:9/contract.asp?back=1" << true;
    }

    // A batch for one document ends in any other as for a page gone, before
    // any of its steps.
    void batchForAnotherDocument()
    {
        QFETCH(QString, document);
        QFETCH(bool, gone);
        const QStringList page{"input#Admin=demo"};
        // The write comes before the read, so a batch that ran in the wrong document would give
        // itself away by returning a value.
        expectSameAnswers(page, DomBatch().inDocument(document).setValue("admin", "x").value("admin"), gone);
    }

private:
    void expectSameAnswers(const QStringList &page, const DomBatch &batch, bool gone)
    {
        // All rows load under the same address. An entry left from the row before would end the
        // wait below at once, and the batch could run in the old page.
        events.completed.clear();
        const QString address = QStringLiteral("http://127.0.0.1:9/contract.asp");
        // The markup is handed over directly and the address only names the document, so no server
        // has to listen there.
        real->page()->setHtml(markup(page), QUrl(address));
        QVERIFY(waitUntil([&] { return events.completed.contains(address); }, 10000));
        const DomResult fromEngine = answer(*real, batch);

        FakeBrowser fake;
        // The fake loads nothing, so it has to be told the address that inDocument() is compared
        // with.
        fake.address = address;
        fillFake(fake, page);
        const DomResult fromFake = answer(fake, batch);

        // Agreement alone would not show that both are right, so the expected outcome is checked
        // on the engine, and the comparison below then holds the fake to it.
        QVERIFY2(fromEngine.pageGone == gone, qPrintable(describe(fromEngine)));
        // A batch that ran through gives one value per step, writes included, so a caller can find
        // a value by the position of its step.
        if (fromEngine.ok())
            QCOMPARE(fromEngine.values.size(), batch.steps().size());
        QVERIFY2(fromFake.values == fromEngine.values && fromFake.error == fromEngine.error
                     && fromFake.pageGone == fromEngine.pageGone,
                 qPrintable(QStringLiteral("fake: ") + describe(fromFake) + QStringLiteral("\nreal: ")
                            + describe(fromEngine)));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestDomBatchContract)
#include "tst_dombatchcontract.moc"
