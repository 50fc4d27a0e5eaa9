#include "browser/pages/pagezoom.h"

#include "settings/settingsstore.h"

#include <QApplication>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QShortcut>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

Q_LOGGING_CATEGORY(lcZoom, "quva.zoom", QtFatalMsg)

namespace PageZoom {

namespace {
constexpr std::array<double, 17> Levels{0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};
// Factors that differ by less count as the same level.
constexpr double Tolerance = 0.001;
constexpr int Notch = 120;
}

QString serverOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (!web || host.isEmpty())
        return QString();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}

QString valueNameFor(const QString &server)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(server));
}

double stepped(double factor, int steps)
{
    double result = std::clamp(factor, MinimumFactor, MaximumFactor);
    for (; steps > 0; --steps) {
        const auto next = std::find_if(Levels.begin(), Levels.end(),
                                       [&](double level) { return level > result + Tolerance; });
        if (next == Levels.end())
            break;
        result = *next;
    }
    for (; steps < 0; ++steps) {
        const auto next = std::find_if(Levels.rbegin(), Levels.rend(),
                                       [&](double level) { return level < result - Tolerance; });
        if (next == Levels.rend())
            break;
        result = *next;
    }
    return result;
}

std::optional<double> factorFromText(const QString &text)
{
    bool ok = false;
    const double factor = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(factor) || factor < MinimumFactor || factor > MaximumFactor)
        return std::nullopt;
    return factor;
}

QString factorText(double factor)
{
    return QString::number(factor, 'g', 6);
}

double storedFactor(const QString &server)
{
    if (server.isEmpty())
        return 1.0;
    const std::optional<QString> text = APIREG::ReadSetting(Key, valueNameFor(server));
    return text ? factorFromText(*text).value_or(1.0) : 1.0;
}

bool storeFactor(const QString &server, double factor)
{
    return !server.isEmpty() && APIREG::WriteSetting(Key, valueNameFor(server), factorText(factor));
}

int WheelSteps::add(int angleDelta)
{
    // A turn the other way starts afresh.
    if ((m_pending > 0 && angleDelta < 0) || (m_pending < 0 && angleDelta > 0))
        m_pending = 0;
    m_pending += angleDelta;
    const int steps = m_pending / Notch;
    m_pending -= steps * Notch;
    return steps;
}

} // namespace PageZoom

PageZoomControl::PageZoomControl(QWidget *view, QWidget *shortcutWindow)
    : QObject(view), m_view(qobject_cast<QWebEngineView *>(view))
{
    if (!m_view)
        return;
    // The usual keys, with and without Shift, on the main and the number keys.
    const auto bind = [&](const QList<QKeySequence> &keys, void (PageZoomControl::*action)()) {
        for (const QKeySequence &key : keys) {
            auto *shortcut = new QShortcut(key, shortcutWindow);
            connect(shortcut, &QShortcut::activated, this, action);
        }
    };
    bind({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, &PageZoomControl::zoomIn);
    bind({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Underscore)},
         &PageZoomControl::zoomOut);
    bind({QKeySequence(Qt::CTRL | Qt::Key_0)}, &PageZoomControl::resetZoom);

    // The engine zooms by itself on Ctrl with the wheel, but says nothing
    // of it; the wheel is taken first so that one zoom is kept.
    qApp->installEventFilter(this);
    // The view passes on the address of whatever page it shows, as soon as
    // a navigation commits, so the zoom is right before the page paints.
    // A document set as a whole (the blank page that the settings page is
    // written into) reports no new address, only the end of its load.
    connect(m_view, &QWebEngineView::urlChanged, this, &PageZoomControl::pageChanged);
    connect(m_view, &QWebEngineView::loadFinished, this, [this] { pageChanged(m_view->url()); });
}

void PageZoomControl::pageChanged(const QUrl &url)
{
    m_server = PageZoom::serverOf(url);
    const double factor = PageZoom::storedFactor(m_server);
    if (!qFuzzyCompare(m_view->zoomFactor(), factor)) {
        qCDebug(lcZoom) << "zoom" << factor << "for" << m_server;
        m_view->setZoomFactor(factor);
    }
}

void PageZoomControl::resetZoom()
{
    setFactor(1.0);
}

void PageZoomControl::step(int steps)
{
    if (steps != 0 && m_view)
        setFactor(PageZoom::stepped(m_view->zoomFactor(), steps));
}

void PageZoomControl::setFactor(double factor)
{
    if (!m_view)
        return;
    const bool changed = !qFuzzyCompare(m_view->zoomFactor(), factor);
    m_view->setZoomFactor(factor);
    // A page of no server zooms for as long as it is shown.
    if (changed && !m_server.isEmpty() && !PageZoom::storeFactor(m_server, factor))
        qCDebug(lcZoom) << "zoom of" << m_server << "not stored";
}

bool PageZoomControl::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !m_view)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!widget || !(wheel->modifiers() & Qt::ControlModifier) || !(widget == m_view || m_view->isAncestorOf(widget)))
        return false;
    step(m_wheel.add(wheel->angleDelta().y()));
    return true;
}
