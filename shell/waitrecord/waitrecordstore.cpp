/*
 * Keeps waits as rows of a SQLite table, through a Qt SQL connection named per store. open() makes
 * or opens the file, checks it and its schema, replaces it when damaged, then prunes old rows;
 * only after that do write() and waitsBetween() touch the database. Failures are left in m_problem
 * and m_error, while m_lastNativeError carries the SQLite code that decides between giving up and
 * starting afresh. Qt ties a connection to the thread that made it, so use a store from the thread
 * that called open().
 */
#include "shell/waitrecord/waitrecordstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QVariant>

namespace {

// SQLite's own codes: the file is damaged, or no database at all.
constexpr int SqliteCorrupt = 11;
constexpr int SqliteNotADatabase = 26;

// Stored in the file's user_version, which SQLite reports as 0 for a fresh file.
constexpr int SchemaVersion = 1;

// The order is a contract: rowFrom() reads by position and write() binds its nine values in the
// same sequence.
const char *const Columns =
    "room_id, visitor_address, created, first_seen, ended, outcome, agent_away, screen_locked, client_hidden";

int nativeCode(const QSqlError &error)
{
    bool ok = false;
    // An extended code such as 267 is 256 + 11, so the mask yields 11. A code that is not a number
    // becomes 0, which isCorruptError() does not take for damage.
    const int code = error.nativeErrorCode().toInt(&ok);
    // The extended codes carry the primary one in their low byte.
    return ok ? (code & 0xff) : 0;
}

// A template because QSqlQuery and QSqlRecord share no base class but both offer value(int).
template <typename Source>
WaitRow rowFrom(const Source &q)
{
    WaitRow row;
    row.roomId = q.value(0).toString();
    row.visitorAddress = q.value(1).toString();
    row.created = q.value(2).toString();
    row.firstSeenMs = q.value(3).toLongLong();
    // NULL means no end is recorded and reads as 0; write() turns 0 back into NULL.
    row.endedMs = q.value(4).isNull() ? 0 : q.value(4).toLongLong();
    row.outcome = outcomeFromName(q.value(5).toString());
    row.agentAway = q.value(6).toBool();
    row.screenLocked = q.value(7).toBool();
    row.clientHidden = q.value(8).toBool();
    return row;
}

} // namespace

// The object's address goes into the connection name, so two stores alive at once do not share or
// replace each other's connection.
WaitRecordStore::WaitRecordStore(const QString &path)
    : m_path(path),
      m_connection(QStringLiteral("quva-waits-%1").arg(quintptr(this), 0, 16))
{
}

WaitRecordStore::~WaitRecordStore()
{
    closeConnection();
}

QString WaitRecordStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/waits.sqlite");
}

// The record must come from waitsBetweenQuery() or another SELECT with its columns in the same
// order.
WaitRow WaitRecordStore::rowFromRecord(const QSqlRecord &record)
{
    return rowFrom(record);
}

// The range is half open: from 1000 to 2000 takes a wait first seen at 1000 and leaves one at 2000
// to the next range. Equal times are ordered by id, newest first, so the order is stable.
QString WaitRecordStore::waitsBetweenQuery()
{
    return QStringLiteral("SELECT %1 FROM waits WHERE first_seen >= ? AND first_seen < ? ORDER BY first_seen DESC, id DESC")
        .arg(QLatin1String(Columns));
}

bool WaitRecordStore::fail(Problem problem, const QString &error)
{
    m_problem = problem;
    m_error = error;
    return false;
}

void WaitRecordStore::closeConnection()
{
    m_open = false;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in its own block because removeDatabase() needs it gone; otherwise Qt
        // warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool WaitRecordStore::openFile()
{
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath()))
        return fail(Problem::CannotOpen, QStringLiteral("cannot make the folder ") + file.absolutePath());
    // The record names customers' addresses: the agent's own, from its first byte.
    if (!file.exists()) {
        QFile make(m_path);
        // NewOnly fails if the file has appeared since the check. The empty file is enough, as
        // SQLite treats zero bytes as a new database.
        if (!make.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return fail(Problem::CannotOpen, make.errorString());
    } else {
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // A locked file (another process writing) is waited for briefly, never long.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open())
        return fail(Problem::CannotOpen, db.lastError().text());
    return true;
}

bool WaitRecordStore::prepareSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        m_lastNativeError = nativeCode(q.lastError());
        m_error = q.lastError().text();
        return false;
    };
    // A damaged file often opens and fails only when read: read it whole once.
    if (!run(QStringLiteral("PRAGMA quick_check")))
        return false;
    if (!q.next() || q.value(0).toString() != QLatin1String("ok")) {
        // The check itself ran without an SQL error, so the damage code is set by hand for
        // isCorruptError() to see.
        m_lastNativeError = SqliteCorrupt;
        m_error = q.value(0).toString();
        return false;
    }
    // Committed cycles survive the client being killed; only the machine's
    // own crash can lose the last of them.
    if (!run(QStringLiteral("PRAGMA journal_mode=WAL")) || !run(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return false;
    if (!run(QStringLiteral("PRAGMA user_version")) || !q.next())
        return false;
    const int version = q.value(0).toInt();
    // A newer schema is given a damage code too, so open() moves that file aside and starts an
    // empty one rather than writing to it.
    if (version > SchemaVersion) {
        m_lastNativeError = SqliteNotADatabase;
        m_error = QStringLiteral("made by a newer client (version %1)").arg(version);
        return false;
    }
    // Each statement can be repeated, and the version is stamped last: a run cut short leaves the
    // old number, and the next open completes the schema.
    return run(QStringLiteral("CREATE TABLE IF NOT EXISTS waits ("
                              " id INTEGER PRIMARY KEY,"
                              " room_id TEXT NOT NULL,"
                              " visitor_address TEXT NOT NULL,"
                              " created TEXT NOT NULL,"
                              " first_seen INTEGER NOT NULL,"
                              " ended INTEGER,"
                              " outcome TEXT NOT NULL,"
                              " agent_away INTEGER NOT NULL,"
                              " screen_locked INTEGER NOT NULL,"
                              " client_hidden INTEGER NOT NULL,"
                              " UNIQUE (room_id, first_seen))"))
        && run(QStringLiteral("CREATE INDEX IF NOT EXISTS waits_by_start ON waits (first_seen)"))
        && run(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

bool WaitRecordStore::isCorruptError() const
{
    return m_lastNativeError == SqliteCorrupt || m_lastNativeError == SqliteNotADatabase;
}

// The database is renamed first; if that fails nothing has moved, and open() reports CorruptKept.
// The side files get the same new stem, so they still match the renamed database.
bool WaitRecordStore::moveAside()
{
    const QString aside = m_path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(m_path, aside))
        return false;
    // What SQLite kept beside it belongs to the damaged file.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = m_path + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::rename(side, aside + QLatin1String(suffix));
    }
    m_movedAside = aside;
    return true;
}

bool WaitRecordStore::open(qint64 nowMs)
{
    closeConnection();
    m_problem = Problem::None;
    m_error.clear();
    m_movedAside.clear();
    if (!openFile()) {
        closeConnection();
        return false;
    }
    if (!prepareSchema()) {
        closeConnection();
        // Any other code, such as 5 for a locked file, says nothing about damage, so the file
        // stays where it is.
        if (!isCorruptError())
            return fail(Problem::CannotOpen, m_error);
        const QString damage = m_error;
        if (!moveAside())
            return fail(Problem::CorruptKept, damage);
        if (!openFile() || !prepareSchema()) {
            closeConnection();
            return fail(Problem::CannotOpen, m_error);
        }
        // open() goes on to return true here, so a caller learns of the replaced file from the
        // problem, not from the result.
        m_problem = Problem::Corrupt;
        m_error = damage;
    }

    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Pruning and closing old waits share one transaction, so both take effect or neither does.
    bool tidy = db.transaction();
    q.prepare(QStringLiteral("DELETE FROM waits WHERE first_seen < ?"));
    // With nowMs 1000 and KeptMs 300 the limit is 700: a wait first seen at 699 goes, one at 700
    // stays.
    q.addBindValue(nowMs - KeptMs);
    tidy = tidy && q.exec();
    // Waits an earlier run left open ended with it; when is not known.
    q.prepare(QStringLiteral("UPDATE waits SET outcome = ? WHERE outcome = ?"));
    // Only the outcome changes; the ended column is left as it was.
    q.addBindValue(outcomeName(WaitOutcome::ClientEnded));
    q.addBindValue(outcomeName(WaitOutcome::Waiting));
    tidy = tidy && q.exec();
    if (!tidy || !db.commit()) {
        const QString error = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
        db.rollback();
        closeConnection();
        return fail(Problem::CannotWrite, error);
    }
    m_open = true;
    return true;
}

// Saves the batch whole or not at all. An empty batch succeeds even on a closed store and leaves
// the problem as it was.
bool WaitRecordStore::write(const QList<WaitRow> &rows)
{
    if (rows.isEmpty())
        return true;
    if (!m_open)
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        return fail(Problem::CannotWrite, db.lastError().text());
    QSqlQuery q(db);
    // A wait is known by room and first_seen, so writing it again updates its row: first with no
    // end, later with ended 4000, gives one row ending at 4000. The address and created keep their
    // first values.
    q.prepare(QStringLiteral("INSERT INTO waits (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                             " ON CONFLICT (room_id, first_seen) DO UPDATE SET"
                             " ended = excluded.ended, outcome = excluded.outcome,"
                             " agent_away = excluded.agent_away, screen_locked = excluded.screen_locked,"
                             " client_hidden = excluded.client_hidden")
                  .arg(QLatin1String(Columns)));
    for (const WaitRow &row : rows) {
        q.addBindValue(row.roomId);
        q.addBindValue(row.visitorAddress);
        q.addBindValue(row.created);
        q.addBindValue(row.firstSeenMs);
        // A typed QVariant without a value is bound as SQL NULL.
        q.addBindValue(row.endedMs > 0 ? QVariant(row.endedMs) : QVariant(QMetaType::fromType<qlonglong>()));
        q.addBindValue(outcomeName(row.outcome));
        q.addBindValue(int(row.agentAway));
        q.addBindValue(int(row.screenLocked));
        q.addBindValue(int(row.clientHidden));
        if (!q.exec()) {
            const QString error = q.lastError().text();
            db.rollback();
            return fail(Problem::CannotWrite, error);
        }
    }
    if (!db.commit()) {
        // The text is copied before the rollback, which can replace the connection's last error.
        const QString error = db.lastError().text();
        db.rollback();
        return fail(Problem::CannotWrite, error);
    }
    // A saved batch clears an earlier problem, including the Corrupt that open() may have set.
    m_problem = Problem::None;
    return true;
}

// An empty list can mean no waits, a closed store or a failed query; the problem is not updated
// here.
QList<WaitRow> WaitRecordStore::waitsBetween(qint64 fromMs, qint64 toMs) const
{
    QList<WaitRow> rows;
    if (!m_open)
        return rows;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(waitsBetweenQuery());
    q.addBindValue(fromMs);
    q.addBindValue(toMs);
    if (!q.exec())
        return rows;
    while (q.next())
        rows.append(rowFrom(q));
    return rows;
}
