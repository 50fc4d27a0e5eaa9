#pragma once

#include "core/waitrecorder.h"
#include "shell/waitrecord/waitrecordstore.h"

#include <QObject>

#include <functional>
#include <memory>

// The record of customers' waits as the client keeps it: each end-of-cycle
// snapshot goes through the recorder, and what changed is written in one
// transaction. A record that cannot be kept leaves the client as it is;
// the agent is told once.
class ClientWaitRecord : public QObject
{
    Q_OBJECT
public:
    // `tell` shows the agent a message (from the event loop); `path` is the
    // record's file.
    ClientWaitRecord(std::function<void(const QString &)> tell, const QString &path = WaitRecordStore::defaultPath(),
                     QObject *parent = nullptr);

    // Opens the record; a problem is told once.
    void start();
    // Milliseconds since the epoch; the system clock unless a test sets one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    void snapshot(const ConsoleSnapshot &snapshot);
    void setPresence(const ClientPresence &presence);
    const ClientPresence &presence() const { return m_presence; }
    // The client ends: the waits still open end with it.
    void clientEnded();

    // The store, open or not, for the record window.
    WaitRecordStore &store() { return m_store; }
    // How many transactions were tried (for the tests and benchmarks).
    int writes() const { return m_writes; }
    // Rows still to be written after a failed write.
    qsizetype unwritten() const { return m_unwritten.size(); }

signals:
    // Rows were written: what the record shows has changed.
    void written();

private:
    void write(const QList<WaitRow> &rows);
    void tellOnce(const QString &text);

    std::function<void(const QString &)> m_tell;
    std::function<qint64()> m_clock;
    WaitRecordStore m_store;
    WaitRecorder m_recorder;
    ClientPresence m_presence;
    // Rows a failed write could not keep: written with the next ones.
    QList<WaitRow> m_unwritten;
    bool m_told = false;
    bool m_ended = false;
    int m_writes = 0;
};
