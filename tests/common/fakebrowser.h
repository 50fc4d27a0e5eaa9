#pragma once

// A browser for logic tests: an in-memory document of elements by id (found
// without regard to letter case, like the real one), a log of every navigation
// and every step that ran, and results delivered from the event loop.

#include "browser/browser.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

struct FakeElement
{
    QString value;
    bool checked = false;
    bool disabled = false;
    QString innerHtml;
    bool isForm = false;
    bool focused = false;
    int clicks = 0;
    int submits = 0;
};

class FakeBrowser : public Browser
{
public:
    QMap<QString, FakeElement> elements;  // keyed by id as the page spells it
    QStringList navigations;
    QStringList steps;                     // "op id" of every step that ran, in order
    QString writtenDocument;
    QStringList appendedScripts;
    QStringList dispatchedEvents;          // event types sent to the document
    int refreshes = 0;
    BrowserEvents *events = nullptr;
    QString address;
    bool settingsPageMarked = false;  // in the client's world; a navigation clears it
    QStringList marks;                // of markOnce, in the client's world; a navigation clears them
    // Runs once before the next batch, as a page that changes while a batch
    // is on its way to it.
    std::function<void()> beforeNextRun;

    FakeElement &add(const QString &id, const QString &value = QString())
    {
        FakeElement &element = elements[id];
        element.value = value;
        return element;
    }

    // The exact spelling first, then any letter case, as the page's lookup.
    FakeElement *find(const QString &id)
    {
        if (elements.contains(id))
            return &elements[id];
        for (auto it = elements.begin(); it != elements.end(); ++it) {
            if (it.key().compare(id, Qt::CaseInsensitive) == 0)
                return &it.value();
        }
        return nullptr;
    }

    void navigate(const QString &to) override
    {
        navigations << to;
        address = to;
        settingsPageMarked = false;
        marks.clear();
    }
    void refresh() override { ++refreshes; }
    QString currentAddress() const override { return address; }
    void setEvents(BrowserEvents *e) override { events = e; }

    void run(const DomBatch &batch, DomCallback done) override
    {
        if (auto change = std::exchange(beforeNextRun, nullptr))
            change();
        const DomResult result = execute(batch);
        ++*m_unanswered;
        QTimer::singleShot(0, [done, result, unanswered = m_unanswered] {
            if (done)
                done(result);
            --*unanswered;
        });
    }

    // Batches whose answer has not been handled yet. Zero once every answer
    // and whatever its handler did with it has run: after that moment the
    // page is asked nothing more, and a test may check that nothing happened.
    int unanswered() const { return *m_unanswered; }

    DomResult execute(const DomBatch &batch)
    {
        DomResult result;
        for (const QJsonValue &v : batch.steps()) {
            const QJsonObject s = v.toObject();
            const QString op = s.value(QStringLiteral("op")).toString();
            const QString id = s.value(QStringLiteral("id")).toString();
            steps << (id.isEmpty() ? op : op + QLatin1Char(' ') + id);
            if (op == QLatin1String("inDocument")) {
                const auto withoutFragment = [](const QString &a) { return a.section(QLatin1Char('#'), 0, 0); };
                if (withoutFragment(s.value(QStringLiteral("value")).toString()) != withoutFragment(address)) {
                    result.pageGone = true;
                    result.error = QStringLiteral("页面已更换");
                    return result;
                }
                result.values.append(QJsonValue());
                continue;
            }
            if (op == QLatin1String("exists")) {
                result.values.append(find(id) != nullptr);
                continue;
            }
            if (op == QLatin1String("writeDocument")) {
                writtenDocument = s.value(QStringLiteral("value")).toString();
                elements.clear();
                result.values.append(QJsonValue());
                continue;
            }
            if (op == QLatin1String("markSettingsPage")) {
                settingsPageMarked = true;
                result.values.append(QJsonValue());
                continue;
            }
            if (op == QLatin1String("isSettingsPage")) {
                result.values.append(settingsPageMarked);
                continue;
            }
            if (op == QLatin1String("markOnce")) {
                const QString mark = s.value(QStringLiteral("value")).toString();
                result.values.append(!marks.contains(mark));
                if (!marks.contains(mark))
                    marks << mark;
                continue;
            }
            if (op == QLatin1String("dispatchEvent")) {
                dispatchedEvents << s.value(QStringLiteral("value")).toString();
                result.values.append(QJsonValue());
                continue;
            }
            if (op == QLatin1String("appendScript")) {
                appendedScripts << s.value(QStringLiteral("value")).toString();
                result.values.append(QJsonValue());
                continue;
            }
            FakeElement *e = find(id);
            if (!e) {
                result.error = QStringLiteral("找不到页面元素 \"%1\"").arg(id);
                return result;
            }
            if (op == QLatin1String("submit") && !e->isForm) {
                result.error = QStringLiteral("页面元素 \"%1\" 不是表单").arg(id);
                return result;
            }
            const QJsonValue value = s.value(QStringLiteral("value"));
            if (op == QLatin1String("value"))
                result.values.append(e->value);
            else {
                if (op == QLatin1String("setValue")) e->value = value.toString();
                else if (op == QLatin1String("setChecked")) e->checked = value.toBool();
                else if (op == QLatin1String("setDisabled")) e->disabled = value.toBool();
                else if (op == QLatin1String("setInnerHtml")) e->innerHtml = value.toString();
                else if (op == QLatin1String("focus")) e->focused = true;
                else if (op == QLatin1String("click")) ++e->clicks;
                else if (op == QLatin1String("submit")) ++e->submits;
                result.values.append(QJsonValue());
            }
        }
        return result;
    }

private:
    // Shared with the answers on their way, which may outlive the fake.
    std::shared_ptr<int> m_unanswered = std::make_shared<int>(0);
};
