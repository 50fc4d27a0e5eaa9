/*
 * Shows the waits of one local day in a table, with totals below it and a CSV export. A new date
 * runs through the window's showDay to the model, which runs the store's bound query on the
 * store's own connection; data() then formats each cell from a whole WaitRow, not from a raw
 * column. The totals and the CSV take only the day from the model and read the rows from the store
 * again, so they can hold waits written after the table was filled. Window and model keep a
 * reference to the store, which has to outlive both.
 */
#include "shell/waitrecord/waitrecordwindow.h"

#include "shell/waitrecord/waitrecordstore.h"

#include <QBrush>
#include <QColor>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// 0 stands for a moment that is not known, such as the end of a wait still going on, so it gives
// an empty cell and not the clock time of the epoch.
QString clockText(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")) : QString();
}

// The flags are independent, so several can show at once: away and locked gives "离开 锁屏", none
// gives an empty text.
QString presenceText(const WaitRow &row)
{
    QStringList parts;
    if (row.agentAway)
        parts << QStringLiteral("离开");
    if (row.screenLocked)
        parts << QStringLiteral("锁屏");
    if (row.clientHidden)
        parts << QStringLiteral("窗口隐藏");
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Seconds are cut, not rounded: 59,999 ms gives "59 秒". From one hour on the seconds are dropped.
// A negative length, which is how lengthMs() marks a wait without an end, gives an empty text.
QString waitLengthText(qint64 ms)
{
    if (ms < 0)
        return QString();
    const qint64 seconds = ms / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // % and / are worked from left to right: for 3725 seconds, 3725 % 3600 is 125 and 125 / 60 is
    // 2, so the text is "1 时 02 分".
    return QStringLiteral("%1 时 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
}

WaitRecordModel::WaitRecordModel(WaitRecordStore &store, QObject *parent)
    : QSqlQueryModel(parent),
      m_store(store)
{
}

// The first moment of the day in local time, which is not 00:00 where the clocks go forward at
// midnight. Callers take the next day's start as the end, so days of 23 or 25 hours are covered
// whole.
qint64 WaitRecordModel::dayStartMs(QDate day)
{
    return day.startOfDay().toMSecsSinceEpoch();
}

void WaitRecordModel::showDay(QDate day)
{
    m_day = day;
    // The day is already kept at this point, so day() follows the date field even without a
    // record; clear() drops the rows of a day shown before.
    if (!m_store.isOpen()) {
        clear();
        return;
    }
    // The false stops database() from opening the connection itself; opening belongs to the store.
    QSqlQuery query(QSqlDatabase::database(m_store.connectionName(), false));
    query.prepare(WaitRecordStore::waitsBetweenQuery());
    // The values are bound by position, start before end. The end is exclusive, so a wait that
    // began exactly at midnight belongs to the new day alone.
    query.addBindValue(dayStartMs(day));
    query.addBindValue(dayStartMs(day.addDays(1)));
    query.exec();
    setQuery(std::move(query));
}

WaitRow WaitRecordModel::wait(int row) const
{
    // The query's own values: record(row) would come back through data().
    QSqlRecord values = record();
    // record() without a row gives the query's fields without values, which are filled in here one
    // by one. createIndex() is used because index() checks the column against columnCount(), and
    // that counts the shown columns, not those of the query.
    for (int column = 0; column < values.count(); ++column)
        values.setValue(column, QSqlQueryModel::data(createIndex(row, column), Qt::EditRole));
    return WaitRecordStore::rowFromRecord(values);
}

// The number of columns shown, which is independent of the number the query returns. A valid
// parent is a cell, and cells of a table have no children.
int WaitRecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WaitRecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const WaitRow w = wait(index.row());
    if (role == UntakenRole)
        return w.untaken();
    // The colour roles are answered before the column is looked at, so an untaken wait is tinted
    // across its whole row. A wait still going on is not untaken and keeps the normal colours.
    if (role == Qt::BackgroundRole)
        return w.untaken() ? QVariant(QBrush(QColor(255, 228, 225))) : QVariant();
    if (role == Qt::ForegroundRole)
        return w.untaken() ? QVariant(QBrush(QColor(160, 0, 0))) : QVariant();
    // The tooltip gets the same text as the cell, so a value cut off by a narrow column can still
    // be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Room: return w.roomId;
    case Visitor: return w.visitorAddress;
    case Created: return w.created;
    case FirstSeen: return clockText(w.firstSeenMs);
    case Ended: return clockText(w.endedMs);
    case Length: return waitLengthText(w.lengthMs());
    case Outcome: return outcomeText(w.outcome);
    case Presence: return presenceText(w);
    default: return {};
    }
}

QVariant WaitRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    // The order has to follow the Column enum, as the section number is the index into this array.
    static const char16_t *const names[] = {u"房间ID", u"客户IP", u"创建时间", u"开始等待", u"结束等待",
                                            u"等待时长", u"结果", u"等待时"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(names[section]) : QVariant();
}

WaitRecordWindow::WaitRecordWindow(WaitRecordStore &store, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_store(store),
      m_model(new WaitRecordModel(store, this))
{
    setObjectName(QStringLiteral("waitRecord"));
    setWindowTitle(QStringLiteral("等待记录"));
    resize(820, 480);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *dateLabel = new QLabel(QStringLiteral("日期(&D):"), this);
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // One day past today, worked out once: a window left open over midnight can still go to the
    // new day.
    m_date->setMaximumDate(QDate::currentDate().addDays(1));
    dateLabel->setBuddy(m_date);
    auto *exportButton = new QPushButton(QStringLiteral("导出 CSV"), this);
    exportButton->setObjectName(QStringLiteral("exportCsv"));
    top->addWidget(dateLabel);
    top->addWidget(m_date);
    top->addStretch();
    top->addWidget(exportButton);
    layout->addLayout(top);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("waits"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("totals"));
    layout->addWidget(m_totals);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    // The text below is set in either case; with an open store the label stays hidden until an
    // export gives it a message.
    m_status->setVisible(!store.isOpen());
    m_status->setText(QStringLiteral("等待记录不可用:%1").arg(store.errorText()));
    layout->addWidget(m_status);

    connect(m_date, &QDateEdit::dateChanged, this, &WaitRecordWindow::showDay);
    connect(exportButton, &QPushButton::clicked, this, &WaitRecordWindow::chooseExportFile);
    // The date field got its date before dateChanged was connected, so the first day has to be
    // loaded by hand. This comes last because showDay() uses the table and the totals label.
    showDay(m_date->date());
}

void WaitRecordWindow::showDay(QDate day)
{
    // setDate() emits dateChanged at once. The nested call finds the field already at its day and
    // skips this branch, so the recursion ends after one level.
    if (m_date->date() != day)
        m_date->setDate(day);   // comes back here through dateChanged
    m_model->showDay(day);
    m_table->resizeColumnsToContents();
    // Has to follow the model's showDay(), because totalsText() takes its day from the model.
    m_totals->setText(totalsText());
}

// The model holds the result of a query and does not notice later writes to the file, so the same
// day has to be queried again.
void WaitRecordWindow::reload()
{
    showDay(m_date->date());
}

QString WaitRecordWindow::totalsText() const
{
    const QDate day = m_model->day();
    const WaitTotals t = totalsOf(m_store.waitsBetween(WaitRecordModel::dayStartMs(day),
                                                       WaitRecordModel::dayStartMs(day.addDays(1))));
    const QString none = QStringLiteral("—");
    // A median or longest wait of -1 means that no wait has ended; it shows as a dash, where
    // waitLengthText() would leave a gap in the sentence.
    return QStringLiteral("等待 %1 次,已接待 %2 次,未接待 %3 次;等待时长中位数 %4,最长 %5")
        .arg(t.waits)
        .arg(t.taken)
        .arg(t.untaken)
        .arg(t.medianMs < 0 ? none : waitLengthText(t.medianMs), t.longestMs < 0 ? none : waitLengthText(t.longestMs));
}

bool WaitRecordWindow::exportCsv(const QString &path)
{
    const QDate day = m_model->day();
    const QByteArray csv = waitsCsv(m_store.waitsBetween(WaitRecordModel::dayStartMs(day),
                                                         WaitRecordModel::dayStartMs(day.addDays(1))));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failure leaves an
    // older export at that path as it was. The checks run in order: commit() is reached only when
    // every byte was accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        m_status->setText(QStringLiteral("无法导出到 %1:%2").arg(QDir::toNativeSeparators(path), file.errorString()));
        m_status->show();
        return false;
    }
    m_status->setText(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
    m_status->show();
    return true;
}

void WaitRecordWindow::chooseExportFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The name carries the model's day, the same one exportCsv() writes, for example
    // "等待记录-2024-05-01.csv".
    const QString suggested = folder + QStringLiteral("/等待记录-%1.csv").arg(m_model->day().toString(Qt::ISODate));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"), suggested,
                                                      QStringLiteral("CSV 文件 (*.csv)"));
    // A cancelled dialog gives an empty path: nothing is written and the status line stays as it
    // is.
    if (!path.isEmpty())
        exportCsv(path);
}
