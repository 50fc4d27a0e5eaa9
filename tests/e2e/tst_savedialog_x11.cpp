// The save dialog on a desktop that has one of its own: on a GNOME-like
// desktop Qt's GTK platform theme shows GTK's file chooser, and the client's
// "另存为" is that window, not Qt's widget dialog. What X shows is checked
// (xdotool), and the agent answers it with the keyboard.

#include "browser/downloads.h"

#include "x11desktop.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestSaveDialogX11 : public QObject
{
    Q_OBJECT

    // The visible X window named exactly `title`, once it is there.
    static WId shownWindow(const QString &title)
    {
        const QString found = X11Desktop::run(QStringLiteral("xdotool"),
                                              {"search", "--onlyvisible", "--name", "^" + title + "$"});
        return found.section(QLatin1Char('\n'), 0, 0).toULongLong();
    }

    // Qt's own widget dialog on the screen (a QFileDialog that stands in
    // for a native one is "visible" too, but never shown nor filled).
    static bool qtDialogShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (dialog && dialog->isVisible() && !dialog->testAttribute(Qt::WA_DontShowOnScreen)
                && dialog->findChild<QWidget *>(QStringLiteral("treeView")))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing({QStringLiteral("xdotool")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void desktopsOwnDialogAnswered_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("the agent saves") << true;
        QTest::newRow("the agent cancels") << false;
    }
    void desktopsOwnDialogAnswered()
    {
        QFETCH(bool, save);
        QTemporaryDir folder;
        QWidget window;
        window.setWindowTitle(QStringLiteral("聊天窗口"));
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString target = folder.filePath(QStringLiteral("saved-by-the-agent.txt"));
        WId dialogWindow = 0;
        bool qtDialog = false;
        bool answered = false;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            qtDialog = qtDialog || qtDialogShown();
            if (answered || !(dialogWindow = shownWindow(QStringLiteral("另存为"))))
                return;
            answered = true;
            const QString id = QString::number(dialogWindow);
            X11Desktop::run(QStringLiteral("xdotool"), {"windowactivate", "--sync", id});
            if (save) {
                // The name field holds the suggestion, selected: typed over.
                X11Desktop::run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+a"});
                X11Desktop::run(QStringLiteral("xdotool"), {"type", "--delay", "20", target});
                X11Desktop::run(QStringLiteral("xdotool"), {"key", "Return"});
            } else {
                X11Desktop::run(QStringLiteral("xdotool"), {"key", "Escape"});
            }
        });
        look.start(200);
        DesktopSaveDialog dialog;
        const QString chosen = dialog.chooseSavePath(&window, folder.filePath(QStringLiteral("客户订单.txt")));
        look.stop();
        QVERIFY2(dialogWindow != 0, "no window named 另存为 was shown");
        QVERIFY(!qtDialog);
        QCOMPARE(chosen, save ? target : QString());
    }
};

int main(int argc, char *argv[])
{
    // A GNOME-like desktop: Qt picks its GTK platform theme, as it does there.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QApplication app(argc, argv);
    TestSaveDialogX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_savedialog_x11.moc"
