// Files in chat: the attachment a customer sent in a demo chat room, saved
// through the client's save dialog where the agent chose, or not at all.

#include "browser/downloads.h"

#include "clientfixture.h"
#include "demoserver.h"
#include "scriptedsavedialog.h"
#include "webenginetest.h"

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QWebEngineView>

class TestDownloadsE2E : public QObject
{
    Q_OBJECT

    DemoServer server;
    std::unique_ptr<ClientFixture> client;
    ScriptedSaveDialog saveDialog;
    QTemporaryDir chosen;

    static QString downloadFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/../downloads"); }

    // The chat room window the console opens for room 2001.
    QWebEngineView *openChatRoom()
    {
        if (!client->openWindowWithMouse(QStringLiteral("QuvaServer.asp?roomid=2001&kfid=1001"),
                                         QStringLiteral("width=500,height=400")))
            return nullptr;
        QWebEngineView *room = nullptr;
        const bool loaded = waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *view = qobject_cast<QWebEngineView *>(w);
                if (view && view->title().endsWith(QStringLiteral("房间 2001")))
                    room = view;
            }
            return room != nullptr;
        }, 15000);
        return loaded ? room : nullptr;
    }

    void clickAttachment(QWebEngineView *room)
    {
        room->page()->runJavaScript(QStringLiteral("document.getElementById('attachment').click()"));
    }

    int attachmentRequests()
    {
        const auto count = server.countRequests(QStringLiteral("quvasyspage/quvaattachment.asp"));
        return count.withSession + count.without;
    }

    static QVariant evaluate(QWebEngineView *view, const QString &source)
    {
        QVariant result;
        bool done = false;
        view->page()->runJavaScript(source, [&](const QVariant &v) { result = v; done = true; });
        return waitUntil([&] { return done; }, 5000) ? result : QVariant();
    }

    static QPoint centreOf(QWebEngineView *view, const QString &id)
    {
        const QVariantList xy = evaluate(view, QStringLiteral(
            "(function(){var r=document.getElementById('%1').getBoundingClientRect();"
            "return [Math.round(r.left+r.width/2), Math.round(r.top+r.height/2)];})()").arg(id)).toList();
        return xy.size() == 2 ? QPoint(xy.at(0).toInt(), xy.at(1).toInt()) : QPoint();
    }

    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        // The user's download folder, as the desktop names it.
        QVERIFY(QDir().mkpath(downloadFolder()));
        QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QDir(downloadFolder()).absolutePath().toUtf8() + "\"\n");
        dirs.close();
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir(downloadFolder()).absolutePath());

        QVERIFY(server.start());
        const QJsonObject room{{"id", "2001"}, {"created", "2026-12-20 10:11:12"}, {"ip", "10.1.2.3"},
                               {"ipNote", "&nbsp"}, {"askedFor", "_none"},
                               {"guests", QJsonArray{"g1"}}, {"agents", QJsonArray{"1001"}}};
        server.setState({{"rooms", QJsonArray{room}}, {"visitors", QJsonArray{}}});
        ClientFixture::clearSettings();
        client = std::make_unique<ClientFixture>();
        QVERIFY(client->startLoggedIn(server.domain(), server.folder(), {.windowExposed = true}));
        client->form->downloads().setSaveDialog(&saveDialog);
    }
    void cleanupTestCase() { client.reset(); }
    void init()
    {
        saveDialog.questions.clear();
        server.clearRequests();
    }

    void savedWhereTheAgentChose()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        const QString target = chosen.filePath(QStringLiteral("来自客户的订单.txt"));
        saveDialog.answer = target;
        QSignalSpy ended(&client->form->downloads(), &Downloads::finished);
        clickAttachment(room);

        QVERIFY(ended.wait(15000));
        QCOMPARE(ended.first().at(0).toString(), target);
        QCOMPARE(ended.first().at(1).toBool(), true);
        // Asked once, over the chat room's window, starting in the download
        // folder under the customer's file name.
        QCOMPARE(saveDialog.questions.size(), 1);
        QCOMPARE(saveDialog.questions.first().window.data(), room->window());
        QCOMPARE(saveDialog.questions.first().suggestedPath,
                 QDir(downloadFolder()).absoluteFilePath(QStringLiteral("客户订单.txt")));

        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("房间 2001 的客户发来的文件")), qPrintable(text));
        QCOMPARE(filesIn(chosen.path()), QStringList{QStringLiteral("来自客户的订单.txt")});
        QCOMPARE(filesIn(downloadFolder()), QStringList());

        // The chat room's window shows how it went.
        auto *bar = room->findChild<QWidget *>(QStringLiteral("downloadBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text(),
                 QStringLiteral("已保存:") + QDir::toNativeSeparators(target));
        QVERIFY(client->dialogs.boxes.isEmpty());
        room->close();
    }

    void cancelWritesNothing()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        saveDialog.answer.clear();
        QSignalSpy ended(&client->form->downloads(), &Downloads::finished);
        clickAttachment(room);
        QTRY_COMPARE_WITH_TIMEOUT(saveDialog.questions.size(), 1, 15000);
        // The agent then saves it after all: this download, asked for after
        // the cancelled one, ends after anything the cancel had started.
        QTemporaryDir later;
        const QString target = later.filePath(QStringLiteral("后来保存的.txt"));
        saveDialog.answer = target;
        clickAttachment(room);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
        QCOMPARE(ended.first().first().toString(), target);
        QCOMPARE(saveDialog.questions.size(), 2);
        // Fetched once for the cancelled question, never again; twice for the saved one.
        QCOMPARE(attachmentRequests(), 3);
        QCOMPARE(filesIn(downloadFolder()), QStringList());
        QCOMPARE(filesIn(chosen.path()), QStringList{QStringLiteral("来自客户的订单.txt")});  // from the case before
        QCOMPARE(filesIn(later.path()), QStringList{QStringLiteral("后来保存的.txt")});
        QCOMPARE(room->findChildren<QWidget *>(QStringLiteral("downloadBar")).size(), 1);  // the saved one's
        room->close();
    }

    void failureIsTold()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        const QString target = chosen.filePath(QStringLiteral("断了的.txt"));
        saveDialog.answer = target;
        // The server fails when the file is fetched into the chosen place.
        saveDialog.whileOpen = [this] { server.setFault(QStringLiteral("quvasyspage/quvaattachment.asp"), QStringLiteral("status500")); };
        clickAttachment(room);
        QTRY_COMPARE_WITH_TIMEOUT(client->dialogs.boxes.size(), 1, 15000);
        const QString text = client->dialogs.boxes.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("文件“%1”下载失败:").arg(QDir::toNativeSeparators(target))), qPrintable(text));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(filesIn(chosen.path()), QStringList{QStringLiteral("来自客户的订单.txt")});  // no part file left
        auto *bar = room->findChild<QWidget *>(QStringLiteral("downloadBar"));
        QVERIFY(bar);
        QTRY_COMPARE(bar->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text(),
                     QStringLiteral("下载失败:断了的.txt"));
        saveDialog.whileOpen = {};
        server.setFault(QStringLiteral("quvasyspage/quvaattachment.asp"), QStringLiteral("none"));
        client->dialogs.boxes.clear();
        room->close();
    }

    void fileInputOpensChooser()
    {
        // The agent clicks the chat room's "发送文件" input: the desktop's
        // file chooser opens (Qt's own under this test's platform) over the
        // chat room's window; cancelling it chooses nothing.
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        // The window takes the size the page asked for, and the page's layout
        // follows; only then does the input stay where it is measured.
        QTRY_COMPARE(room->size(), QSize(500, 400));
        QTRY_COMPARE(evaluate(room, QStringLiteral("innerWidth + 'x' + innerHeight")).toString(), QStringLiteral("500x400"));
        const QPoint input = centreOf(room, QStringLiteral("sendfile"));
        QVERIFY(!input.isNull());
        bool chooserShown = false;
        QPointer<QWidget> chooserWindow;
        // The chooser runs its own loop: look for it from a timer inside it.
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                    chooserShown = true;
                    chooserWindow = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
                    dialog->reject();
                }
            }
        });
        look.start(50);
        QWidget *target = room->focusProxy();
        QTest::mousePress(target, Qt::LeftButton, {}, input);
        QTest::mouseRelease(target, Qt::LeftButton, {}, input);
        QTRY_VERIFY_WITH_TIMEOUT(chooserShown, 10000);
        look.stop();
        QCOMPARE(chooserWindow.data(), room->window());
        QCOMPARE(evaluate(room, QStringLiteral("document.getElementById('sendfile').files.length")).toInt(), 0);
        room->close();
    }
};

QUVA_WEBENGINE_TEST_MAIN(TestDownloadsE2E)
#include "tst_downloads_e2e.moc"
