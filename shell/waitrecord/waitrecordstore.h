#pragma once

#include "shell/waitrecord/waitrow.h"

#include <QList>
#include <QString>

class QSqlRecord;

// The record of customers' waits in an SQLite file of the agent's own
// (0600). Each write is one transaction; a row is known by its room and
// the moment its wait began, so writing a row again updates it.
class WaitRecordStore
{
public:
    static constexpr qint64 KeptMs = 90LL * 24 * 3600 * 1000;

    enum class Problem {
        None,
        CannotOpen,    // the folder or the file cannot be opened or created
        Corrupt,       // the file is no database of ours: moved aside, a new one started
        CorruptKept,   // the same, but it could not be moved aside: nothing is recorded
        CannotWrite,   // a write failed (full disk, the file made read-only)
    };

    // `path` is the file; the folder is made when it is missing.
    explicit WaitRecordStore(const QString &path);
    ~WaitRecordStore();
    WaitRecordStore(const WaitRecordStore &) = delete;
    WaitRecordStore &operator=(const WaitRecordStore &) = delete;

    // waits.sqlite in the user's data folder (XDG_DATA_HOME on Linux).
    static QString defaultPath();

    // Opens the file, making it when missing; drops waits that began more
    // than 90 days before `nowMs`, and ends as "client ended" the waits an
    // earlier run left open (it was killed). True when the record works;
    // a corrupt file moved aside still gives a working record.
    bool open(qint64 nowMs);
    bool isOpen() const { return m_open; }
    const QString &path() const { return m_path; }
    // What went wrong at the last open or write.
    Problem problem() const { return m_problem; }
    QString errorText() const { return m_error; }
    // Where a corrupt file was moved to.
    QString movedAsidePath() const { return m_movedAside; }
    // The Qt SQL connection, for a model of the record.
    QString connectionName() const { return m_connection; }

    // Writes the rows in one transaction; nothing to write, nothing done.
    bool write(const QList<WaitRow> &rows);

    // The waits that began in [fromMs, toMs), newest first.
    QList<WaitRow> waitsBetween(qint64 fromMs, qint64 toMs) const;
    // The same as an SQL query with its two bound values, for a model, and
    // the row of one of its records.
    static QString waitsBetweenQuery();
    static WaitRow rowFromRecord(const QSqlRecord &record);

private:
    bool openFile();
    bool prepareSchema();
    bool isCorruptError() const;
    bool moveAside();
    void closeConnection();
    bool fail(Problem problem, const QString &error);

    QString m_path;
    QString m_connection;
    QString m_movedAside;
    QString m_error;
    Problem m_problem = Problem::None;
    int m_lastNativeError = 0;
    bool m_open = false;
};
