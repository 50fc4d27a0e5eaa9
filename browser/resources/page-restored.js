// Runs in the client's own script world in a page that was loaded again
// after its renderer ended: says so in a line at the foot of the page and
// puts back what the agent had typed into its text fields (as the page
// observer reported them). Called as (<this function>)(<arguments as JSON>);
// every text goes into the page as text, never as markup or script.
(function (args) {
    'use strict';
    var textTypes = { '': true, text: true, search: true, email: true, url: true, tel: true, number: true };
    function isTextField(el) {
        if (el instanceof HTMLTextAreaElement)
            return !el.readOnly && !el.disabled;
        if (el instanceof HTMLInputElement)
            return textTypes[String(el.getAttribute('type') || '').toLowerCase()] === true && !el.readOnly && !el.disabled;
        return el instanceof HTMLElement && el.isContentEditable
            && !(el.parentElement && el.parentElement.isContentEditable);
    }
    function textFields() {
        return Array.prototype.filter.call(document.querySelectorAll('textarea, input, [contenteditable]'), isTextField);
    }
    function fieldFor(key) {
        var cut = key.indexOf(':');
        var kind = key.substring(0, cut), name = key.substring(cut + 1);
        var found = null;
        if (kind === 'id')
            found = document.getElementById(name);
        else if (kind === 'name')
            found = document.getElementsByName(name)[0] || null;
        else if (kind === 'nth')
            found = textFields()[Number(name)] || null;
        return found && isTextField(found) ? found : null;
    }
    function valueOf(el) {
        return el.isContentEditable ? el.innerText : el.value;
    }
    function setValue(el, value) {
        if (el.isContentEditable)
            el.textContent = value;
        else
            el.value = value;
        // The page's own handlers hear of it as of typing, and the observer
        // keeps the draft from here on.
        el.dispatchEvent(new Event('input', { bubbles: true }));
    }

    var restored = 0;
    var missing = [];
    (args.fields || []).forEach(function (field) {
        var el = fieldFor(String(field.key));
        var value = String(field.value);
        // What the page itself put into a field meanwhile is not written over.
        if (el && (valueOf(el) === '' || valueOf(el) === value)) {
            setValue(el, value);
            ++restored;
        } else {
            missing.push(value);
        }
    });

    var line = document.getElementById('quvaRestartNotice');
    if (line)
        line.parentNode.removeChild(line);
    line = document.createElement('div');
    line.id = 'quvaRestartNotice';
    line.setAttribute('role', 'status');
    line.style.cssText = 'position:fixed;left:0;right:0;bottom:0;z-index:2147483647;margin:0;'
        + 'padding:4px 28px 4px 8px;background:#fff8d0;color:#333;border-top:1px solid #e0c060;'
        + 'font:12px sans-serif;text-align:left';
    var text = document.createElement('span');
    text.textContent = args.notice + (restored ? args.restoredNotice : '') + (missing.length ? args.missingNotice : '');
    line.appendChild(text);
    if (missing.length) {
        // Nothing typed is lost: what has no field to go back into stays here to copy.
        var kept = document.createElement('textarea');
        kept.readOnly = true;
        kept.rows = 3;
        kept.value = missing.join('\n\n');
        kept.style.cssText = 'display:block;width:100%;box-sizing:border-box;margin-top:4px';
        line.appendChild(kept);
    }
    var close = document.createElement('button');
    close.type = 'button';
    close.textContent = '×';
    close.title = args.closeLabel;
    close.style.cssText = 'position:absolute;top:2px;right:4px;border:0;background:none;cursor:pointer;font:14px sans-serif';
    close.addEventListener('click', function () {
        if (line.parentNode)
            line.parentNode.removeChild(line);
    });
    line.appendChild(close);
    (document.body || document.documentElement).appendChild(line);
    return { restored: restored, missing: missing.length };
})
