#pragma once

#include "clientfixture.h"
#include "demoserver.h"

#include <QtTest>

// "刷 新(&R)" on the main page: a new document from the server, without what
// the old one held, and the console injected into it, on line and polling
// again. Callers check QTest::currentTestFailed() afterwards.
inline void checkMenuRefreshReloadsAndInjectsTheConsole(ClientFixture &client, DemoServer &server)
{
    client.script(QStringLiteral("window.quvaBeforeRefresh = true"));
    server.clearRequests();
    client.action("mnuF_fresh")->trigger();
    double loaded = -1, onLine = -1;
    QTRY_VERIFY_WITH_TIMEOUT((loaded = server.requestTime(QStringLiteral("quvamain.asp"), 0)) >= 0, 15000);
    // Said on line, then polled, after the new document was asked for: what
    // the old document could still send before it went cannot pass for these.
    QTRY_VERIFY_WITH_TIMEOUT((onLine = server.requestTime(QStringLiteral("quvasyspage/quvasetserveroffonline.asp"),
                                                          loaded, QStringLiteral("1"))) >= 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestTime(QStringLiteral("quvasyspage/quvaroomlist.asp"), onLine) >= 0, 10000);
    QVERIFY(client.has(QStringLiteral("checkJS")));
    QCOMPARE(client.script(QStringLiteral("String(window.quvaBeforeRefresh)")), QStringLiteral("undefined"));
}
