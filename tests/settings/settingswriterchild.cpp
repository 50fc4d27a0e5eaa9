// Child process for tst_settingsstore: rewrites the settings file as fast as
// it can until it is killed, so that the test can kill it mid-write.
//
// Every round n stores "Big" = "<n>:" + a long run of one character, then
// "Counter" = n, and prints n. It resumes from the stored counter, so across
// many kills the two values always satisfy Big's n - Counter in {0, 1}.

#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype length = 300000;

    qint64 n = APIREG::ReadSettingOrEmpty(APIREG::LoginKey, QStringLiteral("Counter")).toLongLong();
    QElapsedTimer lifetime;
    lifetime.start();
    // A cap, so that a child whose test died does not run forever.
    while (lifetime.elapsed() < 60000) {
        ++n;
        const QChar fill(char16_t(u'一' + n % 200));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("Big"),
                             QString::number(n) + QLatin1Char(':') + QString(length, fill));
        APIREG::WriteSetting(APIREG::LoginKey, QStringLiteral("Counter"), QString::number(n));
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
    return 0;
}
