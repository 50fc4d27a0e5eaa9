#include "core/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

static QByteArray autoAnswer()
{
    return qgetenv("QUVA_AUTO_DIALOGS");
}

static void report(const char *kind, const QString &caption, const QString &text)
{
    std::fprintf(stderr, "QUVA-DIALOG %s [%s] %s\n", kind, caption.toUtf8().constData(), text.toUtf8().constData());
    std::fflush(stderr);
}

void MessageBoxDialogs::inform(const QString &text, const QString &caption, Icon icon)
{
    if (!autoAnswer().isEmpty()) {
        report(icon == Icon::Information ? "inform/information" : "inform", caption, text);
        return;
    }
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool MessageBoxDialogs::askYesNo(const QString &text, const QString &caption)
{
    if (!autoAnswer().isEmpty()) {
        report("ask/exclamation", caption, text);
        return autoAnswer() != "no";
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() != QMessageBox::No;
}
