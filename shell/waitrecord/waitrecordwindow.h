#pragma once

#include "shell/waitrecord/waitrow.h"

#include <QDate>
#include <QSqlQueryModel>
#include <QWidget>

class QDateEdit;
class QLabel;
class QTableView;
class WaitRecordStore;

// A day of the wait record, newest first, straight from the record's file.
class WaitRecordModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    enum Column { Room, Visitor, Created, FirstSeen, Ended, Length, Outcome, Presence, ColumnCount };
    static constexpr int UntakenRole = Qt::UserRole + 1;

    explicit WaitRecordModel(WaitRecordStore &store, QObject *parent = nullptr);

    void showDay(QDate day);
    QDate day() const { return m_day; }
    WaitRow wait(int row) const;
    static qint64 dayStartMs(QDate day);

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    WaitRecordStore &m_store;
    QDate m_day;
};

// "等待记录": the waits of one day with their totals, and their export as
// CSV. Shows today's when opened.
class WaitRecordWindow : public QWidget
{
    Q_OBJECT
public:
    WaitRecordWindow(WaitRecordStore &store, QWidget *parent);

    WaitRecordModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    void showDay(QDate day);
    // Reads the day again (new waits since the window opened).
    void reload();
    // Writes the day's waits to `path`; false with a message when it cannot.
    bool exportCsv(const QString &path);
    QString totalsText() const;

private:
    void chooseExportFile();

    WaitRecordStore &m_store;
    WaitRecordModel *m_model;
    QDateEdit *m_date;
    QTableView *m_table;
    QLabel *m_totals;
    QLabel *m_status;
};

// "12 分 05 秒" and the like.
QString waitLengthText(qint64 ms);
