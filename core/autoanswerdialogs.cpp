/*
 * Each override looks at QUVA_AUTO_DIALOGS first: unset or empty, the call goes on to the real
 * dialog of the base class; otherwise it is reported on standard error and answered without
 * waiting.
 */
#include "core/autoanswerdialogs.h"

#include <cstdio>

static QByteArray autoAnswer()
{
    // Read anew at each call, so a change within the process counts from the next dialog.
    return qgetenv("QUVA_AUTO_DIALOGS");
}

static void report(const char *kind, const QString &caption, const QString &text)
{
    std::fprintf(stderr, "QUVA-DIALOG %s [%s] %s\n", kind, caption.toUtf8().constData(), text.toUtf8().constData());
    // Flushed so that a waiting test sees the line before the client goes on.
    std::fflush(stderr);
}

void AutoAnswerDialogs::inform(const QString &text, const QString &caption, Icon icon)
{
    if (autoAnswer().isEmpty())
        return MessageBoxDialogs::inform(text, caption, icon);
    report(icon == Icon::Information ? "inform/information" : "inform", caption, text);
}

bool AutoAnswerDialogs::askYesNo(const QString &text, const QString &caption)
{
    if (autoAnswer().isEmpty())
        return MessageBoxDialogs::askYesNo(text, caption);
    report("ask/exclamation", caption, text);
    // Only exactly "no" refuses; any other non-empty value, "No" included, agrees.
    return autoAnswer() != "no";
}

QString AutoAnswerSaveDialog::chooseSavePath(QWidget *window, const QString &suggestedPath)
{
    if (autoAnswer().isEmpty())
        return DesktopSaveDialog::chooseSavePath(window, suggestedPath);
    report("save", QStringLiteral("另存为"), suggestedPath);
    // An empty path tells the caller that the choice was cancelled.
    return QString();
}

QString AutoAnswerSaveDialog::chooseFolder(QWidget *window, const QString &startFolder)
{
    if (autoAnswer().isEmpty())
        return DesktopSaveDialog::chooseFolder(window, startFolder);
    report("folder", QStringLiteral("选择保存文件的文件夹"), startFolder);
    return QString();
}
