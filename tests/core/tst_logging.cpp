// What each subsystem's log category lets through when no rule says
// otherwise: warnings ("cannot write settings", a renderer that ended) reach
// the terminal or the journal of a user's bug report; debug and info stay off.

#include <QLoggingCategory>
#include <QtTest>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcAlerts)
Q_DECLARE_LOGGING_CATEGORY(lcWake)
Q_DECLARE_LOGGING_CATEGORY(lcAway)
Q_DECLARE_LOGGING_CATEGORY(lcWaits)

using CategoryFunction = const QLoggingCategory &(*)();
Q_DECLARE_METATYPE(CategoryFunction)

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void warningsByDefault_data()
    {
        QTest::addColumn<CategoryFunction>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("app") << CategoryFunction(&lcApp) << "quva.app";
        QTest::newRow("session") << CategoryFunction(&lcSession) << "quva.session";
        QTest::newRow("browser") << CategoryFunction(&lcBrowser) << "quva.browser";
        QTest::newRow("settings") << CategoryFunction(&lcSettings) << "quva.settings";
        QTest::newRow("shell") << CategoryFunction(&lcShell) << "quva.shell";
        QTest::newRow("alerts") << CategoryFunction(&lcAlerts) << "quva.alerts";
        QTest::newRow("wake") << CategoryFunction(&lcWake) << "quva.wake";
        QTest::newRow("away") << CategoryFunction(&lcAway) << "quva.away";
        QTest::newRow("waits") << CategoryFunction(&lcWaits) << "quva.waits";
    }
    void warningsByDefault()
    {
        QFETCH(CategoryFunction, category);
        QFETCH(QString, name);
        const QLoggingCategory &c = category();
        QCOMPARE(QString::fromLatin1(c.categoryName()), name);
        QVERIFY(c.isCriticalEnabled());
        QVERIFY(c.isWarningEnabled());
        QVERIFY(!c.isInfoEnabled());
        QVERIFY(!c.isDebugEnabled());
    }
};

int main(int argc, char *argv[])
{
    // The defaults themselves, whatever the environment running the tests says.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    QCoreApplication app(argc, argv);
    TestLogging test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_logging.moc"
