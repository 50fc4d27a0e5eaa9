/*
 * Builds the tip from the title and up to two suffixes.
 */
#include "shell/alerts/traytip.h"

#include "shell/productnames.h"

QString TrayTip::text(const State &state)
{
    QString tip = ProductNames::Title;
    if (state.outage)
        tip += QStringLiteral(" - 连接中断");
    else if (state.waiting > 0)
        tip += QStringLiteral(" - %1 个房间等待接待").arg(state.waiting);
    // Independent of the branch above, so an outage and a pause can both show.
    if (state.paused) {
        tip += state.pausedUntil.isEmpty() ? QStringLiteral(" - 提醒已暂停至下次登录")
                                           : QStringLiteral(" - 提醒已暂停至 %1").arg(state.pausedUntil);
    }
    return tip;
}
