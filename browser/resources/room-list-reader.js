// Reads the console's room list for the client's alerts: how many rooms have
// no agent, the newest of them, and whether the agent is away. Runs in the
// client's own script world, changes nothing, and returns plain data; what it
// finds in the page is never run or put into markup.
(function () {
    'use strict';
    function find(id) {
        var el = document.getElementById(id);
        if (el)
            return el;
        var all = document.querySelectorAll('[id]');
        for (var i = 0; i < all.length; ++i) {
            if (all[i].id.toLowerCase() === id)
                return all[i];
        }
        return null;
    }
    function text(node) {
        return node ? node.textContent.replace(/\s+/g, ' ').trim() : '';
    }
    var found = { console: false, waiting: 0, newestRoom: '', newestTime: '', newestAddress: '', away: false };
    var list = find('online');
    if (!list)
        return found;
    found.console = true;
    found.away = text(find('sta')).indexOf('离开') >= 0;
    var table = list.querySelector('table');
    if (!table)
        return found;
    var newestNumber = -1;
    for (var r = 1; r < table.rows.length; ++r) {
        var cells = table.rows[r].cells;
        if (cells.length < 6)
            continue;
        // The agents' cell of a waiting room holds the red "无客服"; an
        // agent's name is shown as text.
        if (!cells[5].querySelector('font') || text(cells[5]) !== '无客服')
            continue;
        ++found.waiting;
        var room = text(cells[1]);
        // Rooms are numbered as they are made: the highest number is the
        // newest; a list without numbers goes by its order.
        var number = /^\d+$/.test(room) ? Number(room) : -1;
        if (number < newestNumber)
            continue;
        newestNumber = number;
        var link = cells[3].querySelector('a');
        var address = link ? link.getAttribute('data-ip') : null;
        found.newestRoom = room;
        found.newestTime = text(cells[2]);
        found.newestAddress = address !== null ? address.trim() : text(cells[3]).replace(/\s*查看$/, '');
    }
    return found;
})()
