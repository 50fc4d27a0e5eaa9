#include "settings/clientsettings.h"

#include "settings/settingslog.h"
#include "settings/settingsstore.h"

#include <QUrl>

namespace {

// Help pages and the console script address are built by appending paths, so
// only an absolute web address will do; a slash at its end would double up.
std::optional<QString> usableVendorSite(QString site)
{
    site = site.trimmed();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    const QUrl url(site, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return site;
}

} // namespace

QString vendorSite()
{
    const std::optional<QString> stored = APIREG::ReadSetting(APIREG::MainKey, QStringLiteral("VendorSite"));
    if (!stored)
        return DefaultVendorSite;
    if (const std::optional<QString> site = usableVendorSite(*stored))
        return *site;
    qCWarning(lcSettings) << "VendorSite is not a web address; using the default";
    return DefaultVendorSite;
}

QString scramblerKey()
{
    const QString stored = APIREG::ReadSettingOrEmpty(APIREG::MainKey, QStringLiteral("ScramblerKey"));
    return stored.isEmpty() ? DefaultScramblerKey : stored;
}
