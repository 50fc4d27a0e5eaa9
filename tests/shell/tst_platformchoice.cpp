/*
 * Checks how the client picks its Qt platform from the environment. choosePlatform decides from
 * four values handed to it and answers xcb or, to leave the choice to Qt or the user, an empty
 * string. applyPlatformChoice puts the answer into QT_QPA_PLATFORM and forgetPlatformChoice takes
 * it out again, so the two are tested as a pair on the real environment of the process.
 */
#include "shell/platformchoice.h"

#include <QTest>

class PlatformChoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("GNOME/KDE on Wayland with XWayland") << QByteArray() << QByteArray("wayland")
                                                            << QByteArray("wayland-0") << QByteArray(":0")
                                                            << QByteArray("xcb");
        // Either sign of Wayland is enough: here the display without a session type, in the next
        // row the session type without a display.
        QTest::newRow("Wayland display alone names the session")
            << QByteArray() << QByteArray() << QByteArray("wayland-1") << QByteArray(":1") << QByteArray("xcb");
        QTest::newRow("session type in capitals") << QByteArray() << QByteArray("Wayland") << QByteArray()
                                                  << QByteArray(":0") << QByteArray("xcb");
        // xcb needs an X display to connect to, so without one nothing is forced.
        QTest::newRow("Wayland without XWayland: Qt's own choice")
            << QByteArray() << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray()
            << QByteArray();
        QTest::newRow("user asked for wayland") << QByteArray("wayland") << QByteArray("wayland")
                                                << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
        // Any value already set is respected, even a list that names xcb itself.
        QTest::newRow("packager's fallback list") << QByteArray("wayland;xcb") << QByteArray("wayland")
                                                  << QByteArray("wayland-0") << QByteArray(":0")
                                                  << QByteArray();
        QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << QByteArray() << QByteArray(":0")
                                     << QByteArray();
        QTest::newRow("tty or unknown") << QByteArray() << QByteArray("tty") << QByteArray() << QByteArray()
                                        << QByteArray();
    }
    void choice()
    {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, expected);
        QCOMPARE(choosePlatform({qpa, session, wayland, display}), expected);
    }

    // The programs the client starts later (the agent's browser from a link)
    // see the environment as the client found it.
    void choiceIsForgottenForChildren()
    {
        // A value inherited from the shell would count as the user's own and keep xcb from being
        // chosen.
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("DISPLAY", ":0");
        applyPlatformChoice();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        forgetPlatformChoice();
        QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));

        // A value that was there before is not the client's to remove: apply leaves it alone, and
        // forget must do so too.
        qputenv("QT_QPA_PLATFORM", "wayland");
        applyPlatformChoice();
        forgetPlatformChoice();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
    }
};

QTEST_GUILESS_MAIN(PlatformChoiceTest)
#include "tst_platformchoice.moc"
