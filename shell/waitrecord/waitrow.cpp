/*
 * Turns waits into the names the record stores, the texts the window shows, the totals and the
 * CSV. One table ties every outcome to its stored name and its shown text, and the three lookups
 * search it. The totals and the CSV are worked out from the given rows alone, and both take a
 * negative lengthMs() as a wait without a usable length.
 */
#include "shell/waitrecord/waitrow.h"

#include <QDateTime>

#include <algorithm>

namespace {

struct OutcomeNames
{
    WaitOutcome outcome;
    const char *name;
    const char16_t *text;
};

// A new outcome needs a line here: without one it would be stored as "waiting" and shown as an
// empty text. The names in the second column are what existing records hold, so renaming one makes
// its old rows read as waiting.
constexpr OutcomeNames Names[] = {
    {WaitOutcome::Waiting, "waiting", u"等待中"},
    {WaitOutcome::Taken, "taken", u"已接待"},
    {WaitOutcome::Gone, "gone", u"未接待,房间已关闭"},
    {WaitOutcome::ClientEnded, "client-ended", u"客户端已退出"},
    {WaitOutcome::SessionLost, "session-lost", u"登录已失效"},
};

QString localTime(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Every field quoted, quotes doubled. A field that a spreadsheet would take
// for a formula gets a leading apostrophe: room ids, addresses and times
// come from the server.
QByteArray csvField(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The apostrophe goes in before the quoting and so ends up inside the quotes: =1+1 becomes
    // "'=1+1".
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + text.toUtf8() + '"';
}

} // namespace

QString outcomeName(WaitOutcome outcome)
{
    for (const OutcomeNames &n : Names) {
        if (n.outcome == outcome)
            return QLatin1String(n.name);
    }
    return QStringLiteral("waiting");
}

WaitOutcome outcomeFromName(const QString &name)
{
    for (const OutcomeNames &n : Names) {
        if (name == QLatin1String(n.name))
            return n.outcome;
    }
    return WaitOutcome::Waiting;
}

QString outcomeText(WaitOutcome outcome)
{
    for (const OutcomeNames &n : Names) {
        if (n.outcome == outcome)
            return QString::fromUtf16(n.text);
    }
    return QString();
}

// A wait still going on counts in waits but neither as taken nor as untaken, so those two can add
// up to less than waits.
WaitTotals totalsOf(const QList<WaitRow> &rows)
{
    WaitTotals totals;
    QList<qint64> lengths;
    for (const WaitRow &row : rows) {
        ++totals.waits;
        if (row.outcome == WaitOutcome::Taken)
            ++totals.taken;
        else if (row.untaken())
            ++totals.untaken;
        // This leaves out waits without an end, and also any whose end lies before its start, as
        // after the clock was set back.
        if (row.lengthMs() >= 0)
            lengths.append(row.lengthMs());
    }
    if (!lengths.isEmpty()) {
        std::sort(lengths.begin(), lengths.end());
        const qsizetype middle = lengths.size() / 2;
        // With an even count the median is the mean of the middle two: 10, 20, 40, 60 has middle 2
        // and gives (20 + 40) / 2 = 30. With 10, 20, 40 it is the element at 1, which is 20.
        totals.medianMs = lengths.size() % 2 ? lengths.at(middle) : (lengths.at(middle - 1) + lengths.at(middle)) / 2;
        totals.longestMs = lengths.back();
    }
    return totals;
}

QByteArray waitsCsv(const QList<WaitRow> &rows)
{
    const auto yesNo = [](bool b) { return b ? QStringLiteral("是") : QStringLiteral("否"); };
    QByteArray csv("\xEF\xBB\xBF");
    const QStringList header{QStringLiteral("房间ID"), QStringLiteral("客户IP"), QStringLiteral("创建时间"),
                             QStringLiteral("开始等待"), QStringLiteral("结束等待"), QStringLiteral("结果"),
                             QStringLiteral("等待秒数"), QStringLiteral("离开"), QStringLiteral("锁屏"),
                             QStringLiteral("窗口隐藏")};
    const auto line = [&csv](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                csv += ',';
            csv += csvField(fields.at(i));
        }
        csv += "\r\n";
    };
    line(header);
    for (const WaitRow &row : rows) {
        // The fields have to stay in the order of the header above. The length is in whole
        // seconds, cut, and empty when the wait has no usable length.
        line({row.roomId, row.visitorAddress, row.created, localTime(row.firstSeenMs), localTime(row.endedMs),
              outcomeText(row.outcome), row.lengthMs() >= 0 ? QString::number(row.lengthMs() / 1000) : QString(),
              yesNo(row.agentAway), yesNo(row.screenLocked), yesNo(row.clientHidden)});
    }
    return csv;
}
