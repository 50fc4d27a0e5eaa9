#pragma once

// The one wait of the tests: until a condition holds, within a bound.
//
// Like QTest::qWaitFor, but each pass also handles what is posted while it
// runs, as QTest::qWait does. The engine posts the next step of its work as it
// goes; qWaitFor leaves that for its next pass, 10 ms later, and under it the
// engine crawled (after a page load, a console's hand-over to the login page
// took up to 20 s instead of a fraction of one). Callers QVERIFY the result,
// so that a wait that runs out fails the test at their line.

#include <QDeadlineTimer>
#include <QtTest>

template <typename Predicate>
[[nodiscard]] bool waitUntil(Predicate done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}
