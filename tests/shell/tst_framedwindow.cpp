/*
 * These tests drive a real FramedWindow through its menus, caption buttons, title bar, edges and
 * tray icon, and check what the window then reports. Most of them build a ShownWindow, which
 * replaces the browser and the message box with recorders, so nothing leaves the process. Three
 * things are checked side by side because they can differ: the shell mode, the window state or
 * geometry known to Qt, and the enabled entries of the tray menu. Geometry that the platform may
 * apply late is polled with the QTRY macros, while mode and menu state are expected at once.
 */
#include "shell/apitary.h"
#include "shell/captionbutton.h"
#include "shell/framedwindow.h"
#include "shell/shellmenus.h"

#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

// The data tables carry ShellMode values through the meta-type system, so this has to stand before
// the first column of that type.
Q_DECLARE_METATYPE(ShellMode)

namespace {

// Stands in for the browser. The address is recorded before the result is returned, so a call that
// is told to fail is still seen in the list.
class RecordingOpener : public LinkOpener
{
public:
    bool succeed = true;
    QList<QUrl> opened;
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return succeed;
    }
};

// One call of the window's inform callback, kept in place of a message box that would block the
// test.
struct Message {
    QString text, caption;
};

// The window as the client starts it: content, the window's start-up steps, shown.
struct ShownWindow {
    // Declared first and so destroyed last, after the recorders below it.
    FramedWindow window;
    // Created without a parent. It ends up as a child of the window, as the stacking check in
    // layoutAtStartSize shows, and is deleted with it.
    QWidget *page = new QWidget;
    RecordingOpener opener;
    QList<Message> messages;

    // Pass false for tests that need only the entries, signals or tray icon; they then skip the
    // wait for the window to appear.
    explicit ShownWindow(bool show = true)
    {
        page->setObjectName(QStringLiteral("WB1"));
        window.setContent(page);
        // The opener, site and inform callbacks are set before loadFrame, so that the start-up
        // steps already find the recorders in place.
        window.setLinkOpener(&opener);
        window.setVendorSite([] { return QStringLiteral("http://vendor.example"); });
        // The callback captures this, so a ShownWindow must stay where it was built; its QWidget
        // member already rules out a copy.
        window.setInform([this](const QString &text, const QString &caption) {
            messages.append({text, caption});
        });
        window.loadFrame({});
        if (show) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    }
    QAction *action(const char *name) const { return window.menus()->action(QLatin1String(name)); }
    bool enabled(const char *name) const { return action(name)->isEnabled(); }
    // Packs the four mode entries into one text, in the order restore, hide, minimize, maximize,
    // with 1 for enabled. In normal mode it reads "0111": only restore is off, as there is nothing
    // to restore.
    QString trayMenuState() const
    {
        QString s;
        for (const char *name : {"mnuTrayRestore", "mnuTrayHide", "mnuTrayMinimize", "mnuTrayMaximize"})
            s += enabled(name) ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
};

// The pointer stays where it is on the screen while the window moves under
// it, so drags are given in screen coordinates.
void dragTo(QWidget *widget, const QPoint &global)
{
    // The mapping is done anew at each step, because the window may have moved since the last one
    // and the same screen point then has other widget coordinates.
    QTest::mouseMove(widget, widget->mapFromGlobal(global));
}

} // namespace

class TestFramedWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each data row as well, also when the row has failed halfway with a
    // menu still open.
    void cleanup()
    {
        // Pop-up menus opened by a test must not reach into the next one.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    void menuEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("parentMenu");
        QTest::addColumn<bool>("enabled");
        // The entry's object name doubles as the row tag, so a failure names the entry concerned.
        const auto row = [](const char *name, const QString &caption, const char *parent, bool on) {
            QTest::newRow(name) << QString(name) << caption << QString(parent) << on;
        };
        row("mnuF_hide", QStringLiteral("隐藏窗体(&H)"), "mnuFile", true);
        row("mnuF_fresh", QStringLiteral("刷 新(&R)"), "mnuFile", true);
        // Submenus are listed as well: action() has to find the entry that opens a submenu under
        // the submenu's own name.
        row("mnuSetting", QStringLiteral("设 置(&S)"), "mnuFile", true);
        row("mnuH_setting", QStringLiteral("设置系统目录(&W)"), "mnuSetting", true);
        // The one entry defined as disabled; menuSignals has to enable it before it can be
        // triggered.
        row("mnuH_setSys", QStringLiteral("设置客服系统(&S)"), "mnuSetting", false);
        row("mnuH_autoStart", QStringLiteral("开机时启动(&B)"), "mnuSetting", true);
        row("mnuH_alert", QStringLiteral("提醒设置(&A)..."), "mnuSetting", true);
        row("mnuH_waits", QStringLiteral("等待记录(&R)..."), "mnuSetting", true);
        row("mnuHelp", QStringLiteral("帮 助(&H)"), "mnuFile", true);
        row("mnuH_QuvaHomePage", QStringLiteral("访问Quva网站(&D)"), "mnuHelp", true);
        row("mnuH_update", QStringLiteral("检查升级(&U)"), "mnuHelp", true);
        row("mnuH_explain", QStringLiteral("使用说明(&E)"), "mnuHelp", true);
        row("mnuH_FeedBack", QStringLiteral("问题反馈(&Q)"), "mnuHelp", true);
        row("mnuF_Exit", QStringLiteral("退 出(&X)"), "mnuFile", true);
        // Enabled as defined, although a shown window in normal mode has it off. The start-up
        // steps make that change, and this table is checked without them.
        row("mnuTrayRestore", QStringLiteral("恢 复(&R)"), "mnuTray", true);
        row("mnuTrayHide", QStringLiteral("隐 藏(&H)"), "mnuTray", true);
        row("mnuTrayMinimize", QStringLiteral("最小化(&N)"), "mnuTray", true);
        row("mnuTrayMaximize", QStringLiteral("最大化(&X)"), "mnuTray", true);
        row("mnuTrayClose", QStringLiteral("退 出(&C)"), "mnuTray", true);
    }

    void menuEntries()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, parentMenu);
        QFETCH(bool, enabled);
        FramedWindow window; // before start-up: the entries as defined
        QAction *entry = window.menus()->action(name);
        QVERIFY(entry);
        QCOMPARE(entry->text(), caption);
        QCOMPARE(entry->isEnabled(), enabled);
        QMenu *parent = window.findChild<QMenu *>(parentMenu);
        QVERIFY(parent);
        QVERIFY(parent->actions().contains(entry));
    }

    void menuOrder()
    {
        FramedWindow window;
        // Separators get a leading "-", so that a separator in the place of an entry, or the
        // reverse, cannot pass for it.
        const auto names = [](QMenu *menu) {
            QStringList list;
            for (QAction *a : menu->actions())
                list << (a->isSeparator() ? QLatin1Char('-') + a->objectName() : a->objectName());
            return list;
        };
        ShellMenus *m = window.menus();
        QCOMPARE(m->mnuFile()->title(), QStringLiteral("文 件(&F)"));
        QCOMPARE(m->mnuTray()->title(), QStringLiteral("Popup"));
        QCOMPARE(names(m->mnuFile()), QStringList({"mnuF_hide", "mnuF_fresh", "mnuSetting", "-heng1",
                                                   "mnuHelp", "-heng3", "mnuF_Exit"}));
        QCOMPARE(names(window.findChild<QMenu *>("mnuSetting")),
                 QStringList({"mnuH_setting", "mnuH_setSys", "mnuH_autoStart", "mnuH_alert", "mnuH_waits"}));
        QCOMPARE(names(window.findChild<QMenu *>("mnuHelp")),
                 QStringList({"mnuH_QuvaHomePage", "-heng2", "mnuH_update", "mnuH_explain", "mnuH_FeedBack"}));
        QCOMPARE(names(m->mnuTray()), QStringList({"mnuTrayRestore", "mnuTrayHide", "mnuTrayMinimize",
                                                   "mnuTrayMaximize", "-mnuTraySep", "mnuTrayClose",
                                                   "-mnuTrayPauseSep", "mnuTrayPause"}));
        QMenu *pause = window.findChild<QMenu *>("mnuTrayPause");
        QVERIFY(pause);
        QCOMPARE(pause->title(), QStringLiteral("暂停提醒(&P)"));
        QCOMPARE(names(pause), QStringList({"mnuTrayPause15", "mnuTrayPause60", "mnuTrayPauseLogin",
                                            "-mnuTrayPauseSep2", "mnuTrayResume"}));
    }

    void menuSignals_data()
    {
        QTest::addColumn<QString>("entry");
        // The SIGNAL macro yields the text form that QSignalSpy takes, which lets a signal be a
        // table value.
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("refresh") << "mnuF_fresh" << QByteArray(SIGNAL(refreshRequested()));
        QTest::newRow("server settings") << "mnuH_setting" << QByteArray(SIGNAL(serverSettingsRequested()));
        QTest::newRow("console settings") << "mnuH_setSys" << QByteArray(SIGNAL(consoleSettingsRequested()));
        QTest::newRow("exit") << "mnuF_Exit" << QByteArray(SIGNAL(exitRequested()));
        QTest::newRow("tray exit") << "mnuTrayClose" << QByteArray(SIGNAL(exitRequested()));
    }

    void menuSignals()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, signal);
        ShownWindow w(false);
        QSignalSpy spy(&w.window, signal.constData());
        QAction *a = w.window.menus()->action(entry);
        // A disabled action ignores trigger(), and mnuH_setSys is disabled by default.
        a->setEnabled(true);
        a->trigger();
        // Exactly one emission is expected, so an entry that is connected twice fails here too.
        QCOMPARE(spy.count(), 1);
    }

    void menuModeEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<ShellMode>("mode");
        QTest::addColumn<QString>("trayMenu"); // restore, hide, minimize, maximize
        QTest::newRow("tray maximize") << "mnuTrayMaximize" << ShellMode::Maximized << "1110";
        QTest::newRow("tray minimize") << "mnuTrayMinimize" << ShellMode::Minimized << "1101";
        // Hiding turns off minimize as well as hide, so "1001" leaves only restore and maximize.
        // Minimizing turns off just its own entry.
        QTest::newRow("tray hide") << "mnuTrayHide" << ShellMode::Hidden << "1001";
        QTest::newRow("file hide") << "mnuF_hide" << ShellMode::Hidden << "1001";
    }

    void menuModeEntries()
    {
        QFETCH(QString, entry);
        QFETCH(ShellMode, mode);
        QFETCH(QString, trayMenu);
        ShownWindow w;
        w.window.menus()->action(entry)->trigger();
        QCOMPARE(w.window.shellMode(), mode);
        QCOMPARE(w.trayMenuState(), trayMenu);
        // Every row goes back through the same restore entry, so each mode is tested both on the
        // way in and on the way out.
        w.window.menus()->action(QStringLiteral("mnuTrayRestore"))->trigger();
        QCOMPARE(w.window.shellMode(), ShellMode::Normal);
        QCOMPARE(w.trayMenuState(), QStringLiteral("0111"));
        // The mode changes at once, but the window state and geometry may follow only after events
        // have been handled, hence the polling.
        QTRY_VERIFY(!(w.window.windowState() & Qt::WindowMinimized));
        QTRY_COMPARE(w.window.geometry(), w.window.normalBounds().toPixels());
    }

    void helpEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("address");
        // The home page is the bare site address; the other entries append a page name to it.
        QTest::newRow("home page") << "mnuH_QuvaHomePage" << "http://vendor.example";
        QTest::newRow("update") << "mnuH_update" << "http://vendor.example/QuvaDn.asp";
        QTest::newRow("explain") << "mnuH_explain" << "http://vendor.example/QuvaExplain.asp";
        QTest::newRow("feedback") << "mnuH_FeedBack" << "http://vendor.example/QuvaFeedBack.asp";
    }

    void helpEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, address);
        ShownWindow w(false);
        w.window.menus()->action(entry)->trigger();
        QCOMPARE(w.opener.opened, QList<QUrl>{QUrl(address)});
        // Success must stay silent. The same entry is then triggered again with a failing opener,
        // and exactly one message has to come from that second run.
        QVERIFY(w.messages.isEmpty());

        w.opener.succeed = false;
        w.window.menus()->action(entry)->trigger();
        QCOMPARE(w.messages.size(), 1);
        // The message spells out the full address, so that the user can type it into a browser by
        // hand.
        QCOMPARE(w.messages[0].text, QStringLiteral("调用浏览器错误！请自己打开网站:") + address);
        QCOMPARE(w.messages[0].caption, QStringLiteral("Quva在线客服"));
    }

    void helpEntryRefusesNonWebAddresses_data()
    {
        QTest::addColumn<QString>("site");
        QTest::newRow("local file") << "file:///usr/bin/xterm";
        QTest::newRow("script") << "javascript:alert(1)";
        // With an empty site the address becomes "/QuvaExplain.asp", which has neither scheme nor
        // host.
        QTest::newRow("empty") << "";
        QTest::newRow("no host") << "http://";
    }

    void helpEntryRefusesNonWebAddresses()
    {
        QFETCH(QString, site);
        ShownWindow w(false);
        // Replaced after loadFrame has run, so this also needs the site to be asked for at the
        // moment of the click.
        w.window.setVendorSite([site] { return site; });
        w.window.menus()->action(QStringLiteral("mnuH_explain"))->trigger();
        // The opener is set to succeed, so an empty list shows that the address was refused before
        // it was handed over, not that opening failed.
        QVERIFY(w.opener.opened.isEmpty());
        QCOMPARE(w.messages.size(), 1);
        QCOMPARE(w.messages[0].text, QStringLiteral("调用浏览器错误！请自己打开网站:") + site + "/QuvaExplain.asp");
    }

    void startWindow()
    {
        ShownWindow w;
        FramedWindow &f = w.window;
        QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(f.size(), QSize(702, 769));
        QCOMPARE(f.palette().color(QPalette::Window), QColor(156, 197, 249));
        QCOMPARE(f.minimumSize(), QSize(400, 570));
        QCOMPARE(f.maximumSize(), QSize(8000, 6000));
        QCOMPARE(f.borderWidth(), qint16(71));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One pixel of tolerance covers the rounding of the centre when a width is even. Only the
        // horizontal position is checked.
        QVERIFY(qAbs(f.geometry().center().x() - screen.center().x()) <= 1);
        QCOMPARE(f.shellMode(), ShellMode::Normal);
        QCOMPARE(w.trayMenuState(), QStringLiteral("0111")); // restore off
        QCOMPARE(f.tray()->trayIcon()->toolTip(), QStringLiteral("Quva在线客服系统"));
        // Copies of one QIcon share their cache key while separately built icons do not, so
        // Picture1 has to return the same icon on each call for this to hold.
        QCOMPARE(f.tray()->trayIcon()->icon().cacheKey(), FramedWindow::Picture1().cacheKey());
        QCOMPARE(f.windowIcon().cacheKey(), FramedWindow::Picture1().cacheKey());
        QVERIFY(!f.isAttentionOn());
        QCOMPARE(f.Timer2()->interval(), 600);
    }

    void layoutAtStartSize()
    {
        ShownWindow w;
        FramedWindow &f = w.window;
        // The content leaves 3 pixels at each side, 32 for the title bar and 8 at the bottom: 702
        // - 6 = 696 and 769 - 40 = 729. These margins stay uncovered, so that the window itself
        // gets the mouse there for resizing.
        QCOMPARE(w.page->geometry(), QRect(3, 32, 696, 729));
        QCOMPARE(f.TT()->geometry(), QRect(0, 0, 702, 32));
        QCOMPARE(f.TT_caption()->geometry(), QRect(32, 9, 273, 17));
        QCOMPARE(f.TT_caption()->text(), QStringLiteral("Quva在线客服系统"));
        QVERIFY(f.TT_caption()->font().bold());
        QCOMPARE(f.TT_caption()->font().pointSize(), 9);
        QCOMPARE(f.TT_caption()->palette().color(QPalette::WindowText), QColor(64, 64, 64));
        QCOMPARE(f.CMD(0)->geometry(), QRect(576, 0, 32, 16));
        QCOMPARE(f.CMD(1)->geometry(), QRect(609, 0, 33, 16));
        QCOMPARE(f.CMD(2)->geometry(), QRect(642, 0, 43, 16));
        QCOMPARE(f.CMD(3)->geometry(), QRect(508, 0, 20, 20));
        // Content above the title bar's parts, the skin below them.
        const QObjectList kids = f.children();
        // Qt paints later children over earlier ones, so the order in this list is the stacking
        // order.
        QVERIFY(kids.indexOf(f.TT()) < kids.indexOf(f.TT_caption()));
        QVERIFY(kids.indexOf(f.CMD(3)) < kids.indexOf(w.page));
        // The rounded outline follows every resize.
        QVERIFY(!f.mask().isEmpty());
        // At this height the left column is cut out of the outline while the last column on the
        // right belongs to it.
        QVERIFY(!f.mask().contains(QPoint(0, 300)));
        QVERIFY(f.mask().contains(QPoint(701, 300)));
        f.resize(900, 700);
        // The same margins apply after a resize: 900 - 6 = 894 and 700 - 40 = 660.
        QTRY_COMPARE(w.page->geometry(), QRect(3, 32, 894, 660));
        // Column 899 lies outside the old 702 pixel outline, so this fails if the mask is not
        // rebuilt.
        QVERIFY(f.mask().contains(QPoint(899, 300)));
        // The buttons are placed from the right edge in twips and rounded to pixels only at the
        // end, so the expected value is built the same way.
        QCOMPARE(f.CMD(2)->x(), qRound(FormUnits::toPixelsX(FormUnits::fromPixelsX(900) - 1800 + 945)));
    }

    void captionButtonPictures()
    {
        ShownWindow w;
        CaptionButton *hide = w.window.CMD(2);
        QTest::mouseMove(hide, QPoint(5, 5));
        QTRY_COMPARE(hide->state(), Form3::State::Hover);
        // The hover and pressed pictures are one pixel narrower than the normal one (42 against
        // 43), and the button takes the width of the picture it shows.
        QCOMPARE(hide->width(), 42);
        // The right button also shows the pressed picture, but its release must not count as a
        // click, which the mode check below confirms.
        QTest::mousePress(hide, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(hide->state(), Form3::State::Pressed);
        QCOMPARE(hide->width(), 42);
        // Moving with a button held shows the hover picture again.
        QTest::mouseMove(hide, QPoint(6, 6));
        QTRY_COMPARE(hide->state(), Form3::State::Hover);
        QTest::mouseRelease(hide, Qt::RightButton, {}, QPoint(6, 6));
        QCOMPARE(w.window.shellMode(), ShellMode::Normal); // no click
        // Leaving the button changes nothing; the title bar resets it.
        QTest::mouseMove(w.window.CMD(1), QPoint(3, 3));
        QTRY_COMPARE(w.window.CMD(1)->state(), Form3::State::Hover);
        // Two buttons can show the hover picture at once, as a button does not reset itself when
        // the pointer leaves it.
        QCOMPARE(hide->state(), Form3::State::Hover);
        // A resize shape is set by hand first; otherwise the return to the arrow over the title
        // bar could not be told from no change.
        w.window.setCursor(Qt::SizeHorCursor);
        QTest::mouseMove(w.window.TT(), QPoint(400, 25));
        QTRY_COMPARE(hide->state(), Form3::State::Normal);
        QCOMPARE(hide->width(), 43);
        QCOMPARE(w.window.CMD(1)->state(), Form3::State::Normal);
        QCOMPARE(w.window.cursor().shape(), Qt::ArrowCursor);
    }

    void picturesAreCrispAtTwiceTheRatio()
    {
        Form3 store;
        for (int i = 0; i < Form3::ButtonCount; ++i) {
            const QPixmap p = store.picture(i, Form3::State::Hover, 2.0);
            // At ratio 2 the size in layout units stays the same and only the device pixels
            // double, so a sharp picture does not change the button's size.
            QCOMPARE(p.deviceIndependentSize().toSize(), Form3::sizeInPixels(i, Form3::State::Hover));
            QCOMPARE(p.size(), Form3::sizeInPixels(i, Form3::State::Hover) * 2);
        }
        // One pixel is 15 twips here: 43 * 15 = 645 and 16 * 15 = 240; the pressed picture has 42
        // * 15 = 630.
        QCOMPARE(Form3::sizeInTwips(2, Form3::State::Normal), QSize(645, 240));
        QCOMPARE(Form3::sizeInTwips(2, Form3::State::Pressed), QSize(630, 240));
        // The menu button has no pressed picture of its own.
        QCOMPARE(store.CMD3(3).toImage(), store.CMD1(3).toImage());
        // Shows that the pictures of other buttons do differ, so the equality above says something
        // about the menu button.
        QVERIFY(store.CMD2(0).toImage() != store.CMD1(0).toImage());
        const QIcon icon = FramedWindow::Picture1();
        QCOMPARE(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
        QVERIFY(FramedWindow::Picture2().availableSizes().contains(QSize(32, 32)));
    }

    void captionButtonClicks()
    {
        ShownWindow w;
        FramedWindow &f = w.window;
        const QRect start = f.geometry();
        QTest::mouseClick(f.CMD(1), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.shellMode(), ShellMode::Maximized);
        QTRY_COMPARE(f.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        // Maximizing is done by setting the geometry to the available area. Qt's own maximized
        // state stays off, so code that needs the mode must ask shellMode().
        QVERIFY(!(f.windowState() & Qt::WindowMaximized));
        QCOMPARE(w.trayMenuState(), QStringLiteral("1110"));
        // The same button toggles, and the second click has to bring back the exact bounds from
        // before the first.
        QTest::mouseClick(f.CMD(1), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.shellMode(), ShellMode::Normal);
        QTRY_COMPARE(f.geometry(), start);

        QTest::mouseClick(f.CMD(0), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.shellMode(), ShellMode::Minimized);
        // Unlike maximizing, minimizing does use the window state of Qt.
        QVERIFY(f.windowState() & Qt::WindowMinimized);
        QCOMPARE(w.trayMenuState(), QStringLiteral("1101"));
        f.RestoreWindow();
        QTRY_VERIFY(!(f.windowState() & Qt::WindowMinimized));

        QTest::mouseClick(f.CMD(3), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(f.menus()->mnuFile()->isVisible());
        // An open pop-up menu would take the mouse events that follow.
        f.menus()->mnuFile()->close();
    }

    void hideWithoutTrayHostMinimizes()
    {
        // The offscreen platform has no tray: hiding keeps the taskbar
        // button, and a restore from there counts.
        ShownWindow w;
        FramedWindow &f = w.window;
        // The test rests on this. Where a tray is available, the rest of it would describe the
        // wrong case.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QTest::mouseClick(f.CMD(2), Qt::LeftButton, {}, QPoint(5, 5));
        // The mode says hidden although the window is only minimized, so the tray menu offers the
        // entries for a hidden window.
        QCOMPARE(f.shellMode(), ShellMode::Hidden);
        QVERIFY(f.windowState() & Qt::WindowMinimized);
        QCOMPARE(w.trayMenuState(), QStringLiteral("1001"));
        // This bypasses RestoreWindow. The window has to notice the change of state by itself and
        // bring mode and tray menu back in line.
        f.showNormal(); // the taskbar's restore
        QTRY_COMPARE(f.shellMode(), ShellMode::Normal);
        QCOMPARE(w.trayMenuState(), QStringLiteral("0111"));
    }

    void titleBarDoubleClickToggles_data()
    {
        QTest::addColumn<bool>("onCaption");
        QTest::newRow("skin") << false;
        QTest::newRow("caption") << true;
    }

    void titleBarDoubleClickToggles()
    {
        QFETCH(bool, onCaption);
        ShownWindow w;
        // The caption lies over the title bar and gets its own mouse events, so both widgets have
        // to answer in the same way.
        QWidget *part = onCaption ? static_cast<QWidget *>(w.window.TT_caption()) : w.window.TT();
        QTest::mouseDClick(part, Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(w.window.shellMode(), ShellMode::Maximized);
        QTest::mouseDClick(part, Qt::LeftButton, {}, QPoint(10, 5));
        QCOMPARE(w.window.shellMode(), ShellMode::Normal);
        // The icon has no handlers.
        QTest::mouseDClick(w.window.TT_icon(), Qt::LeftButton, {}, QPoint(4, 4));
        // A mouse event that a widget ignores goes on to its parent, so this also shows that
        // nothing behind the icon toggles the window.
        QCOMPARE(w.window.shellMode(), ShellMode::Normal);
    }

    void titleBarDragMovesOnlyInNormal_data()
    {
        QTest::addColumn<ShellMode>("mode");
        QTest::addColumn<bool>("moves");
        QTest::newRow("normal") << ShellMode::Normal << true;
        QTest::newRow("maximized") << ShellMode::Maximized << false;
    }

    void titleBarDragMovesOnlyInNormal()
    {
        QFETCH(ShellMode, mode);
        QFETCH(bool, moves);
        ShownWindow w;
        FramedWindow &f = w.window;
        if (mode == ShellMode::Maximized) {
            f.MaximizeWindow();
            // The maximized geometry must have arrived before it is taken as the starting point,
            // or a late change would look like a move.
            QTRY_COMPARE(f.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        }
        const QRect before = f.geometry();
        // Without a window manager the window follows the pointer itself.
        const QPoint press = f.TT()->mapToGlobal(QPoint(400, 20));
        QTest::mousePress(f.TT(), Qt::LeftButton, {}, f.TT()->mapFromGlobal(press));
        dragTo(f.TT(), press + QPoint(40, 30));
        // Both steps are measured from the press, so the window ends 60, 40 away. Adding the steps
        // up would give 100, 70.
        dragTo(f.TT(), press + QPoint(60, 40));
        QTest::mouseRelease(f.TT(), Qt::LeftButton, {}, f.TT()->mapFromGlobal(press + QPoint(60, 40)));
        const QRect expected = moves ? before.translated(60, 40) : before;
        QTRY_COMPARE(f.geometry(), expected);
        // A drag never changes the mode, whether the window has moved or not.
        QCOMPARE(f.shellMode(), mode);
    }

    void titleBarRightPressShowsTrayMenu()
    {
        ShownWindow w;
        QTest::mousePress(w.window.TT_caption(), Qt::RightButton, {}, QPoint(10, 5));
        // The menu opens on the press, not on the release, which is sent only after the menu has
        // been closed.
        QTRY_VERIFY(w.window.menus()->mnuTray()->isVisible());
        QCOMPARE(w.window.shellMode(), ShellMode::Normal);
        w.window.menus()->mnuTray()->close();
        QTest::mouseRelease(w.window.TT_caption(), Qt::RightButton, {}, QPoint(10, 5));
    }

    void edgePointerShapes_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("shape");
        QTest::newRow("left margin") << QPoint(1, 400) << int(Qt::SizeHorCursor);
        QTest::newRow("right margin") << QPoint(700, 400) << int(Qt::SizeHorCursor);
        QTest::newRow("bottom strip") << QPoint(350, 766) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom-left") << QPoint(1, 766) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right") << QPoint(700, 766) << int(Qt::SizeFDiagCursor);
        // The uncovered strip below the content starts at row 761, but the resize band begins
        // lower, so row 762 still shows the arrow.
        QTest::newRow("strip above the band") << QPoint(350, 762) << int(Qt::ArrowCursor);
    }

    void edgePointerShapes()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, shape);
        ShownWindow w;
        // The point must not lie on a child, as the child would then get the real pointer's moves
        // instead of the window.
        QVERIFY(!w.window.childAt(pos));
        QTest::mouseMove(&w.window, pos);
        QTRY_COMPARE(int(w.window.cursor().shape()), shape);
    }

    void edgeDragResizesWithinLimits_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QMargins>("change"); // left, top, right, bottom growth
        // Dragging a side edge ignores the vertical part of the movement, here the 5, and the
        // opposite edge stays where it is.
        QTest::newRow("left out") << QPoint(1, 400) << QPoint(-30, 5) << QMargins(30, 0, 0, 0);
        // The window stops at its minimum width of 400: of the 400 pixels asked for, 702 - 400 =
        // 302 are taken.
        QTest::newRow("right in to minimum") << QPoint(700, 400) << QPoint(-400, 0) << QMargins(0, 0, -302, 0);
        QTest::newRow("bottom out") << QPoint(350, 766) << QPoint(10, 25) << QMargins(0, 0, 0, 25);
        QTest::newRow("bottom-left") << QPoint(1, 766) << QPoint(-10, 10) << QMargins(10, 0, 0, 10);
        // Each direction is limited on its own: the width shrinks by the full 20, the height only
        // by 769 - 570 = 199 of the 300.
        QTest::newRow("bottom-right up to minimum")
            << QPoint(700, 766) << QPoint(-20, -300) << QMargins(0, 0, -20, -199);
        QTest::newRow("strip above the band") << QPoint(350, 762) << QPoint(20, 20) << QMargins();
    }

    void edgeDragResizesWithinLimits()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, delta);
        QFETCH(QMargins, change);
        ShownWindow w;
        FramedWindow &f = w.window;
        const QRect before = f.geometry();
        const QPoint global = f.mapToGlobal(press);
        QTest::mousePress(&f, Qt::LeftButton, {}, press);
        // The halfway step checks that the size follows from the whole distance since the press
        // and not from a sum of the single moves.
        dragTo(&f, global + delta / 2);
        dragTo(&f, global + delta);
        QTest::mouseRelease(&f, Qt::LeftButton, {}, f.mapFromGlobal(global + delta));
        // marginsAdded pushes each side outwards by its own amount, so a negative value moves that
        // side inwards.
        QTRY_COMPARE(f.geometry(), before.marginsAdded(change));
        QCOMPARE(f.shellMode(), ShellMode::Normal);
    }

    void edgeResizeKeepsMaximizedMode()
    {
        ShownWindow w;
        FramedWindow &f = w.window;
        f.MaximizeWindow();
        QTRY_COMPARE(f.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        // The maximized size depends on the screen, so the press point is taken from the current
        // height.
        const QPoint press(1, f.height() / 2);
        const QPoint global = f.mapToGlobal(press);
        QTest::mousePress(&f, Qt::LeftButton, {}, press);
        dragTo(&f, global + QPoint(40, 0));
        QTest::mouseRelease(&f, Qt::LeftButton, {}, f.mapFromGlobal(global + QPoint(40, 0)));
        QTRY_COMPARE(f.geometry().left(), QGuiApplication::primaryScreen()->availableGeometry().left() + 40);
        // An edge drag changes only the bounds. The maximize button therefore still restores the
        // window afterwards.
        QCOMPARE(f.shellMode(), ShellMode::Maximized);
    }

    void trayActivations_data()
    {
        QTest::addColumn<ShellMode>("from");
        QTest::addColumn<QString>("menuBefore");
        QTest::addColumn<ShellMode>("after");
        QTest::newRow("hidden") << ShellMode::Hidden << "1001" << ShellMode::Normal;
        // Still covering the work area: the maximize button must restore it.
        QTest::newRow("maximized") << ShellMode::Maximized << "1110" << ShellMode::Maximized;
    }

    void trayActivations()
    {
        QFETCH(ShellMode, from);
        QFETCH(QString, menuBefore);
        QFETCH(ShellMode, after);
        ShownWindow w;
        FramedWindow &f = w.window;
        if (from == ShellMode::Hidden) {
            // HideWindow would only minimize on a platform without a tray, so the hidden state is
            // put together by hand: window, mode and tray menu.
            f.hide(); // as hidden to a tray
            f.setShellMode(ShellMode::Hidden);
            f.UpdateTrayMenu();
        } else {
            f.MaximizeWindow();
        }
        QCOMPARE(w.trayMenuState(), menuBefore);
        QSystemTrayIcon *icon = f.tray()->trayIcon();

        // Moves, double and middle clicks do nothing of ours.
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        emit icon->activated(QSystemTrayIcon::MiddleClick);
        QCOMPARE(f.shellMode(), from);

        // The context click opens the tray menu and leaves the window and its mode alone.
        emit icon->activated(QSystemTrayIcon::Context);
        QTRY_VERIFY(f.menus()->mnuTray()->isVisible());
        QCOMPARE(f.shellMode(), from);
        f.menus()->mnuTray()->close();

        emit icon->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(f.shellMode(), after);
        QVERIFY(f.isVisible());
        QVERIFY(!(f.windowState() & Qt::WindowMinimized));
        QTRY_VERIFY(f.isForegroundWindow());
        // A click on the icon shows the window without refreshing the menu, so a window that was
        // hidden is now in normal mode while the entries still read "1001". Only the way through
        // RestoreWindow updates them.
        QCOMPARE(w.trayMenuState(), menuBefore); // left as it was
    }

    void trayClickAfterMinimizeRestoresSavedBounds()
    {
        ShownWindow w;
        FramedWindow &f = w.window;
        const QRect saved = f.geometry();
        f.move(saved.topLeft() + QPoint(50, 50));
        // Waiting here makes sure that the move has really happened before the window is
        // minimized; otherwise finding the old bounds later would prove nothing.
        QTRY_COMPARE(f.pos(), saved.topLeft() + QPoint(50, 50));
        f.MinimizeWindow();
        emit f.tray()->trayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(f.shellMode(), ShellMode::Normal);
        // A plain move does not update the saved bounds, so restoring goes back to where the
        // window stood before it.
        QTRY_COMPARE(f.geometry(), saved);
        QCOMPARE(w.trayMenuState(), QStringLiteral("0111")); // through RestoreWindow
    }

    void trayIconLifetime()
    {
        ShownWindow w(false);
        // The icon is there although the window was never shown: it belongs to the start-up steps,
        // not to showing the window.
        QVERIFY(w.window.tray()->isPresent());
        w.window.HideWindow(); // the icon stays in every mode
        QVERIFY(w.window.tray()->isPresent());
        w.window.RemoveTrayIcon();
        QVERIFY(!w.window.tray()->isPresent());
        // The icon object itself has to be gone from the window, not merely made invisible.
        QVERIFY(!w.window.findChild<QSystemTrayIcon *>());
        w.window.RemoveTrayIcon(); // twice is harmless
        // Setting the tip has to cope with an icon that no longer exists.
        w.window.SetTrayTip(QStringLiteral("x"));
    }

    void trayTipIsCut()
    {
        ShownWindow w(false);
        w.window.SetTrayTip(QString(70, QLatin1Char('x')));
        // A tip of 70 characters keeps its first 64.
        QCOMPARE(w.window.tray()->trayIcon()->toolTip(), QString(64, QLatin1Char('x')));
    }

    void attentionBlinksAndStops()
    {
        ShownWindow w;
        FramedWindow &f = w.window;
        f.MinimizeWindow();
        const QString menu = w.trayMenuState();
        // Puts the button into a state other than normal, so that the reset by RaiseAttention can
        // be seen.
        f.CMD(0)->showPicture(Form3::State::Hover);
        f.RaiseAttention();
        QCOMPARE(f.shellMode(), ShellMode::Normal);
        QVERIFY(!(f.windowState() & Qt::WindowMinimized));
        QVERIFY(f.isAttentionOn());
        QCOMPARE(f.CMD(0)->state(), Form3::State::Normal);
        // The window is back in normal mode, but the tray menu keeps the entries of the minimized
        // one ("1101").
        QCOMPARE(w.trayMenuState(), menu);

        QSystemTrayIcon *icon = f.tray()->trayIcon();
        const qint64 normal = FramedWindow::Picture1().cacheKey();
        const qint64 alert = FramedWindow::Picture2().cacheKey();
        // Raising attention starts from the normal picture; the first change comes with the first
        // tick.
        QCOMPARE(icon->icon().cacheKey(), normal);
        // The signal is invoked by name, as timeout cannot be emitted from outside QTimer. The
        // test does not run the event loop in between, so no real tick can slip in and swap the
        // picture once more.
        QVERIFY(QMetaObject::invokeMethod(f.Timer2(), "timeout"));
        QCOMPARE(icon->icon().cacheKey(), alert);
        // A second signal while blinking goes on from the picture shown.
        f.RaiseAttention();
        QVERIFY(QMetaObject::invokeMethod(f.Timer2(), "timeout"));
        // The alert picture was showing, so the next tick brings the normal one. A blink started
        // afresh would have shown the alert picture here.
        QCOMPARE(icon->icon().cacheKey(), normal);
        QVERIFY(QMetaObject::invokeMethod(f.Timer2(), "timeout"));
        QCOMPARE(icon->icon().cacheKey(), alert);

        f.StopAttention();
        QVERIFY(!f.isAttentionOn());
        // Stopped while the alert picture was showing, so the normal one has to be put back and
        // not just left as it is.
        QCOMPARE(icon->icon().cacheKey(), normal);
        f.StopAttention(); // while idle: nothing changes
        QCOMPARE(icon->icon().cacheKey(), normal);
    }

    void attentionTimerRuns()
    {
        ShownWindow w(false);
        QSystemTrayIcon *icon = w.window.tray()->trayIcon();
        w.window.RaiseAttention();
        // The timer fires every 600 ms, so the first change falls well within the 2000 ms, and the
        // alert picture then stays long enough for the polling to catch it.
        QTRY_COMPARE_WITH_TIMEOUT(icon->icon().cacheKey(), FramedWindow::Picture2().cacheKey(), 2000);
        w.window.StopAttention();
    }
};

// Widgets, menus and the tray icon need a full QApplication, which this macro creates.
QTEST_MAIN(TestFramedWindow)
#include "tst_framedwindow.moc"
