#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// What the agent right-clicked, as the engine describes it.
struct ContextTarget
{
    bool canGoBack = false;   // the window's history has a page before this one
    QUrl linkUrl;             // a link's address
    QUrl imageUrl;            // an image's address
    bool editable = false;    // a text field
    bool hasSelection = false;
    bool canCut = false, canCopy = false, canPaste = false, canSelectAll = false;
};

// The entries of a page's right-click menu. Nothing that shows the page's
// source or opens developer tools: an agent has no use for them.
enum class ContextEntry {
    Back,            // 返回
    SaveLinkAs,      // 另存为...
    CopyLinkAddress, // 复制链接地址
    SaveImageAs,     // 另存为... (图片另存为... beside a link's)
    CopyImage,       // 复制图片
    Cut,             // 剪切
    Copy,            // 复制
    Paste,           // 粘贴
    SelectAll,       // 全选
    Separator,
};

// The entries offered for `target`, in menu order, separators between groups.
QList<ContextEntry> contextMenuEntries(const ContextTarget &target);

// The caption of an entry; an image's save is named as such beside a link's.
QString contextEntryText(ContextEntry entry, const ContextTarget &target);

// Whether the entry can be used now (cut needs a selection in the field, ...).
bool contextEntryEnabled(ContextEntry entry, const ContextTarget &target);
