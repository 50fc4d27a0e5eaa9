// Runs in the client's own script world, after qwebchannel.js. Reports every
// title the page sets (the engine only reports changes, but the console sets
// "HaveKF" again on every cycle and each repeat matters), every message of
// the console and every frame that finishes loading. Setting document.title always replaces the title element's
// text node, so a repeat shows up as a mutation even when the text is equal.
(function () {
    'use strict';
    // Pages without the client's channel have nothing to report to; a chat
    // room's window hears only of what the agent types (drafts, below).
    if (typeof qt === 'undefined' || !qt.webChannelTransport)
        return;
    var bridge = null;
    var channelReady = false;
    var pending = [];
    function send(kind, text) {
        if (bridge)
            bridge[kind](text);
        else if (!channelReady)
            pending.push([kind, text]);
    }

    // The title exactly as the page set it: document.title trims and collapses
    // blanks, and "HaveKF " must not read as "HaveKF".
    function titleText() {
        var title = document.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'title')[0];
        if (!title)
            return '';
        var text = '';
        for (var node = title.firstChild; node; node = node.nextSibling) {
            if (node.nodeType === Node.TEXT_NODE)
                text += node.data;
        }
        return text;
    }
    // Only the title element is watched, and the few places a title element
    // is added to or replaced in (the document, its root, the head), each
    // without its subtree: the rows the console rewrites make no mutation
    // records here.
    // The records the page's changes hand to this world: its own cost, which
    // the client's tests and benchmarks read from here (the page cannot).
    var recordsHanded = 0;
    window.quvaPageObserver = { records: function () { return recordsHanded; } };
    var watchedTitle = null;
    var titleObserver = new MutationObserver(function (records) {
        recordsHanded += records.length;
        send('titleAssigned', titleText());
    });
    var placeObserver = new MutationObserver(function (records) {
        recordsHanded += records.length;
        watchTitle();
    });
    function watchTitle() {
        var title = document.getElementsByTagNameNS('http://www.w3.org/1999/xhtml', 'title')[0] || null;
        if (title !== watchedTitle) {
            titleObserver.disconnect();
            watchedTitle = title;
            if (title) {
                titleObserver.observe(title, { childList: true, subtree: true, characterData: true });
                // A title element that comes with its text is an assignment too.
                send('titleAssigned', titleText());
            }
        }
        // The root and the head may themselves be new (document.write).
        placeObserver.disconnect();
        placeObserver.observe(document, { childList: true });
        if (document.documentElement)
            placeObserver.observe(document.documentElement, { childList: true });
        if (document.head)
            placeObserver.observe(document.head, { childList: true });
    }
    watchTitle();

    // The console's message at the end of each cycle: JSON text, handed on
    // as it came; the client reads it strictly.
    document.addEventListener('quva-console-snapshot', function (event) {
        if (typeof event.detail === 'string')
            send('consoleSnapshot', event.detail);
    }, true);

    document.addEventListener('load', function (event) {
        var frame = event.target;
        if (!(frame instanceof HTMLIFrameElement || frame instanceof HTMLFrameElement))
            return;
        var address = frame.src;
        try { address = frame.contentWindow.location.href; } catch (e) { /* other origin */ }
        send('frameLoaded', address);
    }, true);

    // What the agent types into the text fields of a window whose client
    // asks for it (a chat room's), read at most every 2 s while it changes
    // and handed over whole, so that the client can put it back should the
    // page have to be loaded again. Passwords are never read.
    var drafts = null;
    var DraftInterval = 2000;
    var draftTimer = null;
    var draftReadAt = -Infinity;
    var draftSent = null;
    var draftTextTypes = { '': true, text: true, search: true, email: true, url: true, tel: true, number: true };
    function isDraftField(el) {
        if (el instanceof HTMLTextAreaElement)
            return !el.readOnly && !el.disabled;
        if (el instanceof HTMLInputElement)
            return draftTextTypes[String(el.getAttribute('type') || '').toLowerCase()] === true
                && !el.readOnly && !el.disabled;
        return el instanceof HTMLElement && el.isContentEditable
            && !(el.parentElement && el.parentElement.isContentEditable);
    }
    function draftFields() {
        var fields = [];
        var all = Array.prototype.filter.call(document.querySelectorAll('textarea, input, [contenteditable]'), isDraftField);
        all.forEach(function (el, i) {
            var value = el.isContentEditable ? el.innerText : el.value;
            if (!value || fields.length >= 50)
                return;
            var key = el.id ? 'id:' + el.id : el.getAttribute('name') ? 'name:' + el.getAttribute('name') : '';
            fields.push({ key: key && key.length <= 300 ? key : 'nth:' + i, value: value.substring(0, 100000) });
        });
        return fields;
    }
    function readDraft() {
        draftTimer = null;
        draftReadAt = performance.now();
        var report = JSON.stringify({ fields: draftFields() });
        if (report !== draftSent) {
            draftSent = report;
            drafts.draftChanged(report);
        }
    }
    // A page that sends the text empties its field itself, without an input
    // event: a click or a key is reason enough to look again.
    function draftMayHaveChanged() {
        if (drafts && draftTimer === null)
            draftTimer = setTimeout(readDraft, Math.max(0, DraftInterval - (performance.now() - draftReadAt)));
    }
    ['input', 'change', 'keyup', 'click'].forEach(function (type) {
        document.addEventListener(type, draftMayHaveChanged, true);
    });

    new QWebChannel(qt.webChannelTransport, function (channel) {
        channelReady = true;
        bridge = channel.objects.quvaBridge || null;
        drafts = channel.objects.quvaDrafts || null;
        if (bridge)
            pending.forEach(function (item) { bridge[item[0]](item[1]); });
        pending = [];
    });
})();
