/*
 * Decides what a page's right-click menu holds, what each entry is called and whether it can be
 * used. contextMenuEntries picks the entries from the target, and the other two functions are then
 * asked about each entry with that same target, because caption and state depend on it too.
 * Nothing is stored between calls.
 */
#include "browser/pagecontextmenu.h"

namespace {

// Only what the client can fetch and save; a page's script addresses are none.
bool isSavable(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("data")
            || scheme == QLatin1String("blob"));
}

} // namespace

// Gathers groups first and joins them afterwards, so a separator stands only between two groups,
// never at an end. With a page to go back to and an https link, the result is Back, Separator,
// SaveLinkAs, CopyLinkAddress. A target with nothing to offer gives an empty list.
QList<ContextEntry> contextMenuEntries(const ContextTarget &target)
{
    QList<QList<ContextEntry>> groups;
    if (target.canGoBack)
        groups.append({ContextEntry::Back});
    if (target.linkUrl.isValid() && !target.linkUrl.isEmpty()) {
        QList<ContextEntry> link;
        // A link such as mailto: cannot be saved, but its address can still be copied.
        if (isSavable(target.linkUrl))
            link << ContextEntry::SaveLinkAs;
        link << ContextEntry::CopyLinkAddress;
        groups.append(link);
    }
    // An empty image address is not a valid QUrl, so a target without an image adds no group here.
    if (isSavable(target.imageUrl))
        groups.append({ContextEntry::SaveImageAs, ContextEntry::CopyImage});
    if (target.editable)
        groups.append({ContextEntry::Cut, ContextEntry::Copy, ContextEntry::Paste, ContextEntry::SelectAll});
    else if (target.hasSelection)
        groups.append({ContextEntry::Copy});

    QList<ContextEntry> entries;
    for (const QList<ContextEntry> &group : std::as_const(groups)) {
        if (!entries.isEmpty())
            entries << ContextEntry::Separator;
        entries << group;
    }
    return entries;
}

QString contextEntryText(ContextEntry entry, const ContextTarget &target)
{
    switch (entry) {
    case ContextEntry::Back:
        return QStringLiteral("返回");
    case ContextEntry::SaveLinkAs:
        return QStringLiteral("另存为...");
    case ContextEntry::CopyLinkAddress:
        return QStringLiteral("复制链接地址");
    case ContextEntry::SaveImageAs:
        // Beside a link both saves are in the menu, so the image's caption must differ from the
        // link's.
        return target.linkUrl.isValid() && !target.linkUrl.isEmpty() ? QStringLiteral("图片另存为...")
                                                                      : QStringLiteral("另存为...");
    case ContextEntry::CopyImage:
        return QStringLiteral("复制图片");
    case ContextEntry::Cut:
        return QStringLiteral("剪切");
    case ContextEntry::Copy:
        return QStringLiteral("复制");
    case ContextEntry::Paste:
        return QStringLiteral("粘贴");
    case ContextEntry::SelectAll:
        return QStringLiteral("全选");
    case ContextEntry::Separator:
        break;
    }
    return QString();
}

bool contextEntryEnabled(ContextEntry entry, const ContextTarget &target)
{
    switch (entry) {
    case ContextEntry::Cut:
        return target.canCut;
    case ContextEntry::Copy:
        // Outside a text field Copy is offered only when there is a selection, so it needs no
        // further check; inside one the engine's canCopy decides.
        return target.editable ? target.canCopy : true;
    case ContextEntry::Paste:
        return target.canPaste;
    case ContextEntry::SelectAll:
        return target.canSelectAll;
    default:
        return true;
    }
}
