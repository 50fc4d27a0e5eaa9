/*
 * Runs ShellModeMachine against a window held in memory and checks the mode, bounds, focus and
 * tray menu it leaves behind. The machine acts on FakeWindow through ShellWindowOps; a change of
 * window state or size there calls back through onResize into windowStateChanged, so calls can
 * nest. Fixture wires the two together and performs the start-up calls, and most tests begin from
 * it. What the window system or the agent does alone is played by platformRestores and userMoves,
 * and of these userMoves does not tell the machine. Saved bounds are kept in twips, 15 to a pixel,
 * while the window works in pixels.
 */
#include "shell/shellmode.h"

#include <QTest>

#include <functional>

// Lets these types be columns of test data, passed through addColumn and QFETCH.
Q_DECLARE_METATYPE(ShellMode)
Q_DECLARE_METATYPE(TrayMenuEnabling)
Q_DECLARE_METATYPE(WorkArea)

namespace QTest {
// QCOMPARE prints a value through this when a comparison fails and releases the text with
// delete[], so it has to be a qstrdup copy. QByteArray has no arg(), hence the replace chain; the
// inserted words hold no percent sign, so a later replace cannot hit an earlier result.
template <>
char *toString(const TrayMenuEnabling &e)
{
    return qstrdup(QByteArray("max=%1 min=%2 restore=%3 hide=%4")
                       .replace("%1", e.maximize ? "on" : "off")
                       .replace("%2", e.minimize ? "on" : "off")
                       .replace("%3", e.restore ? "on" : "off")
                       .replace("%4", e.hide ? "on" : "off")
                       .constData());
}
template <>
char *toString(const WorkArea &a)
{
    // Left 0, top 360, width 19200 and height 15000 print as "0,360 19200x15000".
    return qstrdup(QStringLiteral("%1,%2 %3x%4").arg(a.left).arg(a.top).arg(a.width).arg(a.height)
                       .toLatin1().constData());
}
template <>
char *toString(const ShellMode &m)
{
    // Printed as a number so that a mode outside the enumerators, such as 7, still shows up in a
    // failure message.
    return qstrdup(QByteArray::number(int(m)).constData());
}
}

// A window that behaves like a real one as far as the mode machine can tell,
// including the layout that runs when the window system reports a restore.
class FakeWindow : public ShellWindowOps
{
public:
    bool visible = true;
    // Kept apart from visible: a window on the taskbar is visible and minimized at once, while a
    // hidden one is not visible whatever this says.
    bool minimized = false;
    bool focused = false;
    bool trayAvailable = true;
    int raised = 0;
    int resets = 0;
    int trayMenuUpdates = 0;
    QRect bounds{200, 100, 702, 769};
    // The member below copies this when the window is built and does not follow later changes, so
    // a test that changes the work area sets screens as well.
    QRect workArea{0, 0, 1920, 1040};
    // Available areas of the screens, the primary's (the work area) first.
    QList<QRect> screens{workArea};
    // All four on matches none of the four modes' menus, so a menu that was really applied can be
    // told from this start value.
    TrayMenuEnabling trayMenu{true, true, true, true};
    // Called after the window state or size changed, as the resize event
    // does; the test wires it to the layout's first step.
    std::function<void()> onResize;
    // Counts the resized() calls now nested inside one another; maxResizeDepth keeps the deepest
    // nesting seen in the life of the window.
    int resizeDepth = 0;
    int maxResizeDepth = 0;

    void showWindow() override { visible = true; }
    // Hiding drops the focus but keeps the minimized flag and the bounds, so the window can be
    // shown again where it was.
    void hideWindow() override { visible = false; focused = false; }
    // The flag is cleared before resized() runs, so the machine already sees a restored window
    // when it is called back. A window that is not minimized reports nothing.
    void setWindowStateNormal() override
    {
        if (minimized) {
            minimized = false;
            resized();
        }
    }
    void setWindowStateMinimized() override
    {
        // Like showMinimized(): a minimized window keeps its taskbar button.
        visible = true;
        // A second minimize reports no resize, so the machine is called back once per real change.
        if (!minimized) {
            minimized = true;
            focused = false;
            resized();
        }
    }
    bool isWindowStateMinimized() const override { return minimized; }
    QRect windowBounds() const override { return bounds; }
    // The new bounds are stored before the callback, and equal bounds report nothing. This is what
    // lets nested calls settle: when the machine sets the same rectangle again from inside the
    // callback, the chain ends.
    void setWindowBounds(const QRect &b) override
    {
        if (b != bounds) {
            bounds = b;
            resized();
        }
    }
    // Focus is refused while the window is hidden or minimized, so a test that finds it focused
    // also proves that the machine showed and restored it first.
    void focusWindow() override { focused = visible && !minimized; }
    // Leaves focused alone, which is how the tests tell an attention signal from a restore the
    // agent asked for. The window is made visible first because restoring may call back into the
    // machine.
    void showWithoutActivating() override
    {
        visible = true;
        setWindowStateNormal();
    }
    void raiseAboveOthersOnce() override { ++raised; }
    QRect primaryWorkArea() const override { return workArea; }
    // The screen is picked by the centre of the rectangle, not by its corner. For 2185,0 with size
    // 702x769 the centre is 2535,384, which lies on a screen spanning x 1920 to 4479.
    QRect availableGeometryAt(const QRect &b) const override
    {
        for (const QRect &screen : screens)
            if (screen.contains(b.center()))
                return screen;
        // A centre on no screen falls back to the primary one; an empty list would give a null
        // rectangle.
        return screens.value(0);
    }
    // restoreFitsTheScreen builds on this height: a screen 576 high still holds the minimum of
    // 570, one 500 high does not.
    QSize minimumTrackSize() const override { return {400, 570}; }
    bool isTrayAvailable() const override { return trayAvailable; }
    // The count tells an update with the same values from no update at all, which comparing the
    // menus could not.
    void applyTrayMenu(const TrayMenuEnabling &e) override { trayMenu = e; ++trayMenuUpdates; }
    void resetCaptionButtons() override { ++resets; }

    // The user or the window system moves the window on its own.
    void userMoves(const QRect &b) { bounds = b; }
    // The window system restores the window from its taskbar button.
    void platformRestores() { setWindowStateNormal(); }

private:
    // Measures how deeply the callbacks nest. At depth 10 QVERIFY2 records a failure and returns
    // before calling back, so a machine and window that keep answering each other cannot recurse
    // without end.
    void resized()
    {
        ++resizeDepth;
        maxResizeDepth = std::max(maxResizeDepth, resizeDepth);
        QVERIFY2(resizeDepth < 10, "resize events do not settle");
        if (onResize && resizeDepth < 10)
            onResize();
        --resizeDepth;
    }
};

// Each value stands for one call on the machine, made in Fixture::fire, so a new value needs a
// case there and a row in transitions_data.
enum class Trigger {
    MinimizeButton, ToggleButton, HideButton, TrayRestore, TrayMaximize, TrayClick, Attention,
};
Q_DECLARE_METATYPE(Trigger)

class TestShellMode : public QObject
{
    Q_OBJECT

private:
    // The window is declared before the machine because the machine is built on it. The onResize
    // lambda keeps the address of this Fixture, so a Fixture must stay where it was made and not
    // be copied or moved.
    struct Fixture {
        FakeWindow window;
        ShellModeMachine machine{window};
        Fixture()
        {
            // Wired before the first call on the machine, so no change of the window goes
            // unreported during start-up.
            window.onResize = [this] { machine.windowStateChanged(); };
            // Start-up: Normal, bounds saved, tray menu set.
            machine.setShellMode(ShellMode::Normal);
            // Saves 200,100 with size 702x769, the bounds a restore gives back until a later step
            // saves others.
            machine.SaveNormalBounds();
            machine.UpdateTrayMenu();
        }
        // Brings the machine into a mode the way the user would.
        void enter(ShellMode mode)
        {
            switch (mode) {
            case ShellMode::Hidden: machine.HideWindow(); break;
            case ShellMode::Minimized: machine.MinimizeWindow(); break;
            case ShellMode::Normal: break;
            case ShellMode::Maximized: machine.MaximizeWindow(); break;
            }
            QCOMPARE(machine.shellMode(), mode);
        }
        void fire(Trigger trigger)
        {
            switch (trigger) {
            case Trigger::MinimizeButton: machine.MinimizeWindow(); break;
            case Trigger::ToggleButton: machine.toggleMaximized(); break;
            case Trigger::HideButton: machine.HideWindow(); break;
            case Trigger::TrayRestore: machine.RestoreWindow(); break;
            case Trigger::TrayMaximize: machine.MaximizeWindow(); break;
            case Trigger::TrayClick: machine.trayActivated(); break;
            case Trigger::Attention: machine.raiseForAttention(); break;
            }
        }
    };

    // The result is dereferenced, so pass one of the four named modes, the ones the table has a
    // menu for.
    static TrayMenuEnabling menuOf(ShellMode mode) { return *trayMenuEnablingFor(mode); }

private slots:
    // The mode is an int here so that rows can hold numbers outside the enumerators. For those
    // rows the menu must keep the value the test put in and the update count must stay 0.
    void trayMenuTable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<TrayMenuEnabling>("expected");
        const TrayMenuEnabling untouched{true, true, true, true};
        QTest::newRow("hidden") << 0 << true << TrayMenuEnabling{true, false, true, false};
        QTest::newRow("minimized") << 1 << true << TrayMenuEnabling{true, false, true, true};
        QTest::newRow("normal") << 2 << true << TrayMenuEnabling{true, true, false, true};
        QTest::newRow("maximized") << 3 << true << TrayMenuEnabling{false, true, true, true};
        QTest::newRow("4") << 4 << false << untouched;
        QTest::newRow("-1") << -1 << false << untouched;
        QTest::newRow("32767") << 32767 << false << untouched;
    }

    void trayMenuTable()
    {
        QFETCH(int, mode);
        QFETCH(bool, changes);
        QFETCH(TrayMenuEnabling, expected);
        FakeWindow window;
        window.trayMenu = {true, true, true, true};
        // Built without Fixture, whose start-up already updates the menu once and would spoil the
        // count checked below.
        ShellModeMachine machine(window);
        machine.setShellMode(static_cast<ShellMode>(mode));
        machine.UpdateTrayMenu();
        QCOMPARE(window.trayMenuUpdates, changes ? 1 : 0);
        QCOMPARE(window.trayMenu, expected);
    }

    // Crosses four starting modes with seven triggers, giving 28 rows. The updatesTrayMenu column
    // says whether the menu must match the new mode or stay as it was before the trigger.
    void transitions_data()
    {
        QTest::addColumn<ShellMode>("from");
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<ShellMode>("to");
        QTest::addColumn<bool>("updatesTrayMenu");
        QTest::addColumn<bool>("visible");

        const ShellMode modes[] = {ShellMode::Hidden, ShellMode::Minimized, ShellMode::Normal,
                                   ShellMode::Maximized};
        const char *names[] = {"hidden", "minimized", "normal", "maximized"};
        for (int i = 0; i < 4; ++i) {
            const ShellMode from = modes[i];
            // Returns the row by reference so that the values can be streamed into it; a name
            // reads like "hidden: toggle".
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s: %s", names[i], what);
            };
            row("minimize") << from << Trigger::MinimizeButton << ShellMode::Minimized << true << true;
            // Only Maximized toggles to Normal. The other three go to Maximized, so toggling a
            // hidden or minimized window also brings it into view.
            row("toggle") << from << Trigger::ToggleButton
                          << (from == ShellMode::Maximized ? ShellMode::Normal : ShellMode::Maximized)
                          << true << true;
            row("hide") << from << Trigger::HideButton << ShellMode::Hidden << true << false;
            row("tray restore") << from << Trigger::TrayRestore << ShellMode::Normal << true << true;
            row("tray maximize") << from << Trigger::TrayMaximize << ShellMode::Maximized << true << true;
            // A restore out of Minimized passes through RestoreWindow, which
            // updates the menu; otherwise the menu stays as it was.
            // A window shown again where it was stays spread if it was.
            const ShellMode shown = from == ShellMode::Maximized ? ShellMode::Maximized : ShellMode::Normal;
            row("tray click") << from << Trigger::TrayClick << shown
                              << (from == ShellMode::Minimized) << true;
            // Unlike the tray click, attention leaves the menu alone even out of Minimized.
            row("attention") << from << Trigger::Attention << shown << false << true;
        }
    }

    void transitions()
    {
        QFETCH(ShellMode, from);
        QFETCH(Trigger, trigger);
        QFETCH(ShellMode, to);
        QFETCH(bool, updatesTrayMenu);
        QFETCH(bool, visible);

        Fixture f;
        f.enter(from);
        const TrayMenuEnabling before = f.window.trayMenu;
        // Checks the starting point, so that a later mismatch can be blamed on the trigger and not
        // on enter().
        QCOMPARE(before, menuOf(from));
        // Another program has the keyboard when the trigger comes.
        f.window.focused = false;
        f.fire(trigger);

        QCOMPARE(f.machine.shellMode(), to);
        // For "hidden: tray click" the mode becomes Normal while the menu must still be the one
        // for Hidden, because that row expects no update.
        QCOMPARE(f.window.trayMenu, updatesTrayMenu ? menuOf(to) : before);
        QCOMPARE(f.window.visible, visible);
        if (to == ShellMode::Minimized)
            QVERIFY(f.window.minimized);
        if (to == ShellMode::Normal || to == ShellMode::Maximized) {
            QVERIFY(!f.window.minimized);
            // The attention signal lifts the window but leaves the keyboard
            // where the agent is typing; everything else the agent asks for
            // focuses the window.
            QCOMPARE(f.window.focused, trigger != Trigger::Attention);
        }
        if (to == ShellMode::Maximized)
            QCOMPARE(f.window.bounds, f.window.workArea);
        // Expecting 0 for the other triggers also shows that entering the starting mode did not
        // raise the window.
        QCOMPARE(f.window.raised, trigger == Trigger::Attention ? 1 : 0);
    }

    // Mode 7 has no menu, so the update leaves the Normal menu set at start-up. The toggle then
    // treats anything that is not Maximized as a reason to maximize.
    void outOfRangeModeTogglesToMaximized()
    {
        Fixture f;
        f.machine.setShellMode(static_cast<ShellMode>(7));
        f.machine.UpdateTrayMenu();
        QCOMPARE(f.window.trayMenu, menuOf(ShellMode::Normal));
        f.machine.toggleMaximized();
        QCOMPARE(f.machine.shellMode(), ShellMode::Maximized);
    }

    // Three ways of saving times three ways of restoring give nine rows.
    void restoreAfterMinimizeUsesBoundsSavedLast_data()
    {
        QTest::addColumn<QString>("savedBy");
        QTest::addColumn<QString>("restoredBy");
        for (const char *saved : {"load", "hide", "maximize"})
            for (const char *restored : {"taskbar", "tray click", "tray menu"})
                QTest::addRow("saved at %s, restored from %s", saved, restored)
                    << QString(saved) << QString(restored);
    }

    void restoreAfterMinimizeUsesBoundsSavedLast()
    {
        QFETCH(QString, savedBy);
        QFETCH(QString, restoredBy);
        Fixture f;
        // For "load" nothing more is done: Fixture saved these bounds at start-up.
        QRect saved = f.window.bounds;
        if (savedBy == "hide") {
            f.window.userMoves(QRect(50, 60, 800, 700));
            saved = f.window.bounds;
            // HideWindow saves the moved bounds 50,60 800x700. The tray click then shows the
            // window where it was, so the minimize below starts from Normal.
            f.machine.HideWindow();
            f.machine.trayActivated();
        } else if (savedBy == "maximize") {
            f.window.userMoves(QRect(70, 80, 810, 710));
            saved = f.window.bounds;
            // MaximizeWindow saves 70,80 810x710 before covering the work area, and RestoreWindow
            // puts them back.
            f.machine.MaximizeWindow();
            f.machine.RestoreWindow();
        }
        QCOMPARE(f.window.bounds, saved);
        // Moved after the last save: these bounds are not put back.
        f.window.userMoves(QRect(300, 300, 600, 600));
        // Minimizing does not save, so the move to 300,300 just above is lost and the earlier
        // saved bounds must return.
        f.machine.MinimizeWindow();

        if (restoredBy == "taskbar")
            f.window.platformRestores();
        else if (restoredBy == "tray click")
            f.machine.trayActivated();
        else
            f.machine.RestoreWindow();

        QCOMPARE(f.machine.shellMode(), ShellMode::Normal);
        QCOMPARE(f.window.bounds, saved);
        QVERIFY(!f.window.minimized);
        QVERIFY(f.window.visible);
        QVERIFY(f.window.focused);
        QCOMPARE(f.window.trayMenu, menuOf(ShellMode::Normal));
        // Nesting is expected: the restore calls the machine, which sets the saved bounds, which
        // calls it again. It has to settle before depth 4, well short of the guard in resized().
        QVERIFY(f.window.maxResizeDepth < 4);
    }

    void platformRestoreOutsideMinimizedKeepsMode()
    {
        // A minimize the window system did on its own leaves the mode alone,
        // and so does its restore.
        Fixture f;
        // The move is not saved, so if the machine wrongly treated the restore as its own, the
        // window would jump back to 200,100.
        f.window.userMoves(QRect(10, 10, 500, 600));
        f.window.setWindowStateMinimized();
        f.window.platformRestores();
        QCOMPARE(f.machine.shellMode(), ShellMode::Normal);
        QCOMPARE(f.window.bounds, QRect(10, 10, 500, 600));
    }

    // A row has to end in Normal and may use move only while in Normal. In "max hide trayclick
    // toggle" the click shows the window still maximized, so the toggle leads to Normal. A move
    // followed by min and then a restore would not fit here, since minimizing does not save the
    // moved bounds.
    void restoreGivesBackTheAgentsBounds_data()
    {
        // Steps: max, hide, min, restore (tray menu), traymax, toggle (caption
        // button or title-bar double click), trayclick, attention, taskbar
        // (the window system's restore), move (the agent moves the window).
        QTest::addColumn<QString>("steps");
        for (const char *steps : {
                 "max hide restore",
                 "max hide trayclick toggle",
                 "max hide attention toggle",
                 "max attention toggle",
                 "max min taskbar",
                 "max min trayclick",
                 "max min restore",
                 "max min attention toggle",
                 "max hide traymax restore",
                 "max min traymax toggle",
                 "max traymax toggle",
                 "max hide min taskbar",
                 "max hide hide trayclick toggle",
                 "move max hide trayclick attention toggle",
                 "max attention hide attention min taskbar max toggle",
                 "hide attention max hide restore",
                 "move min attention max restore",
                 "max restore move max hide restore",
                 "max hide trayclick hide attention min attention traymax hide restore",
             })
            QTest::newRow(steps) << QString(steps);
    }

    void restoreGivesBackTheAgentsBounds()
    {
        QFETCH(QString, steps);
        Fixture f;
        // Follows the bounds the agent last chose; the move step updates it together with the
        // window.
        QRect own = f.window.bounds;
        // If the two were equal, a restored window could not be told from a maximized one.
        QVERIFY(own != f.window.workArea);
        // Checks the bounds after a step in Normal and Maximized only; while hidden or minimized
        // they are left open. A failing QVERIFY2 leaves just this lambda, so the loop asks
        // currentTestFailed afterwards.
        const auto check = [&](const QString &after) {
            const QByteArray where = after.toUtf8();
            if (f.machine.shellMode() == ShellMode::Normal) {
                QVERIFY2(f.window.bounds == own, where);
                QVERIFY2(!f.machine.isSpreadOverWorkArea(), where);
            }
            if (f.machine.shellMode() == ShellMode::Maximized) {
                QVERIFY2(f.window.bounds == f.window.workArea, where);
                // Whatever came before, the agent's own bounds are kept.
                QVERIFY2(f.machine.normalBounds().toPixels() == own, where);
            }
        };
        for (const QString &step : steps.split(' ')) {
            if (step == "max")
                f.machine.MaximizeWindow();
            else if (step == "hide")
                f.machine.HideWindow();
            else if (step == "min")
                f.machine.MinimizeWindow();
            else if (step == "restore")
                f.machine.RestoreWindow();
            else if (step == "traymax")
                f.machine.MaximizeWindow();
            else if (step == "toggle")
                f.machine.toggleMaximized();
            else if (step == "trayclick")
                f.machine.trayActivated();
            else if (step == "attention")
                f.machine.raiseForAttention();
            else if (step == "taskbar")
                f.window.platformRestores();
            else if (step == "move") {
                // In another mode a move would not change the agent's own bounds, and the checks
                // on own would no longer hold.
                QCOMPARE(f.machine.shellMode(), ShellMode::Normal);
                // Moves by 37,23, widens by 40 and shortens by 30: 200,100 702x769 becomes 237,123
                // 742x739. Both position and size change, so a restore that loses either is
                // noticed.
                own = own.translated(37, 23).adjusted(0, 0, 40, -30);
                f.window.userMoves(own);
                continue;
            } else
                QFAIL(qPrintable("unknown step " + step));
            check(step);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(f.machine.shellMode(), ShellMode::Normal);
        QCOMPARE(f.window.bounds, own);
        QVERIFY(f.window.visible);
        QVERIFY(!f.window.minimized);
        QCOMPARE(f.window.trayMenu, menuOf(ShellMode::Normal));
        // The maximize button visibly toggles, both ways.
        f.machine.toggleMaximized();
        QCOMPARE(f.machine.shellMode(), ShellMode::Maximized);
        QCOMPARE(f.window.bounds, f.window.workArea);
        QCOMPARE(f.window.trayMenu, menuOf(ShellMode::Maximized));
        f.machine.toggleMaximized();
        QCOMPARE(f.window.bounds, own);
        QCOMPARE(f.window.trayMenu, menuOf(ShellMode::Normal));
    }

    void restoreFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("restored");
        QTest::newRow("title bar moved above the top")
            << QRect(300, -200, 702, 769) << QRect(0, 0, 1920, 1040) << QRect(300, 0, 702, 769);
        // Height 769 is cut to 576 and the top moves from 100 to 0. The width stays, as 100 plus
        // 702 ends inside 1024.
        QTest::newRow("screen became shorter")
            << QRect(100, 100, 702, 769) << QRect(0, 0, 1024, 576) << QRect(100, 0, 702, 576);
        // At 500 the screen is lower than the minimum height of 570, so the screen wins and the
        // window fills it.
        QTest::newRow("screen shorter than the limits")
            << QRect(100, 100, 702, 769) << QRect(0, 0, 640, 500) << QRect(0, 0, 640, 500);
    }

    void restoreFitsTheScreen()
    {
        QFETCH(QRect, saved);
        QFETCH(QRect, screen);
        QFETCH(QRect, restored);
        Fixture f;
        f.window.userMoves(saved);
        // Maximizing saves the bounds as they are, even off the screen. The screen changes only
        // afterwards, so the fitting has to happen at the restore.
        f.machine.MaximizeWindow();
        f.window.workArea = screen;
        f.window.screens = {screen};
        f.machine.MinimizeWindow();
        f.window.platformRestores();
        QCOMPARE(f.machine.shellMode(), ShellMode::Normal);
        QCOMPARE(f.window.bounds, restored);
        QVERIFY(f.window.maxResizeDepth < 4);
        // The agent's own bounds are kept for a larger screen.
        QCOMPARE(f.machine.normalBounds().toPixels(), saved);
    }

    void boundsOnOtherMonitorsSurvive_data()
    {
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("right of primary") << QRect(3000, 120, 702, 769);
        QTest::newRow("far right") << QRect(7000, 0, 702, 769);
        QTest::newRow("left of primary") << QRect(-2600, 40, 702, 769);
        // 2185 pixels are 32775 twips, just past the 16-bit limit of 32767; 2184 would give 32760
        // and still fit.
        QTest::newRow("at 16-bit edge") << QRect(2185, 0, 702, 769);
    }

    void boundsOnOtherMonitorsSurvive()
    {
        QFETCH(QRect, bounds);
        Fixture f;
        // Together these screens cover x from -3840 to 8319, and each row's window lies wholly on
        // one of them, so the restore has nothing to fit and must return the bounds unchanged.
        f.window.screens = {f.window.workArea, QRect(-3840, 0, 3840, 2160), QRect(1920, 0, 2560, 1440),
                            QRect(4480, 0, 3840, 2160)};
        f.window.userMoves(bounds);
        f.machine.HideWindow();
        QCOMPARE(f.machine.normalBounds().Left, bounds.x() * 15);
        f.machine.RestoreWindow();
        QCOMPARE(f.window.bounds, bounds);
    }

    // With no tray to click, HideWindow minimizes instead, yet the mode and menu are those of
    // Hidden. The machine has to take the taskbar restore of such a window as the way back to
    // Normal.
    void hideWithoutTrayKeepsAWayBack()
    {
        Fixture f;
        f.window.trayAvailable = false;
        f.window.userMoves(QRect(40, 50, 702, 769));
        f.machine.HideWindow();
        QCOMPARE(f.machine.shellMode(), ShellMode::Hidden);
        QVERIFY(f.machine.isHiddenToTaskbar());
        QVERIFY(f.window.minimized); // still on the taskbar
        QCOMPARE(f.window.trayMenu, menuOf(ShellMode::Hidden));

        // Changes the window after the hide, so the check below proves that the bounds saved by
        // HideWindow return, not the current ones.
        f.window.userMoves(QRect(0, 0, 500, 600));
        f.window.platformRestores();
        QCOMPARE(f.machine.shellMode(), ShellMode::Normal);
        QVERIFY(!f.machine.isHiddenToTaskbar());
        QCOMPARE(f.window.bounds, QRect(40, 50, 702, 769));

        // With a tray host the window really hides.
        f.window.trayAvailable = true;
        f.machine.HideWindow();
        QVERIFY(!f.window.visible);
        QVERIFY(!f.machine.isHiddenToTaskbar());
    }

    void attentionShowsWithoutTouchingTheMenu_data()
    {
        QTest::addColumn<ShellMode>("from");
        QTest::addColumn<ShellMode>("to");
        QTest::newRow("hidden") << ShellMode::Hidden << ShellMode::Normal;
        QTest::newRow("minimized") << ShellMode::Minimized << ShellMode::Normal;
        // Still covering the work area: the maximize button must restore it.
        QTest::newRow("maximized") << ShellMode::Maximized << ShellMode::Maximized;
    }

    void attentionShowsWithoutTouchingTheMenu()
    {
        QFETCH(ShellMode, from);
        QFETCH(ShellMode, to);
        Fixture f;
        f.enter(from);
        const QRect boundsBefore = f.window.bounds;
        // Taken after enter(), because reaching the mode may itself have reset the buttons or
        // updated the menu.
        const int resets = f.window.resets;
        const int updates = f.window.trayMenuUpdates;
        f.machine.raiseForAttention();
        QCOMPARE(f.machine.shellMode(), to);
        QVERIFY(f.window.visible);
        QVERIFY(!f.window.minimized);
        QCOMPARE(f.window.raised, 1);
        QVERIFY(f.window.resets > resets);
        QCOMPARE(f.window.trayMenuUpdates, updates);
        // The window comes back where it was, not at the saved bounds.
        QCOMPARE(f.window.bounds, boundsBefore);
    }

    void workAreaInTwips_data()
    {
        QTest::addColumn<QRect>("px");
        QTest::addColumn<WorkArea>("twips");
        // One pixel is 15 twips: 1920 x 15 = 28800 and 1040 x 15 = 15600. The rows below do the
        // same with an offset, 24 x 15 = 360 and 64 x 15 = 960.
        QTest::newRow("full hd, bottom panel") << QRect(0, 0, 1920, 1040) << WorkArea{0, 0, 28800, 15600};
        QTest::newRow("top panel") << QRect(0, 24, 1280, 1000) << WorkArea{0, 360, 19200, 15000};
        QTest::newRow("left dock") << QRect(64, 0, 1856, 1080) << WorkArea{960, 0, 27840, 16200};
    }

    void workAreaInTwips()
    {
        QFETCH(QRect, px);
        QFETCH(WorkArea, twips);
        QCOMPARE(GetWorkArea(px), twips);
        // Whole pixels are exact multiples of 15 twips, so the way back must lose nothing.
        QCOMPARE(twips.toPixels(), px);
    }
};

// FakeWindow stands in for the real window, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestShellMode)
#include "tst_shellmode.moc"
