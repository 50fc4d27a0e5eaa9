#include "core/dialogs.h"

#include <QApplication>
#include <QMessageBox>

QWidget *MessageBoxDialogs::parentWindow() const
{
    // With another program in front no window of ours is active; a box
    // without a parent would then open below the main window it blocks.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return m_mainWindow;
}

void MessageBoxDialogs::inform(const QString &text, const QString &caption, Icon icon)
{
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    caption, text, QMessageBox::Ok, parentWindow());
    box.exec();
}

bool MessageBoxDialogs::askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parentWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() != QMessageBox::No;
}
