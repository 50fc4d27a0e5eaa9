/*
 * Builds the JSON list of steps that a DomBatch carries. Each public call appends one object
 * through add, with "op" and, where it applies, "id"; calls with an argument then put it under
 * "value" through setLast. Since a call makes exactly one step, its position in the chain is also
 * its index in DomResult: after exists(a).value(b), the answers are flag(0) and text(1).
 */
#include "browser/dombatch.h"

#include <QJsonObject>

DomBatch &DomBatch::add(const QString &op, const QString &id)
{
    QJsonObject step{{QStringLiteral("op"), op}};
    // Only a null id leaves the key out; an empty but non-null one is still written.
    if (!id.isNull())
        step.insert(QStringLiteral("id"), id);
    m_steps.append(step);
    return *this;
}

static void setLast(QJsonArray &steps, const QString &key, const QJsonValue &value)
{
    // toObject gives a copy, so the changed step has to be put back with replace. The array must
    // not be empty, which is why callers run add first.
    QJsonObject step = steps.last().toObject();
    step.insert(key, value);
    steps.replace(steps.size() - 1, step);
}

DomBatch &DomBatch::exists(const QString &id) { return add(QStringLiteral("exists"), id); }
DomBatch &DomBatch::value(const QString &id) { return add(QStringLiteral("value"), id); }
DomBatch &DomBatch::focus(const QString &id) { return add(QStringLiteral("focus"), id); }
DomBatch &DomBatch::click(const QString &id) { return add(QStringLiteral("click"), id); }
DomBatch &DomBatch::text(const QString &id) { return add(QStringLiteral("text"), id); }
DomBatch &DomBatch::submit(const QString &formId) { return add(QStringLiteral("submit"), formId); }
DomBatch &DomBatch::markSettingsPage() { return add(QStringLiteral("markSettingsPage"), QString()); }
DomBatch &DomBatch::isSettingsPage() { return add(QStringLiteral("isSettingsPage"), QString()); }

DomBatch &DomBatch::markOnce(const QString &mark)
{
    add(QStringLiteral("markOnce"), QString());
    setLast(m_steps, QStringLiteral("value"), mark);
    return *this;
}

DomBatch &DomBatch::setValue(const QString &id, const QString &value)
{
    add(QStringLiteral("setValue"), id);
    // Gives a step such as {"op":"setValue","id":"name","value":"Li"}.
    setLast(m_steps, QStringLiteral("value"), value);
    return *this;
}

DomBatch &DomBatch::clickText(const QString &id, const QString &text)
{
    add(QStringLiteral("clickText"), id);
    setLast(m_steps, QStringLiteral("value"), text);
    return *this;
}

DomBatch &DomBatch::setChecked(const QString &id, bool checked)
{
    add(QStringLiteral("setChecked"), id);
    // Stored as a JSON boolean, not as the text "true" or "false".
    setLast(m_steps, QStringLiteral("value"), checked);
    return *this;
}

DomBatch &DomBatch::setDisabled(const QString &id, bool disabled)
{
    add(QStringLiteral("setDisabled"), id);
    setLast(m_steps, QStringLiteral("value"), disabled);
    return *this;
}

DomBatch &DomBatch::setInnerHtml(const QString &id, const QString &html)
{
    add(QStringLiteral("setInnerHtml"), id);
    setLast(m_steps, QStringLiteral("value"), html);
    return *this;
}

DomBatch &DomBatch::appendScript(const QString &source, const QString &charset)
{
    add(QStringLiteral("appendScript"), QString());
    setLast(m_steps, QStringLiteral("value"), source);
    // Without a charset the step has no such key at all, rather than an empty one.
    if (!charset.isEmpty())
        setLast(m_steps, QStringLiteral("charset"), charset);
    return *this;
}

DomBatch &DomBatch::inDocument(const QString &address)
{
    // Guards only the steps added after it, so it belongs at the front of the chain.
    add(QStringLiteral("inDocument"), QString());
    setLast(m_steps, QStringLiteral("value"), address);
    return *this;
}

DomBatch &DomBatch::dispatchEvent(const QString &type)
{
    add(QStringLiteral("dispatchEvent"), QString());
    setLast(m_steps, QStringLiteral("value"), type);
    return *this;
}

DomBatch &DomBatch::writeDocument(const QString &html)
{
    add(QStringLiteral("writeDocument"), QString());
    setLast(m_steps, QStringLiteral("value"), html);
    // Holds for the whole batch, earlier steps included, and no call resets it.
    m_needsPageWorld = true;
    return *this;
}
