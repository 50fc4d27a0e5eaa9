// The client's message boxes on a real desktop (openbox): a box stands above
// the window it blocks, whichever program has the focus when it opens, and
// the window takes no click until the box is answered.
#include "core/dialogs.h"

#include "waituntil.h"
#include "x11desktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace {

// The main window, counting the presses that reach it.
class Window : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// WM_TRANSIENT_FOR as the X server holds it; 0 where it is not set.
WId transientFor(WId window)
{
    const QString line = X11Desktop::run(QStringLiteral("xprop"), {"-id", QString::number(window), "WM_TRANSIENT_FOR"});
    const QList<WId> ids = X11Desktop::windowIds(line);
    return ids.isEmpty() ? 0 : ids.first();
}

} // namespace

class TestDialogsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = X11Desktop::whatIsMissing(X11Desktop::Tools + QStringList{QStringLiteral("xmessage")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void boxStandsAboveTheWindowItBlocks_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("message") << false;
        QTest::newRow("question") << true;
    }
    void boxStandsAboveTheWindowItBlocks()
    {
        QFETCH(bool, question);
        Window window;
        window.setGeometry(100, 100, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MessageBoxDialogs dialogs;
        dialogs.setMainWindow(&window);

        // The agent types in another program over the client's window.
        X11Desktop::OtherProgram other(QRect(50, 50, 700, 500));
        QVERIFY(other.window());
        QTRY_COMPARE(X11Desktop::activeWindow(), other.window());
        QTRY_VERIFY(QApplication::activeWindow() == nullptr);

        bool checked = false;
        QTimer::singleShot(0, this, [&] {
            QWidget *box = nullptr;
            const bool shown = waitUntil([&] {
                box = QApplication::activeModalWidget();
                return box && box->isVisible() && X11Desktop::isViewable(box->winId());
            }, 5000);
            if (shown) {
                // What the window manager was told and did.
                checked = waitUntil([&] { return transientFor(box->winId()) == window.winId(); }, 2000)
                    && waitUntil([&] { return X11Desktop::isAbove(box->winId(), window.winId()); }, 2000);
                // A click on the blocked window reaches nothing.
                const QPoint inside = window.mapToGlobal(QPoint(300, 300));
                X11Desktop::run(QStringLiteral("xdotool"), {"mousemove", QString::number(inside.x()),
                                                             QString::number(inside.y()), "click", "1"});
                // The pointer's last event has been handled once a round
                // trip to the server after it comes back.
                QGuiApplication::sync();
                QCoreApplication::processEvents();
            }
            if (auto *messageBox = qobject_cast<QMessageBox *>(box))
                messageBox->done(QMessageBox::Ok);
        });
        if (question)
            dialogs.askYesNo(QStringLiteral("确定?"), QStringLiteral("提示"));
        else
            dialogs.inform(QStringLiteral("系统密钥环不可用"));
        QVERIFY(checked);
        QCOMPARE(window.presses, 0);
    }
};

QTEST_MAIN(TestDialogsX11)
#include "tst_dialogs_x11.moc"
