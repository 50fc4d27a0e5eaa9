#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a web address in the user's default browser.
class LinkOpener
{
public:
    virtual ~LinkOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

class DesktopLinkOpener : public LinkOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

// Shows a message with an OK button and no icon: text, caption.
using InformFunction = std::function<void(const QString &text, const QString &caption)>;

// Opens a help page. Only web addresses are handed to the desktop: the
// address is built from a setting, and the desktop would also run programs
// or open local files. Any failure tells the user where to go instead.
void OpenLink(const QString &address, LinkOpener &opener, const InformFunction &inform);
