// The X server's own idle time (MIT-SCREEN-SAVER) on a private X server:
// it grows while nobody touches the desktop, a synthetic input resets it,
// and the watch tells idle and back from it. No desktop service answers here
// (no Mutter, no screen saver), so the X server's count is the one used.

#include "shell/away/idlewatch.h"

#include "waituntil.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

std::optional<qint64> idleNow(IdleTimeSource &source)
{
    std::optional<std::optional<qint64>> answer;
    source.query([&answer](std::optional<qint64> ms) { answer = ms; });
    if (!waitUntil([&answer] { return answer.has_value(); }, 5000))
        return std::nullopt;
    return answer.value_or(std::nullopt);
}

bool moveThePointer()
{
    // Through the XTEST extension, as a real device's input would arrive.
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                                        QStringLiteral("5"), QStringLiteral("5")}) == 0;
}

} // namespace

class TestIdleWatchX11 : public QObject
{
    Q_OBJECT
private slots:
    void theServersIdleTime();
    void idleAndBack();
};

void TestIdleWatchX11::theServersIdleTime()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    std::vector<std::unique_ptr<IdleTimeSource>> sources = IdleTimeSource::forThisDesktop();
    IdleTimeSource *x11 = nullptr;
    for (const auto &source : sources) {
        if (source->name() == QLatin1String("MIT-SCREEN-SAVER"))
            x11 = source.get();
    }
    QVERIFY(x11);
    QVERIFY(moveThePointer());
    QVERIFY(waitUntil([&] { return idleNow(*x11).value_or(0) >= 1500; }, 10000));
    QVERIFY(moveThePointer());
    const std::optional<qint64> after = idleNow(*x11);
    QVERIFY(after.has_value());
    QVERIFY2(*after < 1500, qPrintable(QString::number(*after)));
}

void TestIdleWatchX11::idleAndBack()
{
    IdleWatch watch(IdleTimeSource::forThisDesktop());
    QSignalSpy changes(&watch, &IdleWatch::idleChanged);
    // Well above the 5 s between polls, so that the poll after an input
    // comes before the desktop could be idle again.
    watch.setThresholdMs(2 * IdleWatch::PollMs);
    QVERIFY(moveThePointer());
    watch.setEnabled(true);
    // The watch polls on its own, no faster than every 5 s.
    QVERIFY(waitUntil([&] { return watch.isIdle(); }, 30000));
    QCOMPARE(watch.source(), QStringLiteral("MIT-SCREEN-SAVER"));
    QCOMPARE(changes.size(), 1);
    QVERIFY(moveThePointer());
    QVERIFY(waitUntil([&] { return !watch.isIdle(); }, 15000));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    TestIdleWatchX11 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_idlewatch_x11.moc"
