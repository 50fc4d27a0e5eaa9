// Runs in the client's own script world, after qwebchannel.js. Reports every
// title the page sets (the engine only reports changes, but the console sets
// "HaveKF" again on every cycle and each repeat matters) and every frame that
// finishes loading. Setting document.title always replaces the title element's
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
    function touchesTitle(record) {
        var node = record.target;
        if (node.nodeName === 'TITLE' || (node.parentNode && node.parentNode.nodeName === 'TITLE'))
            return true;
        // A title element is only ever added to the head (or, without one, the root).
        if (node.nodeName !== 'HEAD' && node.nodeName !== 'HTML')
            return false;
        for (var i = 0; i < record.addedNodes.length; ++i) {
            if (record.addedNodes[i].nodeName === 'TITLE')
                return true;
        }
        return false;
    }
    // The console's notice of a lost connection: while it stands, the client
    // says so outside the page too.
    var connectionLost = false;
    function watchConnection() {
        var lost = !!document.getElementById('quvaConnection');
        if (lost !== connectionLost) {
            connectionLost = lost;
            send('connectionState', lost ? 'lost' : 'ok');
        }
    }
    new MutationObserver(function (records) {
        watchConnection();
        for (var i = 0; i < records.length; ++i) {
            if (touchesTitle(records[i])) {
                send('titleAssigned', titleText());
                return;
            }
        }
    }).observe(document, { childList: true, subtree: true, characterData: true });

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
