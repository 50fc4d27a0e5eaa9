// Runs in the client's own script world, after qwebchannel.js. Reports every
// title the page sets (the engine only reports changes, but the console sets
// "HaveKF" again on every cycle and each repeat matters), every message of
// the console and every frame that finishes loading. Setting document.title always replaces the title element's
// text node, so a repeat shows up as a mutation even when the text is equal.
(function () {
    'use strict';
    // Windows the page opens (a chat room) have no bridge and nothing to report.
    if (typeof qt === 'undefined' || !qt.webChannelTransport)
        return;
    var bridge = null;
    var pending = [];
    function send(kind, text) {
        if (bridge)
            bridge[kind](text);
        else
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

    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.quvaBridge;
        pending.forEach(function (item) { bridge[item[0]](item[1]); });
        pending = [];
    });
})();
