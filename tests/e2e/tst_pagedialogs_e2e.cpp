// The boxes the agent's pages ask for, in the real client against the demo
// web system: an alert never holds the page (the console goes on polling
// while its own "不能操作过快" shows), one box of ours shows the newest text,
// a question holds its own window only, and a page that keeps asking is no
// longer heard until it loads again.

#include "browser/pagedialogs.h"
#include "clientfixture.h"
#include "demoserver.h"
#include "webenginetest.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>

class TestPageDialogsE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;

    int roomListPolls()
    {
        const auto count = server.countRequests(QStringLiteral("quvasyspage/quvaroomlist.asp"));
        return count.withSession + count.without;
    }

    template <typename Box = QDialog>
    static QList<Box *> shownBoxes(const QString &name)
    {
        QList<Box *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<Box *>(w); box && box->isVisible() && box->objectName() == name)
                boxes << box;
        }
        return boxes;
    }
    static QList<QMessageBox *> alertBoxes() { return shownBoxes<QMessageBox>(QStringLiteral("quvaPageAlert")); }
    static QList<QDialog *> questions() { return shownBoxes(QStringLiteral("quvaPageQuestion")); }

    // The one alert box, once it shows `text`.
    [[nodiscard]] bool alertShows(const QString &text)
    {
        return waitUntil([&] { return alertBoxes().size() == 1 && alertBoxes().first()->text() == text; }, 10000);
    }

    // Starts script text that asks in a loop; its end sets the title.
    void startLoop(const QString &loop)
    {
        client->script(QStringLiteral("setTimeout(function () { %1 }, 0); 'started'").arg(loop));
    }

private slots:
    void initTestCase() { QVERIFY(server.start()); }

    void init()
    {
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder()));
    }
    void cleanup() { client.reset(); }

    // The state box clicked twice in a row: the console's refusal shows and
    // the room list goes on reaching the server while it does.
    void consoleAlertDoesNotStopPolling()
    {
        QCOMPARE(client->script(QStringLiteral("DivH(); DivH(); 'returned'")), QStringLiteral("returned"));
        QVERIFY(alertShows(QStringLiteral("不能操作过快")));
        QMessageBox *box = alertBoxes().first();
        QCOMPARE(box->window(), box);
        QCOMPARE(box->parentWidget(), client->form.get());
        QCOMPARE(box->windowModality(), Qt::NonModal);
        const int polls = roomListPolls();
        QTRY_VERIFY_WITH_TIMEOUT(roomListPolls() >= polls + 2, 15000);
        QVERIFY(box->isVisible());
    }

    // A loop of alerts returns at once; one box holds the newest text, and
    // after three the page is not heard, which is said once, until it loads again.
    void alertLoop()
    {
        QCOMPARE(client->script(QStringLiteral(
                     "for (var i = 0; i < 50; ++i) alert('第 ' + i + ' 次'); document.title = 'after the loop';"
                     " document.title")),
                 QStringLiteral("after the loop"));
        QVERIFY(alertShows(PageDialogs::droppedText()));
        QCOMPARE(alertBoxes().size(), 1);
        // Dropped while the limit holds: the box keeps its text.
        client->script(QStringLiteral("alert('dropped')"));
        // What the alert would have shown was queued before this answer.
        QVERIFY(client->run(DomBatch()).ok());
        QCOMPARE(alertBoxes().size(), 1);
        QCOMPARE(alertBoxes().first()->text(), PageDialogs::droppedText());

        // Loaded again, the page is heard again.
        alertBoxes().first()->close();
        QTRY_VERIFY(alertBoxes().isEmpty());
        client->script(QStringLiteral("window.quvaOldDocument = true"));
        client->wb1().refresh();
        QTRY_COMPARE_WITH_TIMEOUT(client->script(QStringLiteral("String(!window.quvaOldDocument && !!document.getElementById('checkJS'))")),
                                  QStringLiteral("true"), 15000);
        client->script(QStringLiteral("alert('again')"));
        QVERIFY(alertShows(QStringLiteral("again")));
    }

    // A question holds its window only; three are asked, the fourth is
    // dropped (answered Cancel) and the loop ends by itself.
    void confirmLoop_data()
    {
        QTest::addColumn<QString>("loop");
        QTest::newRow("confirm")
            << "var n = 0; while (confirm('再来一次?')) ++n; document.title = 'asked ' + n;";
        QTest::newRow("prompt")
            << "var n = 0; while (prompt('再来一次?', 'x') !== null) ++n; document.title = 'asked ' + n;";
    }
    void confirmLoop()
    {
        QFETCH(QString, loop);
        // The page waits for the answer in a box that runs until it is
        // answered: the agent's answers come from a timer meanwhile.
        struct Seen { Qt::WindowModality modality; QWidget *parent; QString text; };
        QList<Seen> seen;
        QTimer agent;
        connect(&agent, &QTimer::timeout, this, [&] {
            for (QDialog *box : questions()) {
                if (auto *message = qobject_cast<QMessageBox *>(box)) {
                    seen << Seen{box->windowModality(), box->parentWidget(), message->text()};
                    message->button(QMessageBox::Ok)->click();
                } else {
                    seen << Seen{box->windowModality(), box->parentWidget(), box->findChild<QLineEdit *>()->text()};
                    box->accept();
                }
            }
        });
        agent.start(50);
        startLoop(loop);
        QTRY_COMPARE_WITH_TIMEOUT(client->wb1().page()->title(), QStringLiteral("asked 3"), 15000);
        agent.stop();
        QCOMPARE(seen.size(), 3);
        const QString text = loop.contains(QLatin1String("prompt")) ? QStringLiteral("x") : QStringLiteral("再来一次?");
        for (const Seen &box : seen) {
            QCOMPARE(box.modality, Qt::WindowModal);
            QCOMPARE(box.parent, client->form.get());
            QCOMPARE(box.text, text);
        }
        QVERIFY(questions().isEmpty());
        QVERIFY(alertShows(PageDialogs::droppedText()));
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestPageDialogsE2E)
#include "tst_pagedialogs_e2e.moc"
