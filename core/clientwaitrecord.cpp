/*
 * Keeps the record of customers' waits: the recorder turns snapshots, presence changes and the
 * client's end into changed rows, and write() puts them into the store. start() opens the store
 * and has to come first, as rows that arrive while it is not open are dropped. A failure never
 * stops the client; it is logged, and the agent is told at most once in a run.
 */
#include "core/clientwaitrecord.h"

#include <QDateTime>

#include <algorithm>
#include <QDir>
#include <QLoggingCategory>

// Warnings and above by default, so the debug line in start() appears only when the category is
// switched on.
Q_LOGGING_CATEGORY(lcWaits, "quva.waits", QtWarningMsg)

ClientWaitRecord::ClientWaitRecord(std::function<void(const QString &)> tell, const QString &path, QObject *parent)
    : QObject(parent),
      m_tell(std::move(tell)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_store(path)
{
}

void ClientWaitRecord::start()
{
    const bool opened = m_store.open(m_clock());
    const QString where = QDir::toNativeSeparators(m_store.path());
    // problem() is used and not the result of open(), because it tells a damaged file that was
    // moved aside, where recording goes on, from one that cannot be kept.
    switch (m_store.problem()) {
    case WaitRecordStore::Problem::None:
        qCDebug(lcWaits) << "record at" << where;
        break;
    case WaitRecordStore::Problem::Corrupt:
        qCWarning(lcWaits) << "damaged record moved aside:" << m_store.errorText();
        tellOnce(QStringLiteral("等待记录文件已损坏,已移到 %1 ,从现在起重新记录。")
                     .arg(QDir::toNativeSeparators(m_store.movedAsidePath())));
        break;
    case WaitRecordStore::Problem::CannotOpen:
    case WaitRecordStore::Problem::CorruptKept:
    case WaitRecordStore::Problem::CannotWrite:
        qCWarning(lcWaits) << "record cannot be kept at" << where << ":" << m_store.errorText();
        tellOnce(QStringLiteral("等待记录无法打开(%1),客户端照常工作,本次运行不记录客户等待。").arg(where));
        break;
    }
    Q_UNUSED(opened);
}

void ClientWaitRecord::snapshot(const ConsoleSnapshot &snapshot)
{
    if (!m_ended)
        write(m_recorder.cycle(snapshot, m_presence, m_clock()));
}

void ClientWaitRecord::setPresence(const ClientPresence &presence)
{
    if (presence == m_presence)
        return;
    // Kept even after the end, and needed by snapshot(), which passes it on with each cycle.
    m_presence = presence;
    if (!m_ended)
        write(m_recorder.presenceChanged(presence));
}

void ClientWaitRecord::clientEnded()
{
    // The flag is set before the last write, so a second call does nothing and later snapshots add
    // no rows.
    if (std::exchange(m_ended, true))
        return;
    write(m_recorder.clientEnded(m_clock()));
}

void ClientWaitRecord::write(const QList<WaitRow> &changed)
{
    // A quiet cycle costs nothing.
    if (changed.isEmpty() || !m_store.isOpen())
        return;
    // What a failed write left goes first; a row changed since is written as it is now.
    QList<WaitRow> rows = std::exchange(m_unwritten, {});
    // A row is known by its room and the time it was first seen, so a room that waits again later
    // gets its own row. With A and B left over and a changed B and C coming in, the store gets A,
    // the new B and C.
    for (const WaitRow &row : changed) {
        const auto same = std::find_if(rows.begin(), rows.end(), [&row](const WaitRow &r) {
            return r.roomId == row.roomId && r.firstSeenMs == row.firstSeenMs;
        });
        if (same != rows.end())
            *same = row;
        else
            rows.append(row);
    }
    ++m_writes;
    if (m_store.write(rows)) {
        emit written();
        return;
    }
    // The merged list is kept whole and tried again at the next change; no timer retries it.
    m_unwritten = rows;
    // A full disk may have room again at the next change: the record keeps
    // trying, the agent hears of it once.
    qCWarning(lcWaits) << "record not written:" << m_store.errorText();
    tellOnce(QStringLiteral("等待记录无法写入(%1),客户端照常工作。").arg(m_store.errorText()));
}

void ClientWaitRecord::tellOnce(const QString &text)
{
    // start() and write() share this flag, so a problem told at the start silences a later one,
    // which then shows only in the log.
    if (std::exchange(m_told, true))
        return;
    m_tell(text);
}
