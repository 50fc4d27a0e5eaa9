#pragma once

#include <QJsonArray>
#include <QString>

// A list of document operations that run in order inside the page, in one go.
// The engine only offers asynchronous script calls; bundling the reads and
// writes of one procedure keeps them in the order the procedure gives, and
// every value travels as JSON, never as script text.
//
// Elements are found by id without regard to letter case, as the hosted
// pages expect. The first step that fails ends the batch.
class DomBatch
{
public:
    DomBatch &exists(const QString &id);                  // value: bool
    DomBatch &value(const QString &id);                   // value: string
    DomBatch &setValue(const QString &id, const QString &value);
    DomBatch &setChecked(const QString &id, bool checked);
    DomBatch &setDisabled(const QString &id, bool disabled);
    DomBatch &setInnerHtml(const QString &id, const QString &html);
    DomBatch &focus(const QString &id);
    DomBatch &click(const QString &id);
    // The element's text as shown, blanks at either end left out (value: string).
    DomBatch &text(const QString &id);
    // Clicks the first element inside `id` whose text, blanks at either end
    // left out, is `text`: an entry of a menu that gives its entries no ids.
    DomBatch &clickText(const QString &id, const QString &text);
    DomBatch &submit(const QString &formId);
    // Appends a script element holding `source` to the body; it runs in the page.
    DomBatch &appendScript(const QString &source, const QString &charset = QString());
    // Dispatches a plain event of `type` at the document; the page's own
    // listeners hear it, though the batch runs in another script world.
    DomBatch &dispatchEvent(const QString &type);
    // Replaces the whole document (open, write, close).
    DomBatch &writeDocument(const QString &html);
    // Marks the current document as the client's own settings page, and asks
    // whether it is one (value: bool). The mark lives in the client's own
    // script world, where the page's scripts cannot set it; so neither step
    // may share a batch with writeDocument.
    DomBatch &markSettingsPage();
    DomBatch &isSettingsPage();
    // Marks the current document with `mark` in the client's own script
    // world (value: bool, true when the document did not carry it yet), so
    // that two events about one document act once.
    DomBatch &markOnce(const QString &mark);
    // Runs the rest of the batch only in the document at `address` (its
    // fragment aside); in any other, the batch ends as for a page gone. What
    // one document asked for must not act on the next one.
    DomBatch &inDocument(const QString &address);

    const QJsonArray &steps() const { return m_steps; }
    // Documents are rewritten from the page's own world; everything else can
    // run isolated from the page's scripts.
    bool needsPageWorld() const { return m_needsPageWorld; }

private:
    DomBatch &add(const QString &op, const QString &id);
    QJsonArray m_steps;
    bool m_needsPageWorld = false;
};

struct DomResult
{
    QJsonArray values;   // one entry for each step that ran
    QString error;       // empty when every step ran
    bool pageGone = false;  // the document went away (or was another) before the steps could run
    bool ok() const { return error.isEmpty(); }
    bool flag(qsizetype step) const { return step < values.size() && values.at(step).toBool(); }
    QString text(qsizetype step) const { return step < values.size() ? values.at(step).toString() : QString(); }
};
