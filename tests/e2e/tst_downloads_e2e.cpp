// Files in chat: the attachment a customer sent in a demo chat room, saved
// through the client's save dialog where the agent chose, or not at all.

#include "browser/downloads.h"
#include "browser/pageview.h"

#include "clientfixture.h"
#include "pageclick.h"
#include "demoserver.h"
#include "scriptedsavedialog.h"
#include "webenginetest.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWebEngineView>

// The desktop's handlers of file addresses, replaced: what would be opened.
class DesktopRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// A file manager on the test's own session bus, recording what it is asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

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
                if (view && view->isVisible() && view->title().endsWith(QStringLiteral("房间 2001")))
                    room = view;
            }
            return room != nullptr;
        }, 15000);
        return loaded ? room : nullptr;
    }

    // The agent clicks the customer's file with the mouse (a click from
    // script would be the page's own download, asked for differently).
    void clickAttachment(QWebEngineView *room) { QVERIFY(clickElement(room, QStringLiteral("attachment"))); }

    [[nodiscard]] static bool clickElement(QWebEngineView *room, const QString &id) { return PageClick::click(room, id); }

    static QString rememberedFolderKey() { return QStringLiteral("Software\\QuvaKF\\download"); }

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

        qRegisterMetaType<QMenu *>();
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
    void cleanup()
    {
        // A case that failed half-way leaves no chat room behind for the next.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QWebEngineView *>(w) && w->isVisible())
                w->close();
        }
        saveDialog.whileOpen = {};
    }
    void init()
    {
        saveDialog.questions.clear();
        saveDialog.folderQuestions.clear();
        client->dialogs.boxes.clear();
        client->dialogs.answers.clear();
        server.clearRequests();
        server.setFault(QStringLiteral("quvasyspage/quvaattachment.asp"), QStringLiteral("none"));
        // Every case starts without a folder chosen before.
        APIREG::WriteSetting(rememberedFolderKey(), QStringLiteral("Folder"), QString());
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
        const QString told = QStringLiteral("文件“%1”下载失败:").arg(QDir::toNativeSeparators(target));
        QVERIFY2(text.startsWith(told), qPrintable(text));
        // Why, in Chinese: no word of the engine's English.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
        QVERIFY2(text.size() > told.size() && !text.mid(told.size()).contains(latin), qPrintable(text));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(filesIn(chosen.path()), QStringList{QStringLiteral("来自客户的订单.txt")});  // no part file left
        const QPointer<QWidget> bar = room->findChild<QWidget *>(QStringLiteral("downloadBar"));
        QVERIFY(bar);
        const auto status = [&] {
            return bar ? bar->findChild<QLabel *>(QStringLiteral("downloadStatus"))->text() : QString();
        };
        QTRY_VERIFY2(status().startsWith(QStringLiteral("下载失败:断了的.txt(")), qPrintable(status()));
        QVERIFY2(!status().mid(QStringLiteral("下载失败:断了的.txt(").size()).contains(latin), qPrintable(status()));
        saveDialog.whileOpen = {};
        server.setFault(QStringLiteral("quvasyspage/quvaattachment.asp"), QStringLiteral("none"));
        client->dialogs.boxes.clear();
        room->close();
    }

    // "右键“另存为”" as the chat page says: the link's menu saves through
    // the same dialog and bar as a click.
    void saveAsFromTheLinksMenu()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        auto *pageView = qobject_cast<PageView *>(room);
        QVERIFY(pageView);
        QVERIFY(waitUntil([&] {
            return evaluate(room, QStringLiteral("innerWidth + 'x' + innerHeight"))
                == QStringLiteral("%1x%2").arg(room->width()).arg(room->height());
        }, 10000));
        const QString target = chosen.filePath(QStringLiteral("右键保存的.txt"));
        saveDialog.answer = target;
        QSignalSpy offered(pageView, &PageView::contextMenuOffered);
        QSignalSpy ended(&client->form->downloads(), &Downloads::finished);
        QVERIFY(PageClick::click(room, QStringLiteral("attachment"), Qt::RightButton));
        QVERIFY(!offered.isEmpty() || offered.wait(10000));
        auto *menu = offered.first().first().value<QMenu *>();
        QVERIFY(menu);
        QAction *saveAs = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("另存为..."))
                saveAs = action;
        }
        QVERIFY(saveAs);
        // The agent picks the entry with the mouse.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(saveAs).center());
        QVERIFY(ended.wait(15000));
        QCOMPARE(ended.first().at(0).toString(), target);
        QCOMPARE(saveDialog.questions.size(), 1);
        QCOMPARE(QFileInfo(saveDialog.questions.first().suggestedPath).fileName(), QStringLiteral("客户订单.txt"));
        QVERIFY(client->dialogs.boxes.isEmpty());
        room->close();
    }

    void startFolderIsMadeWhenMissing()
    {
        // A fresh account: the desktop names a download folder that is not there yet.
        QVERIFY(QDir(downloadFolder()).removeRecursively());
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        saveDialog.answer.clear();
        bool folderThere = false;
        saveDialog.whileOpen = [&] { folderThere = QFileInfo(downloadFolder()).isDir(); };
        clickAttachment(room);
        QTRY_COMPARE_WITH_TIMEOUT(saveDialog.questions.size(), 1, 15000);
        saveDialog.whileOpen = {};
        QCOMPARE(saveDialog.questions.first().suggestedPath,
                 QDir(downloadFolder()).absoluteFilePath(QStringLiteral("客户订单.txt")));
        QVERIFY(folderThere);
        room->close();
    }

    void lastFolderIsRemembered()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        QTemporaryDir elsewhere;
        saveDialog.answer = elsewhere.filePath(QStringLiteral("第一份.txt"));
        QSignalSpy ended(&client->form->downloads(), &Downloads::finished);
        clickAttachment(room);
        QVERIFY(ended.wait(15000));
        // The next file starts where the last one went, also after a restart
        // (the folder is in the settings).
        QCOMPARE(APIREG::ReadSetting(rememberedFolderKey(), QStringLiteral("Folder")), elsewhere.path());
        saveDialog.answer.clear();
        clickAttachment(room);
        QTRY_COMPARE_WITH_TIMEOUT(saveDialog.questions.size(), 2, 15000);
        QCOMPARE(saveDialog.questions.last().suggestedPath, QDir(elsewhere.path()).filePath(QStringLiteral("客户订单.txt")));
        room->close();
    }

    void savedFileAndFolderOpen()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("打开我.txt"));
        saveDialog.answer = target;
        QSignalSpy ended(&client->form->downloads(), &Downloads::finished);
        clickAttachment(room);
        QVERIFY(ended.wait(15000));
        auto *bar = room->findChild<QWidget *>(QStringLiteral("downloadBar"));
        QVERIFY(bar);
        auto *open = bar->findChild<QToolButton *>(QStringLiteral("downloadOpen"));
        auto *openFolder = bar->findChild<QToolButton *>(QStringLiteral("downloadOpenFolder"));
        QVERIFY(open && openFolder);
        QTRY_VERIFY(open->isVisible() && openFolder->isVisible());
        QCOMPARE(open->text(), QStringLiteral("打开"));
        QCOMPARE(openFolder->text(), QStringLiteral("打开所在文件夹"));

        DesktopRecorder desktop;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
        open->click();
        QTRY_COMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(target)});

        // Without a file manager on the bus: the folder, through the desktop.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fileManager"));
        QVERIFY2(bus.isConnected(), "the test runs on a session bus of its own");
        openFolder->click();
        QTRY_COMPARE(desktop.opened.size(), 2);
        QCOMPARE(desktop.opened.last(), QUrl::fromLocalFile(folder.path()));

        // With one: asked to show the file itself.
        FakeFileManager manager;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        openFolder->click();
        QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded)});
        QCOMPARE(desktop.opened.size(), 2);
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fileManager"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(client->dialogs.boxes.isEmpty());
        room->close();
    }

    void longNameIsShortenedKeepingItsExtension()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        const QString longName = QString(300, QChar(u'单')) + QStringLiteral(".txt");  // 904 bytes
        const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{longName}).toJson(QJsonDocument::Compact));
        evaluate(room, QStringLiteral("(function(){var a=document.createElement('a'); a.id='longname';"
                                      "a.textContent='长名字的文件'; a.download=%1[0];"
                                      "a.href='data:text/plain;charset=utf-8,hello';"
                                      "document.body.insertBefore(a, document.body.firstChild); return 1;})()")
                           .arg(json));
        saveDialog.answer.clear();
        QVERIFY(clickElement(room, QStringLiteral("longname")));
        QTRY_COMPARE_WITH_TIMEOUT(saveDialog.questions.size(), 1, 15000);
        const QString name = QFileInfo(saveDialog.questions.first().suggestedPath).fileName();
        QVERIFY2(QFile::encodeName(name).size() <= 255, qPrintable(name));
        QVERIFY(QFile::encodeName(name).size() > 240);
        QVERIFY(name.endsWith(QStringLiteral("单.txt")));
        room->close();
    }

    // Files the page fetches by itself (hidden frames, no click of the
    // agent's): no save dialog each, one question for all of them.
    void pageDownloadsAreAskedForOnce_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::newRow("the agent wants them") << true;
        QTest::newRow("the agent does not") << false;
    }
    void pageDownloadsAreAskedForOnce()
    {
        QFETCH(bool, wanted);
        constexpr int Files = 20;
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        QTemporaryDir folder;
        saveDialog.folderAnswer = folder.path();
        client->dialogs.answers = {wanted};
        QSignalSpy ended(&client->form->downloads(), &Downloads::finished);
        const QString flood = QStringLiteral(
            "(function(){for (var i = 0; i < %1; ++i) { var f = document.createElement('iframe');"
            " f.style.display = 'none'; f.src = 'QuvaSysPage/QuvaAttachment.asp?roomid=2001&n=' + i;"
            " document.body.appendChild(f); } return 1; })()").arg(Files);
        evaluate(room, flood);
        QTRY_COMPARE_WITH_TIMEOUT(client->dialogs.boxes.size(), 1, 15000);
        QCOMPARE(client->dialogs.boxes.first().text, QStringLiteral("此页面要下载 %1 个文件").arg(Files));
        QCOMPARE(client->dialogs.boxes.first().kind, QStringLiteral("ask"));
        QVERIFY(saveDialog.questions.isEmpty());
        if (wanted) {
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), Files, 30000);
            QCOMPARE(saveDialog.folderQuestions.size(), 1);
            QCOMPARE(filesIn(folder.path()).size(), Files);
            QVERIFY(filesIn(folder.path()).contains(QStringLiteral("客户订单.txt")));
            QVERIFY(filesIn(folder.path()).contains(QStringLiteral("客户订单 (19).txt")));
        } else {
            QVERIFY(saveDialog.folderQuestions.isEmpty());
            // Asked once: what the page fetches after is dropped without a word.
            const int before = attachmentRequests();
            evaluate(room, flood);
            QTRY_COMPARE_WITH_TIMEOUT(attachmentRequests(), before + Files, 15000);
            QCOMPARE(client->dialogs.boxes.size(), 1);
            QVERIFY(filesIn(folder.path()).isEmpty());
        }
        QVERIFY(saveDialog.questions.isEmpty());
        room->close();
    }

    void oneSaveDialogAtATime()
    {
        QWebEngineView *room = openChatRoom();
        QVERIFY(room);
        // While the first dialog is open the agent clicks the file twice more.
        int open = 0, mostOpen = 0;
        bool clicked = false;
        saveDialog.answer.clear();
        saveDialog.whileOpen = [&] {
            mostOpen = std::max(mostOpen, ++open);
            if (!clicked) {
                clicked = true;
                QVERIFY(clickElement(room, QStringLiteral("attachment")));
                QVERIFY(clickElement(room, QStringLiteral("attachment")));
                // Long enough for both offers to arrive while this one is open.
                QVERIFY(waitUntil([&] { return attachmentRequests() >= 3; }, 10000));
                QTest::qWait(0);
            }
            --open;
        };
        clickAttachment(room);
        QTRY_COMPARE_WITH_TIMEOUT(saveDialog.questions.size(), 3, 15000);
        saveDialog.whileOpen = {};
        QCOMPARE(mostOpen, 1);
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
