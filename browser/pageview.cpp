/*
 * Builds the right-click menu of a page view from the engine's last context request. The request
 * is first reduced to a ContextTarget, from which the entries, their texts and their enabled state
 * are derived; each entry then triggers one of the engine's own page actions. contextMenuEvent()
 * shows the menu and announces it, also when there is none.
 */
#include "browser/pageview.h"

#include "browser/pagecontextmenu.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineHistory>

namespace {

ContextTarget targetOf(const QWebEngineContextMenuRequest &request, bool canGoBack)
{
    ContextTarget target;
    target.canGoBack = canGoBack;
    target.linkUrl = request.linkUrl();
    // Video and audio have a media address too; for them imageUrl stays empty.
    if (request.mediaType() == QWebEngineContextMenuRequest::MediaTypeImage)
        target.imageUrl = request.mediaUrl();
    target.editable = request.isContentEditable();
    target.hasSelection = !request.selectedText().isEmpty();
    const auto flags = request.editFlags();
    target.canCut = flags.testFlag(QWebEngineContextMenuRequest::CanCut);
    target.canCopy = flags.testFlag(QWebEngineContextMenuRequest::CanCopy);
    target.canPaste = flags.testFlag(QWebEngineContextMenuRequest::CanPaste);
    target.canSelectAll = flags.testFlag(QWebEngineContextMenuRequest::CanSelectAll);
    return target;
}

QWebEnginePage::WebAction actionFor(ContextEntry entry)
{
    switch (entry) {
    case ContextEntry::Back: return QWebEnginePage::Back;
    // Saved through the profile's downloads, as a click on the link would be.
    case ContextEntry::SaveLinkAs: return QWebEnginePage::DownloadLinkToDisk;
    case ContextEntry::CopyLinkAddress: return QWebEnginePage::CopyLinkToClipboard;
    case ContextEntry::SaveImageAs: return QWebEnginePage::DownloadImageToDisk;
    case ContextEntry::CopyImage: return QWebEnginePage::CopyImageToClipboard;
    case ContextEntry::Cut: return QWebEnginePage::Cut;
    case ContextEntry::Copy: return QWebEnginePage::Copy;
    case ContextEntry::Paste: return QWebEnginePage::Paste;
    case ContextEntry::SelectAll: return QWebEnginePage::SelectAll;
    case ContextEntry::Separator: break;
    }
    // Separators end here, though createContextMenu() handles them before it asks for an action.
    return QWebEnginePage::NoWebAction;
}

} // namespace

QMenu *PageView::createContextMenu()
{
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    if (!request || !page())
        return nullptr;
    // The callback is asked only when there is history to go back to; without a callback, history
    // alone decides.
    const bool canGoBack = page()->history()->canGoBack() && (!m_backAllowed || m_backAllowed());
    const ContextTarget target = targetOf(*request, canGoBack);
    const QList<ContextEntry> entries = contextMenuEntries(target);
    if (entries.isEmpty())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pageContextMenu"));
    for (ContextEntry entry : entries) {
        if (entry == ContextEntry::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(contextEntryText(entry, target));
        action->setEnabled(contextEntryEnabled(entry, target));
        const QWebEnginePage::WebAction webAction = actionFor(entry);
        QWebEnginePage *shown = page();
        // The page is the connection's context: if it is replaced and deleted while the menu is
        // open, the entry does nothing instead of reaching a dead page.
        connect(action, &QAction::triggered, shown, [shown, webAction] { shown->triggerAction(webAction); });
    }
    return menu;
}

void PageView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    if (menu) {
        // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
        // closes. Otherwise each right-click would leave one behind until the view goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    emit contextMenuOffered(menu);
}
