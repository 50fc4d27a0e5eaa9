// Writes waits into a record, one transaction each, as fast as it can, and
// prints the number of each committed one: the test kills it with SIGKILL
// and counts what the file kept.
//   wait_record_writer_child PATH

#include "shell/waitrecord/waitrecordstore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    WaitRecordStore store(QString::fromLocal8Bit(argv[1]));
    const qint64 start = 1'797'800'000'000LL;
    if (!store.open(start))
        return 1;
    for (int n = 1;; ++n) {
        WaitRow row;
        row.roomId = QString::number(n);
        row.visitorAddress = QStringLiteral("192.0.2.1");
        row.created = QStringLiteral("2026-12-21 09:00:00");
        row.firstSeenMs = start + n;
        if (!store.write({row}))
            return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
