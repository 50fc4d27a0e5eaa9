#pragma once

// A click of the mouse on an element of a page in a view of its own (a chat
// room), as the agent makes it (a user gesture, unlike a click from script).
// A click the engine takes before it has drawn the page at its size is lost,
// and a page still settling may move the element: the element counts the
// clicks it gets, and a click that missed is made again where it is now.

#include "waituntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEngineView>

namespace PageClick {

inline QVariant evaluate(QWebEngineView *view, const QString &source)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(source, [answer](const QVariant &v) { *answer = v; });
    return waitUntil([&] { return answer->has_value(); }, 5000) ? **answer : QVariant();
}

// True once the element got the click, or the click took the page elsewhere.
[[nodiscard]] inline bool click(QWebEngineView *view, const QString &id, Qt::MouseButton button = Qt::LeftButton)
{
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact));
    const QString counted = QStringLiteral(
        "(function (id) { var e = document.getElementById(id[0]); if (!e) return -1;"
        " if (e.quvaClicks === undefined) { e.quvaClicks = 0;"
        "  e.addEventListener('mousedown', function () { ++e.quvaClicks; }, true); }"
        " return e.quvaClicks; })(%1)").arg(json);
    const QString centre = QStringLiteral(
        "(function (id) { var e = document.getElementById(id[0]); if (!e) return null;"
        " var r = e.getClientRects()[0] || e.getBoundingClientRect();"
        " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })(%1)").arg(json);
    // Laid out at the size the window has, and drawn so.
    evaluate(view, QStringLiteral("window.quvaPainted = false; requestAnimationFrame(function () {"
                                  " requestAnimationFrame(function () { window.quvaPainted = true; }); });"));
    if (!waitUntil([&] {
            return evaluate(view, QStringLiteral("innerWidth + 'x' + innerHeight"))
                    == QStringLiteral("%1x%2").arg(view->width()).arg(view->height())
                && evaluate(view, QStringLiteral("window.quvaPainted === true")).toBool();
        }, 10000))
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int before = evaluate(view, counted).toInt();
        const QVariantList xy = evaluate(view, centre).toList();
        if (before < 0 || xy.size() != 2)
            return false;
        QTest::mouseClick(view->focusProxy(), button, {}, QPoint(xy.at(0).toInt(), xy.at(1).toInt()));
        if (waitUntil([&] {
                const QVariant now = evaluate(view, counted);
                return !now.isValid() || now.toInt() < 0 || now.toInt() > before;
            }, 3000))
            return true;
    }
    return false;
}

} // namespace PageClick
