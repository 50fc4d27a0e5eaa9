#pragma once

#include <QWebEngineView>

#include <functional>

class QMenu;

// A view of one of the client's pages (`WB1`, a chat room) whose right-click
// menu offers what an agent needs where he clicked: back, saving a link or
// an image (through the client's downloads, so with the same save dialog),
// copying them, and the editing entries.
class PageView : public QWebEngineView
{
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    // Whether 返回 may be offered now (the console's page must not be left
    // by a slip of the mouse); offered wherever there is history without one.
    void setBackAllowed(std::function<bool()> allowed) { m_backAllowed = std::move(allowed); }

    // The menu for the engine's last context request, or null when it has no
    // entry; the caller owns it.
    QMenu *createContextMenu();

signals:
    // The agent asked for the menu; null when there was nothing to offer.
    void contextMenuOffered(QMenu *menu);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::function<bool()> m_backAllowed;
};
