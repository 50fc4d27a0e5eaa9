// Renders one polling cycle of the agent console (1,000 visitors, 200 rooms)
// in the real engine and prints the time the console script takes for it,
// measured inside the page with performance.now().
//
//   bench_console [runs]   (QT_QPA_PLATFORM=offscreen for a headless run)

#include "consolefixture.h"
#include "webenginetest.h"

#include <algorithm>
#include <cstdio>

namespace {

QString roomAnswer(int rooms)
{
    QString answer = QString::number(rooms);
    for (int i = 0; i < rooms; ++i) {
        const bool waiting = i % 20 == 0;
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
    prepareWebEngine();
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    ConsoleFixture console;
    if (!console.start()) {
        std::fprintf(stderr, "the console did not start\n");
        return 1;
    }
    // The page's own cycles would mix into the figures.
    console.js(QStringLiteral("clearTimeout(SendTimer)"));

    const QString rooms = roomAnswer(200);
    const QString visitors = visitorAnswer(1000);
    // Each run renders answers that differ from the run before: in the
    // worst case every record is new, in a typical cycle one in twenty.
    const QVariantMap result = console.js(QStringLiteral(
        "(function (rooms, visitors, runs) {"
        "  function changed(answer, every, run) {"
        "    var parts = answer.split('||');"
        "    for (var k = 1; k < parts.length; ++k)"
        "      if (every === 1 || (k + run) % every === 0) parts[k] = 'r' + run + '.' + parts[k];"
        "    return parts.join('||');"
        "  }"
        "  function cycle(r, v) {"
        "    var t0 = performance.now();"
        "    RenderRoomList(r);"
        "    RenderVisitorList(v);"
        "    var t1 = performance.now();"
        "    void document.body.offsetHeight;"
        "    return [t1 - t0, performance.now() - t1];"
        "  }"
        "  var out = { allNew: [], layout: [], someNew: [], same: [] };"
        "  for (var i = 0; i < runs; ++i) {"
        "    var r = changed(rooms, 1, i), v = changed(visitors, 1, i);"
        "    var t = cycle(r, v);"
        "    out.allNew.push(t[0]); out.layout.push(t[1]);"
        "    out.same.push(cycle(r, v)[0]);"
        "    out.someNew.push(cycle(changed(r, 20, i + 1), changed(v, 20, i + 1))[0]);"
        "  }"
        "  out.rows = document.querySelectorAll('#online tr').length + document.querySelectorAll('#invite tr').length;"
        "  return out;"
        "})(%1, %2, %3)").arg(ConsoleFixture::json(rooms), ConsoleFixture::json(visitors)).arg(runs)).toMap();

    auto figures = [&result](const char *name) {
        QList<double> values;
        for (const QVariant &v : result.value(QString::fromLatin1(name)).toList())
            values << v.toDouble();
        return values;
    };
    const QList<double> allNew = figures("allNew");
    if (allNew.isEmpty()) {
        std::fprintf(stderr, "no figures from the page\n");
        return 1;
    }
    auto print = [](const char *what, const QList<double> &values) {
        std::printf("  %-38s median %7.2f ms   min %7.2f   max %7.2f\n", what, median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    };
    std::printf("console cycle, 200 rooms + 1000 visitors (%d table rows), %d runs, script time per cycle:\n",
                result.value(QStringLiteral("rows")).toInt(), int(allNew.size()));
    print("every record new", allNew);
    print("one record in twenty new", figures("someNew"));
    print("answers unchanged", figures("same"));
    print("(layout after an all-new cycle)", figures("layout"));
    return 0;
}
