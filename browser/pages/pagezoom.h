#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QWebEngineView;
class QWidget;

// The zoom of `WB1`'s page, kept per server: the agent who enlarges the
// console once finds it enlarged at every start, while another server's
// pages keep their own zoom.
namespace PageZoom {

// One value per server below this key; the value name is the encoded server.
inline const QString Key = QStringLiteral("Software\\QuvaKF\\window\\zoom");

// The engine's limits.
constexpr double MinimumFactor = 0.25;
constexpr double MaximumFactor = 5.0;

// The server a page belongs to: scheme, host and port, the port written
// out ("http://example.com:80"). Empty for a page of no server (the
// settings page, about:blank, a local file).
QString serverOf(const QUrl &url);

// The server as a value name: percent-encoded, so that no character of a
// host name can mean anything to the settings store.
QString valueNameFor(const QString &server);

// The factor steps further in or out (negative) through the usual browser
// levels, from 25 % to 500 %; a factor between two levels steps to the
// nearer one in that direction.
double stepped(double factor, int steps);

std::optional<double> factorFromText(const QString &text);
QString factorText(double factor);

// The stored zoom of a server; 1 when none is stored or the value is unusable.
double storedFactor(const QString &server);
bool storeFactor(const QString &server, double factor);

// Wheel turns as zoom steps: a notch is 120; finer wheels and touchpads
// add up to one.
class WheelSteps
{
public:
    int add(int angleDelta);

private:
    int m_pending = 0;
};

} // namespace PageZoom

// Ctrl +, Ctrl -, Ctrl 0 and Ctrl with the wheel on a view's page, and the
// server's zoom put back whenever the view shows a page of that server.
class PageZoomControl : public QObject
{
    Q_OBJECT
public:
    // The keys work anywhere in shortcutWindow; the wheel over the view.
    PageZoomControl(QWidget *view, QWidget *shortcutWindow);

    void zoomIn() { step(1); }
    void zoomOut() { step(-1); }
    void resetZoom();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(int steps);
    void setFactor(double factor);
    void pageChanged(const QUrl &url);

    QPointer<QWebEngineView> m_view;
    QString m_server;
    PageZoom::WheelSteps m_wheel;
};
