#include "core/chatwindows.h"

#include "browser/pages/pagezoom.h"
#include "shell/chatwindowplace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

namespace {

// The size of the window as it closes is the size of the next one.
class SizeKeeper : public QObject
{
public:
    explicit SizeKeeper(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isVisible())
                ChatWindowPlace::writeSize(window->size());
        }
        return false;
    }
};

QRect availableAreaOf(const QWidget *console)
{
    QScreen *screen = console ? QGuiApplication::screenAt(console->frameGeometry().center()) : nullptr;
    if (!screen && console)
        screen = console->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

void setUpChatWindow(QWebEngineView *view, int openBefore, const QWidget *console)
{
    const QRect consoleFrame = console ? console->frameGeometry() : QRect();
    const QRect available = availableAreaOf(console);
    const std::optional<QSize> kept = ChatWindowPlace::readSize();
    const auto placeAt = [=](const QSize &size) { return ChatWindowPlace::place(consoleFrame, available, size, openBefore); };
    view->setGeometry(placeAt(kept.value_or(QSize(800, 600))));

    // The size the page asks for (window.open's width and height) holds
    // until the agent has given chat windows one of his own; the place is
    // always the client's.
    QPointer<QWebEngineView> shown(view);
    QObject::connect(view->page(), &QWebEnginePage::geometryChangeRequested, view, [shown, placeAt](const QRect &asked) {
        if (shown && !ChatWindowPlace::readSize() && asked.width() > 0 && asked.height() > 0)
            shown->setGeometry(placeAt(asked.size()));
    });
    new SizeKeeper(view);
    new PageZoomControl(view, view);
}
