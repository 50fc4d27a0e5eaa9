// Renders polling cycles of the agent console (1,000 visitors, 200 rooms) in
// the real engine and prints the time the console script takes for them,
// measured inside the page with performance.now() around the two rendering
// functions. The two answers of a cycle are handed over in tasks of their own,
// as they arrive from the server, and a list that the console builds over
// several tasks counts until it shows the whole answer. Long tasks are the
// engine's own count (PerformanceObserver "longtask"): script, style, layout
// and paint of one task or frame together. The layout still to do once both
// lists show their answer is forced and timed. Some rooms wait, so the rooms
// tab is in front as the agent sees it then and the visitors' list, hidden,
// costs no layout.
//
// Last, the console's message to the client at the end of a cycle: its time
// in the page (the text made and the event dispatched, the page observer's
// forwarding included), its trip until the session controller hands on the
// snapshot, and the client's reading of the text.
//
//   bench_console [runs] [--rooms | --visitors]   (QT_QPA_PLATFORM=offscreen for a headless run)
//
// It runs twice, each time on a console of its own: first with some rooms
// waiting (the rooms' list in front), then with none, so that the visitors'
// list stays in front and is laid out every time it changes. --rooms or
// --visitors runs one of the two.

#include "browser/pages/consolesnapshot.h"
#include "consolefixture.h"
#include "webenginetest.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineScript>

#include <algorithm>
#include <cstdio>

namespace {

QString roomAnswer(int rooms, bool someWait)
{
    QString answer = QString::number(rooms);
    for (int i = 0; i < rooms; ++i) {
        const bool waiting = someWait && i % 20 == 0;
        answer += QStringLiteral("||%1|2026-12-20 10:%2:%3|10.%4.%5.1|%6|%7|g%1a,g%1b$%8")
                      .arg(1000 + i)
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg((i * 7) % 60, 2, 10, QLatin1Char('0'))
                      .arg(i / 256)
                      .arg(i % 256)
                      .arg(i % 9 == 0 ? QStringLiteral("黑名单") : QStringLiteral("&nbsp"))
                      .arg(i % 3 == 0 ? QStringLiteral("_none") : QStringLiteral("1001"))
                      .arg(waiting ? QString() : QStringLiteral("1001,1002"));
    }
    return answer;
}

QString visitorAnswer(int visitors)
{
    static const QStringList classes{"常规IP", "注意", "禁止访问客服", "其他"};
    QString answer = QString::number(visitors);
    for (int i = 0; i < visitors; ++i) {
        answer += QStringLiteral("||172.16.%1.%2|城市%3#%4#省份%3 电信 <%3>#%5|-|%6|-|%7")
                      .arg(i / 256)
                      .arg(i % 256)
                      .arg(i % 50)
                      .arg(classes[i % classes.size()])
                      .arg(i % 17 + 1)
                      .arg(i % 5 == 0 ? QStringLiteral("/") : QStringLiteral("/products/list.asp?category=%1&page=%2").arg(i % 40).arg(i % 7))
                      .arg(i % 4);
    }
    return answer;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    pointUserFoldersAt(home.path());
    // Nothing here needs a session bus; none may be autolaunched.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    prepareWebEngine();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const int runs = !args.isEmpty() && args.first().toInt() > 0 ? args.first().toInt() : 20;
    QList<bool> passes; // visitors in front
    if (!args.contains(QStringLiteral("--visitors")))
        passes << false;
    if (!args.contains(QStringLiteral("--rooms")))
        passes << true;
    std::printf("console cycles in a plain engine page (the same page and script the bare view shows; no other "
                "baseline), %d runs of each kind of cycle, each list in front in turn\n\n", runs);
    for (const bool visitorsInFront : passes) {
        ConsoleFixture console;
        if (!console.start()) {
            std::fprintf(stderr, "the console did not start\n");
            return 1;
        }
        // The page's own cycles would mix into the figures.
        console.js(QStringLiteral("clearTimeout(SendTimer)"));

        const QString rooms = roomAnswer(200, !visitorsInFront);
        const QString visitors = visitorAnswer(1000);
        // Each run renders answers that differ from the run before: from empty
        // lists, with every record new, with one in twenty new, and unchanged.
        console.js(QStringLiteral(
            "window.BenchResult = null;"
            "(function (rooms, visitors, runs) {"
            // A new record: a longer first field (its column may widen), or
            // another number of the same length in it (the columns stay); with
            // `widen`, longer than any first field before, so that its column widens.
            "  function changed(answer, every, run, sameLength, widen) {"
            "    var prefix = 'r' + run + '.' + (widen ? new Array(widen + 1).join('w') + '.' : '');"
            "    var parts = answer.split('||');"
            "    for (var k = 1; k < parts.length; ++k) {"
            "      if (every !== 1 && (k + run) % every !== 0) continue;"
            "      parts[k] = sameLength ? parts[k].replace(/\\d+/, function (d) {"
            "        var n = String((Number(d) + run + 1) % Math.pow(10, d.length));"
            "        while (n.length < d.length) n = '0' + n;"
            "        return n;"
            "      }) : prefix + parts[k];"
            "    }"
            "    return parts.join('||');"
            "  }"
            "  var spent = 0, longest = 0, tasks = 0, longTasks = [];"
            "  function complete(r, v) { return RoomListShown.answer === r && VisitorListShown.answer === v; }"
            "  ['RenderRoomList', 'RenderVisitorList'].forEach(function (name) {"
            "    var render = window[name];"
            "    window[name] = function (answer) {"
            "      var t = performance.now();"
            "      try { return render(answer); } finally {"
            "        var d = performance.now() - t; spent += d; ++tasks; longest = Math.max(longest, d);"
            "      }"
            "    };"
            "  });"
            "  var observing = false;"
            "  try {"
            "    new PerformanceObserver(function (list) {"
            "      list.getEntries().forEach(function (e) { longTasks.push(e.duration); });"
            "    }).observe({ entryTypes: ['longtask'] });"
            "    observing = true;"
            "  } catch (e) {}"
            "  var out = { observing: observing };"
            "  function record(name, value) { (out[name] = out[name] || []).push(value); }"
            "  function cycle(name, r, v, then) {"
            "    spent = 0; longest = 0; tasks = 0; longTasks = [];"
            "    var start = performance.now();"
            "    setTimeout(function () {"
            "      RenderRoomList(r);"
            "      setTimeout(function () { RenderVisitorList(v); done(); }, 0);"
            "    }, 0);"
            "    function done() {"
            "      if (!complete(r, v)) return setTimeout(done, 0);"
            "      record(name, spent); record(name + 'Longest', longest); record(name + 'Tasks', tasks);"
            "      record(name + 'Wall', performance.now() - start);"
            "      var layout = performance.now(); document.body.offsetHeight;"
            "      record(name + 'Layout', performance.now() - layout);"
            "      setTimeout(function () {"
            "        record(name + 'LongTask', longTasks.length ? Math.max.apply(null, longTasks) : 0);"
            "        longTasks = [];"
            "        then();"
            "      }, 200);"
            "    }"
            "  }"
            "  var run = 0;"
            "  function next() {"
            "    if (run === runs) {"
            "      out.rows = document.querySelectorAll('#online tr').length + document.querySelectorAll('#invite tr').length;"
            "      window.BenchResult = out;"
            "      return;"
            "    }"
            "    var i = run++, r = changed(rooms, 1, i), v = changed(visitors, 1, i);"
            "    cycle('empty', '0', '0', function () {"
            "      cycle('fill', r, v, function () {"
            "        var r2 = changed(r, 1, i + runs), v2 = changed(v, 1, i + runs);"
            "        cycle('allNew', r2, v2, function () {"
            "          var r3 = changed(r2, 20, i + 1, true), v3 = changed(v2, 20, i + 1, true);"
            "          cycle('someNew', r3, v3, function () {"
            "            var r4 = changed(r3, 20, i + 2), v4 = changed(v3, 20, i + 2);"
            "            cycle('someWider', r4, v4, function () {"
            "              cycle('same', r4, v4, function () {"
            "                var r5 = changed(r4, 20, i + 3, false, i + 1), v5 = changed(v4, 20, i + 3, false, i + 1);"
            "                cycle('widest', r5, v5, next);"
            "              });"
            "            });"
            "          });"
            "        });"
            "      });"
            "    });"
            "  }"
            "  next();"
            "})(%1, %2, %3)").arg(ConsoleFixture::json(rooms), ConsoleFixture::json(visitors)).arg(runs));

        QVariantMap result;
        if (!waitUntil([&] {
                result = console.js(QStringLiteral("window.BenchResult")).toMap();
                return !result.isEmpty();
            }, 30000 + runs * 5000)) {
            std::fprintf(stderr, "the benchmark page gave no result\n");
            return 1;
        }

        auto figures = [&result](const QString &name) {
            QList<double> values;
            for (const QVariant &v : result.value(name).toList())
                values << v.toDouble();
            return values;
        };
        if (figures(QStringLiteral("allNew")).isEmpty()) {
            std::fprintf(stderr, "no figures from the page\n");
            return 1;
        }
        auto print = [](const char *what, const QList<double> &values) {
            if (values.isEmpty())
                return;
            std::printf("  %-44s median %7.2f   min %7.2f   max %7.2f\n", what, median(values),
                        *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
        };
        const bool observing = result.value(QStringLiteral("observing")).toBool();
        std::printf("console cycle, 200 rooms + 1000 visitors (%d table rows), %s in front, %d runs, milliseconds:\n",
                    result.value(QStringLiteral("rows")).toInt(), visitorsInFront ? "visitors" : "rooms", runs);
        const struct { const char *name; const char *title; } cycles[] = {
            {"fill", "lists empty before, all rows new"},
            {"allNew", "every record new"},
            {"someNew", "one record in twenty new, texts as long as before"},
            {"someWider", "one record in twenty new, with longer texts than the list holds (columns widen)"},
            {"same", "answers unchanged"},
            {"widest", "one record in twenty new, longer than any text since the page loaded"},
        };
        for (const auto &c : cycles) {
            const QString name = QString::fromLatin1(c.name);
            std::printf(" %s:\n", c.title);
            print("script time of the cycle", figures(name));
            print("longest script time in one task", figures(name + QStringLiteral("Longest")));
            print("tasks until both lists show their answer", figures(name + QStringLiteral("Tasks")));
            print("time until both lists show their answer", figures(name + QStringLiteral("Wall")));
            print("layout left then (forced)", figures(name + QStringLiteral("Layout")));
            if (observing)
                print("longest task seen by the engine (0: none over 50)", figures(name + QStringLiteral("LongTask")));
        }
        if (!observing)
            std::printf("(the engine reports no long tasks here)\n");

        if (visitorsInFront)
            continue;
        // The console's message, as often as there were cycles above.
        console.js(QStringLiteral("document.addEventListener('quva-console-snapshot',"
                                  " function (event) { window.BenchMessage = event.detail; })"));
        QList<double> tellScript, tellTrip;
        qsizetype waiting = -1;
        for (int i = 0; i < runs * 5; ++i) {
            const qsizetype before = console.snapshots.size();
            QElapsedTimer trip;
            trip.start();
            double scriptMs = -1;
            console.page()->runJavaScript(
                QStringLiteral("(function () { var t = performance.now(); TellClient(); return performance.now() - t; })()"),
                [&](const QVariant &value) { scriptMs = value.toDouble(); });
            // Spun, not waited in steps, so that the trip is timed to its end.
            QDeadlineTimer deadline(5000);
            while ((console.snapshots.size() == before || scriptMs < 0) && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (console.snapshots.size() == before || scriptMs < 0) {
                std::fprintf(stderr, "the console's message did not arrive\n");
                return 1;
            }
            tellTrip << double(trip.nsecsElapsed()) / 1e6;
            tellScript << scriptMs;
            waiting = console.snapshots.last().waiting.size();
        }
        const QString message = console.js(QStringLiteral("window.BenchMessage")).toString();
        QList<double> reading;
        for (int i = 0; i < runs * 5; ++i) {
            QElapsedTimer read;
            read.start();
            const std::optional<ConsoleSnapshot> snapshot = parseConsoleSnapshot(message);
            reading << double(read.nsecsElapsed()) / 1e6;
            if (!snapshot) {
                std::fprintf(stderr, "the console's message is no snapshot\n");
                return 1;
            }
        }
        std::printf("the console's message to the client (200 rooms, %lld waiting, %lld characters), %lld messages:\n",
                    static_cast<long long>(waiting), static_cast<long long>(message.size()),
                    static_cast<long long>(tellScript.size()));
        print("script time in the page", tellScript);
        print("until the snapshot is handed on", tellTrip);
        print("the client's reading of the text", reading);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
