// The agent console: runs in the server's main page once the header and panel
// fragments are in place. It polls the waiting rooms and the site's visitors,
// keeps the agent's on-line state and talks to the desktop client only through
// the document title ("HaveKF", "KFLeft", "loginout") and, at the end of each
// room-list cycle, one "quva-console-snapshot" event whose detail is what the
// console knows as JSON text (see TellClient). The client asks for a cycle at
// once (the machine resumed, the network came back) with a "quva-poll-now"
// event at the document.
//
// Everything the server answers is data: it reaches the page as escaped text
// and the rows' links carry it in data attributes read by delegated listeners,
// so no answer can add markup or script. Command parameters are URL-encoded so
// that texts with "&", "#", "%" or Chinese arrive whole.
//
// The functions below are page globals on purpose: the fragments' inline
// handlers and the main page's menu call them by name.

// ---- the server's pages, the agent's states, the timing --------------------

var RoomListPage = "QuvaSysPage/QuvaRoomlist.asp";
var VisitorListPage = "QuvaSysPage/QuvaInvitation.asp";
var AgentStatePage = "QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=";
var CloseRoomPage = "QuvaSySPage/QuvaCloseKF.asp";
var GuestStatePage = "QuvaSysPage/QuvaSetGuestState.asp";
var ChatRoomPage = "QuvaServer.asp";

// The agent's states as the server knows them.
var AgentStates = { Offline: 0, OnLine: 1, Away: 2, Full: 4 };

var PollInterval = 3000;
// A reply that never ends must not hold its list (nor a connection to the
// server) for good: the engine opens only six connections per server, and
// the agent's commands need one.
var RequestTimeout = 10000;
// Failed cycles of a list in a row before the agent is told its rows are old.
var OutageAfter = 2;
// While the server stays away, cycles come less often, but never further apart than this.
var LongestPoll = 15000;
// How far the wall clock may run ahead of the page's own clock between two
// looks before it counts as a resume from suspend.
var ClockJumpLimit = 2000;
var ClockWatchInterval = 2000;

// ---- state -----------------------------------------------------------------

// A second injection into the same document (two "fresh" titles before the
// first script ran) must not leave two polling chains or two fades behind.
if (typeof SendTimer !== "undefined") clearTimeout(SendTimer);
if (typeof Dtimer !== "undefined" && Dtimer) clearInterval(Dtimer);
if (typeof ConsoleState !== "undefined" && ConsoleState.clockWatch) clearInterval(ConsoleState.clockWatch);

// The server's console kept these as page globals, and its fragments' inline
// handlers still name `invite_ip`: they stay as they were.
var NoticeMsg = "&nbsp;";
var SendTimer = null;
var OnMenu = "B2";
var dis_flag = 0;
var MenuOn = 0;
var aa = 0;
var bb = 100;
var Dtimer = null;
var invite_ip = "";
var Obj = "";
var pX = 0;
var pY = 0;

// Per list: the request in flight, its failures in a row, when it last answered.
function ListLink(container) {
    return { request: null, failures: 0, lastGood: Date.now(), container: container };
}

// Everything else the console keeps, in one place.
var ConsoleState = {
    // A cycle left over from "满员" must not restart polling once the agent has gone away.
    agentState: AgentStates.OnLine,
    // The lists' links to the server, by page, and the delay until the next cycle.
    listLinks: {},
    pollDelay: PollInterval,
    // Set once the server has answered with its login page: nothing polls any more.
    sessionLost: false,
    // The notice as last written; rewritten when it differs or the page replaced it.
    noticeShown: { box: null, markup: null, first: null, last: null },
    // The time of the oldest answer of a list shown as old while the
    // connection notice stands, else null.
    noticeSince: null,
    // The rooms without an agent in the room list shown last, as the client
    // gets them, and the ids of the rooms an agent has taken.
    waitingShown: [],
    takenShown: [],
    // The wall clock and the page's clock at the last look, and the look's interval.
    clockSeen: null,
    clockWatch: null,
    // The pointer that pressed last, for the dialog drag's capture.
    lastPointerId: null
};
ConsoleState.listLinks[RoomListPage] = ListLink("online");
ConsoleState.listLinks[VisitorListPage] = ListLink("invite");

function ConsoleElement(id) {
    return typeof $ === "function" ? $(id) : document.getElementById(id);
}

var ConsoleEntities = { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&#39;" };

var ConsoleSpecial = /[&<>"']/;

function HtmlText(value) {
    if (value === undefined || value === null)
        return "";
    var text = String(value);
    // Most fields hold nothing to escape; the test is far cheaper than the replace.
    if (!ConsoleSpecial.test(text))
        return text;
    return text.replace(/[&<>"']/g, function (ch) { return ConsoleEntities[ch]; });
}

// A command is a request whose answer is not read, as the main page's FrmCmd
// makes it. The console makes it itself, so that a command the server never
// answers is given up after the polls' time instead of holding one of the
// engine's few connections to the server for good: a handful of those and
// no command or poll would reach the server any more. keepalive lets the
// command sent while the page unloads still arrive.
function SendCommand(address) {
    if (typeof fetch !== "function" || typeof AbortController !== "function") {
        if (typeof FrmCmd === "function")
            FrmCmd(address);
        return;
    }
    var abort = new AbortController();
    var timer = setTimeout(function () { abort.abort(); }, RequestTimeout);
    var done = function () { clearTimeout(timer); };
    try {
        // The body is read to its end too: a reply that trickles holds its connection as long.
        fetch(new URL(address, document.baseURI).href,
            { credentials: "same-origin", cache: "no-store", keepalive: true, signal: abort.signal })
            .then(function (response) { return response.arrayBuffer(); })
            .then(done, done);
    } catch (e) {
        done();
    }
}

function Query(value) {
    return encodeURIComponent(value === undefined || value === null ? "" : String(value));
}

// The body's height as the panel sees it: the visible page, not its content.
function BodyHeight() {
    return window.innerHeight || document.body.clientHeight;
}

function FitPanel() {
    var cell = ConsoleElement("maintd");
    var height = BodyHeight();
    if (cell && height > 96)
        cell.style.height = (height - 96) + "px";
}

// Most cycles say again what the page already shows. Writing it anyway is a
// change to the engine all the same (mutation records, style and layout work
// every 3 s for as long as the agent is logged in), so only changes are written.
function SetClass(element, name) {
    if (element.className !== name)
        element.className = name;
}

function SetDisplay(element, value) {
    if (element.style.display !== value)
        element.style.display = value;
}

function SetNotice(markup) {
    var box = ConsoleElement("notice");
    if (!box)
        return;
    var shown = ConsoleState.noticeShown;
    if (shown.box === box && shown.markup === markup && box.firstChild === shown.first && box.lastChild === shown.last)
        return;
    box.innerHTML = markup;
    ConsoleState.noticeShown = { box: box, markup: markup, first: box.firstChild, last: box.lastChild };
}

// ---- polling ---------------------------------------------------------------

function main() {
    if (ConsoleState.agentState === AgentStates.Away || ConsoleState.sessionLost)
        return;
    // Armed before the requests leave, so no answer can stop the cycle.
    clearTimeout(SendTimer);
    ConsoleState.pollDelay = NextPollDelay();
    SendTimer = setTimeout(main, ConsoleState.pollDelay);
    Ajax_a(RoomListPage);
    Ajax_a(VisitorListPage);
}

// The regular 3 s while any list answers; longer while every list fails.
function NextPollDelay() {
    var fewest = Infinity;
    for (var page in ConsoleState.listLinks)
        fewest = Math.min(fewest, ConsoleState.listLinks[page].failures);
    if (fewest < OutageAfter)
        return PollInterval;
    return Math.min(LongestPoll, PollInterval * (fewest - OutageAfter + 2));
}

// A cycle now (the machine resumed, the network came back), then the usual cadence.
function PollNow() {
    if (ConsoleState.agentState === AgentStates.Away || ConsoleState.sessionLost)
        return;
    main();
}

function Ajax_a(page) {
    var link = ConsoleState.listLinks[page];
    // A list still waiting for its answer is not asked again.
    if (link && link.request)
        return;
    try {
        var request = typeof createXMLHttps === "function" ? createXMLHttps() : new XMLHttpRequest();
        request.open("POST", page, true);
        request.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        request.timeout = RequestTimeout;
        request.onreadystatechange = function () {
            if (request.readyState !== 4)
                return;
            if (link)
                link.request = null;
            // Status 0 means nothing arrived (refused, reset, timed out): the
            // list stays as it was.
            if (request.status === 0) {
                ListFailed(link);
                return;
            }
            var answer = request.responseText || "";
            if (IsLoginAnswer(request, answer)) {
                LoseSession();
                return;
            }
            // An error page (the server's, or a proxy's in front of it) read
            // as a list would say that nobody waits while customers do: it is
            // an outage like any other, and the last good list stays.
            if (request.status !== 200 || !HasListForm(page, answer)) {
                ListFailed(link);
                return;
            }
            ListAnswered(link);
            if (page === RoomListPage)
                RenderRoomList(answer);
            else
                RenderVisitorList(answer);
        };
        if (link)
            link.request = request;
        request.send("");
    } catch (e) {
        if (link)
            link.request = null;
        ListFailed(link);
    }
}

// A list's own form: an answer too short to hold a record for an empty list,
// else records after "||". The server's text comes first, never markup.
function HasListForm(page, answer) {
    var kind = page === RoomListPage ? RoomListKind : VisitorListKind;
    if (kind.isEmpty(answer))
        return true;
    return answer.indexOf("||") >= 0 && !/^\s*</.test(answer);
}

// The server answers a session it no longer knows with its login page, after
// a redirect or in place. The answer of a list begins with the server's own
// text, never with markup, so a visitor's page address cannot look like a form.
function IsLoginAnswer(request, answer) {
    var login = new URL("Login.asp", location.href).href.toLowerCase();
    var final = String(request.responseURL || "").split("#")[0].split("?")[0].toLowerCase();
    if (final === login)
        return true;
    if (!/^\s*</.test(answer))
        return false;
    var form = new DOMParser().parseFromString(answer, "text/html");
    var fields = form.querySelectorAll("input, select, textarea");
    for (var i = 0; i < fields.length; ++i) {
        if (String(fields[i].id).toLowerCase() === "admin" || String(fields[i].name).toLowerCase() === "admin")
            return true;
    }
    return false;
}

// Polling stops for good; the client, told so, shows the login page and
// tells the agent.
function LoseSession() {
    if (ConsoleState.sessionLost)
        return;
    ConsoleState.sessionLost = true;
    clearTimeout(SendTimer);
    TellClient();
}

function ListFailed(link) {
    if (!link)
        return;
    link.failures += 1;
    ShowConnectionState();
}

function ListAnswered(link) {
    if (!link)
        return;
    var wasOut = link.failures >= OutageAfter;
    link.failures = 0;
    link.lastGood = Date.now();
    if (wasOut)
        ShowConnectionState();
    // Back at the usual cadence at once, not after what is left of a long wait.
    if (ConsoleState.pollDelay > PollInterval && ConsoleState.agentState !== AgentStates.Away && !ConsoleState.sessionLost) {
        clearTimeout(SendTimer);
        ConsoleState.pollDelay = PollInterval;
        SendTimer = setTimeout(main, PollInterval);
    }
}

function TwoDigits(n) {
    return (n < 10 ? "0" : "") + n;
}

function ClockText(time) {
    var t = new Date(time);
    return TwoDigits(t.getHours()) + ":" + TwoDigits(t.getMinutes()) + ":" + TwoDigits(t.getSeconds());
}

// A list that has not been refreshed for two cycles is shown as old, and a
// notice above the lists says so, with the time of the last good answer. The
// client hears of the notice coming and going, to say so outside the page.
function ShowConnectionState() {
    var oldest = null;
    for (var page in ConsoleState.listLinks) {
        var link = ConsoleState.listLinks[page];
        var old = link.failures >= OutageAfter;
        var container = ConsoleElement(link.container);
        if (container && container.classList.contains("quva-stale") !== old)
            container.classList.toggle("quva-stale", old);
        if (old && (oldest === null || link.lastGood < oldest))
            oldest = link.lastGood;
    }
    ConsoleState.noticeSince = oldest;
    var notice = document.getElementById("quvaConnection");
    if (oldest === null) {
        if (notice) {
            notice.parentNode.removeChild(notice);
            TellClient();
        }
        return;
    }
    var rooms = ConsoleElement("online");
    if (!notice && rooms && rooms.parentNode) {
        notice = document.createElement("div");
        notice.id = "quvaConnection";
        rooms.parentNode.insertBefore(notice, rooms.parentNode.firstChild);
        TellClient();
    }
    var text = "与服务器的连接中断，正在重试…（最后一次收到答复：" + ClockText(oldest) + "）";
    if (notice && notice.textContent !== text)
        notice.textContent = text;
}

// ---- what the client is told ----------------------------------------------

function WaitingRoomOf(record) {
    var f = record.split("|");
    var occupants = String(f[5]);
    var cut = occupants.indexOf("$");
    var guests = (cut < 0 ? occupants : occupants.substring(0, cut)).split(",");
    return {
        id: String(f[0]),
        created: String(f[1]),
        visitorAddress: String(f[2]),
        guests: guests.filter(function (guest) { return guest !== ""; })
    };
}

// One message with all the client needs to know: the waiting rooms, the
// agent's state, the connection notice and the session. Sent at the end of
// every room-list cycle and whenever one of them changes between cycles. It
// is JSON text, so that it reaches the client's own script world as it was
// sent.
function TellClient() {
    var snapshot = {
        waiting: ConsoleState.waitingShown,
        takenRooms: ConsoleState.takenShown,
        agentAway: ConsoleState.agentState === AgentStates.Away,
        connectionLost: ConsoleState.noticeSince !== null,
        lostSinceMs: ConsoleState.noticeSince === null ? 0 : ConsoleState.noticeSince,
        sessionLost: ConsoleState.sessionLost
    };
    document.dispatchEvent(new CustomEvent("quva-console-snapshot", { detail: JSON.stringify(snapshot) }));
}

// Timers stand still while the machine sleeps, and the wall clock does not:
// a wall clock far ahead of the page's own clock means the machine resumed,
// and the lists it shows are as old as the sleep.
function WatchClock() {
    var now = { wall: Date.now(), page: performance.now() };
    var seen = ConsoleState.clockSeen;
    ConsoleState.clockSeen = now;
    if (seen && (now.wall - seen.wall) - (now.page - seen.page) > ClockJumpLimit)
        PollNow();
}

function Records(answer) {
    return answer.split("||").slice(1);
}

// Most cycles bring nearly the answer of the cycle before. A row depends on
// its record and its number alone, so rows of records that are still there
// are kept, and rows of records that left are reused for new ones: building
// a thousand rows every cycle would keep the page busy for a noticeable part
// of each second.
var RoomListShown = {};
var VisitorListShown = {};

// The list still holds what was rendered into it last.
function ListIntact(shown, container) {
    return !!shown.first && shown.container === container
        && container.firstChild === shown.first && container.lastChild === shown.last;
}

// Creating rows is what costs, and laying them out after the task costs
// more again (several times the script's time for new rows): a thousand new
// rows keep a busy machine's page for well over 100 ms. A list that needs
// many new or rewritten rows is therefore built over several tasks, each after
// the engine has shown the one before, so that the page still answers a click
// while it fills. A part ends once its script time so far and the layout its
// rows will cost (learnt from the parts before) fill `PartTaskTime`; it is
// never smaller than `PartRowsAtLeast`, so that a slow machine still gets on,
// nor larger than `PartRowsAtMost`, so that a fast one still answers at once.
var PartTaskTime = 40;
var PartRowsAtLeast = 20;
var PartRowsAtMost = 200;
// What a row costs before the page has built any part: script and layout, ms.
var DefaultRowCost = { script: 0.1, layout: 0.25 };

function PageClock() {
    return typeof performance === "object" && performance.now ? performance.now() : Date.now();
}

// A hidden page lays nothing out until it is shown again.
function PageHidden() {
    return document.visibilityState === "hidden";
}

function ScriptCostOnly(cost) {
    return { script: (cost || DefaultRowCost).script, layout: 0 };
}

// One task's part of a list, from `start` on the page's clock, with what a
// row cost in the parts before.
function ListPart(start, cost) {
    this.start = start;
    this.cost = cost || DefaultRowCost;
    this.made = 0;
}

// Whether another row fits into the part at `now`.
ListPart.prototype.more = function (now) {
    if (this.made >= PartRowsAtMost)
        return false;
    return this.made < PartRowsAtLeast || now - this.start + (this.made + 1) * this.cost.layout < PartTaskTime;
};

// How many rows parsed at once fit into the part at `now`.
ListPart.prototype.rowsToParse = function (now) {
    var fit = Math.floor((PartTaskTime - (now - this.start)) / (this.cost.script + this.cost.layout));
    return Math.max(PartRowsAtLeast, Math.min(PartRowsAtMost, fit));
};

// Rows a part needs before its time can say that rows cost more.
var PartRowsToLearnMore = 100;

// What a row cost, learnt from a part: its script, or the frame that laid it
// out. Part of that time is the same for a part of any size (the frame lays
// out and paints the list around the new rows too), so a part's time per row
// is only an upper bound: any part may make the cost lower, only a part of
// many rows higher. Else smaller parts would seem dearer per row, and make
// the next parts smaller still.
function LearnRowCost(shown, what, rows, ms) {
    if (rows < PartRowsAtLeast || !(ms > 0))
        return;
    var cost = shown.rowCost || (shown.rowCost = { script: DefaultRowCost.script, layout: DefaultRowCost.layout });
    var seen = ms / rows;
    if (seen > cost[what] && rows < PartRowsToLearnMore)
        return;
    // Halfway to the new figure, which counts at most twice the old one: a
    // frame held up by something else (a garbage collection, another
    // program) shrinks the next parts a little, not down to the smallest.
    cost[what] = (cost[what] + Math.min(seen, 2 * cost[what])) / 2;
}

// A frame comes only while the page is shown: a hidden page goes on at once,
// and a page hidden meanwhile after this long.
var FrameWaitLimit = 100;

// Calls `then` once the engine has shown the changes made so far, with the
// time the frame took (style, layout and paint), or null for a hidden page.
function AfterNextFrame(then) {
    var called = false;
    var frameStart = null;
    function once() {
        if (called)
            return;
        called = true;
        clearTimeout(fallback);
        then(frameStart === null ? null : PageClock() - frameStart);
    }
    var fallback = setTimeout(once, PageHidden() ? 0 : FrameWaitLimit);
    if (typeof requestAnimationFrame === "function") {
        requestAnimationFrame(function () {
            frameStart = PageClock();
            setTimeout(once, 0);
        });
    }
}

// Renders an answer into a list (the kind gives the texts and rows) and
// hands the records it holds to `done` once the list shows all of them.
function RenderList(kind, shown, container, answer, done) {
    var part = new ListPart(PageClock(), PageHidden() ? ScriptCostOnly(shown.rowCost) : shown.rowCost);
    answer = String(answer);
    // A newer answer takes the place of one still being built.
    shown.pending = null;
    if (!container)
        return done([]);
    if (shown.answer === answer && ListIntact(shown, container))
        return done(shown.records);
    var records = kind.isEmpty(answer) ? [] : Records(answer);
    var markupAt = RowMarkups(kind, shown, answer, records);
    var placed = records.length;
    var table = null;
    if (kind.isEmpty(answer))
        container.innerHTML = kind.emptyText;
    else if (ListIntact(shown, container) && shown.table
             && (placed = UpdateRows(kind, shown, records, markupAt, part)) >= 0)
        table = shown.table;
    else {
        shown.spares = null;
        // Every row is new: its markup is made first, so that the part counts it.
        MakeMarkups(records.length, markupAt, function () { return true; });
        placed = Math.min(records.length, part.rowsToParse(PageClock()));
        var parsing = PageClock();
        table = FillTable(kind, shown, container, records.slice(0, placed), markupAt);
        part.made = placed;
        LearnRowCost(shown, "script", placed, PageClock() - parsing);
        // Rows that cannot be told apart cannot be added to later either.
        if (!table && placed < records.length) {
            placed = records.length;
            table = FillTable(kind, shown, container, records, markupAt);
        }
    }
    shown.table = table;
    shown.container = container;
    shown.first = container.firstChild;
    shown.last = container.lastChild;
    // The rows still to come count for the widths from the start, so the
    // columns are laid out again at most once, while the list is short.
    var coming = [];
    if (table) {
        for (var c = placed; c < records.length; ++c) {
            try {
                coming.push(markupAt(c));
            } catch (e) {
                // Such a record is left out of the list too.
            }
        }
    }
    try {
        FitColumns(kind, shown, container, table, coming);
    } catch (e) {
        // The columns keep the widths they have; the list still shows the answer.
    }
    if (placed < records.length) {
        shown.answer = null;
        shown.records = records.slice(0, placed);
        var pending = {};
        shown.pending = pending;
        var widthWrites = ColumnStyle.widths.writes;
        AfterNextFrame(function (frameMs) {
            // New column widths lay out every row of the list, not just the part's.
            if (ColumnStyle.widths.writes === widthWrites)
                LearnRowCost(shown, "layout", part.made, frameMs);
            if (shown.pending === pending)
                kind.render(answer);
        });
        return;
    }
    shown.answer = answer;
    shown.records = records;
    shown.spares = null;
    shown.markups = null;
    done(records);
}

// The markup of the records `wanted` says, made ahead; a record that cannot be read is left out later.
function MakeMarkups(count, markupAt, wanted) {
    for (var i = 0; i < count; ++i) {
        if (!wanted(i))
            continue;
        try {
            markupAt(i);
        } catch (e) {
            // FillTable and MakeRow leave such a record out.
        }
    }
}

// The markup of each record's row, made once per answer however many tasks build it.
function RowMarkups(kind, shown, answer, records) {
    if (!shown.markups || shown.markups.answer !== answer)
        shown.markups = { answer: answer, list: [] };
    var list = shown.markups.list;
    return function (i) {
        return list[i] || (list[i] = kind.row(i + 1, records[i]));
    };
}

function RowsByRecord(map, record, row) {
    var rows = map.get(record);
    if (rows)
        rows.push(row);
    else
        map.set(record, [row]);
}

// A row's markup written as fixed pieces and values. Rows whose fixed pieces
// are the same (the same shape) differ only in texts and attribute values, so
// a row that is no longer needed can become the row of another record by
// setting those few values: creating the elements of a thousand rows (their
// icons most of all) costs far more than changing their texts.
function RowMarkup() {
    this.html = "";
    this.key = "";
    this.values = [];
    this.numberSlot = -1;
    this.plain = true;
}

RowMarkup.prototype.fixed = function (markup) {
    this.html += markup;
    this.key += markup;
    return this;
};

// A text as the document holds it and, where it differs from the text
// escaped, as it is written in the markup. An empty text adds no node, so
// it belongs to the shape, not to the values.
RowMarkup.prototype.text = function (value, markup) {
    var text = value === undefined || value === null ? "" : String(value);
    if (text === "")
        return this;
    // The parser turns these into something else; such rows are only ever parsed.
    if (/[\0\r]/.test(text))
        this.plain = false;
    this.html += markup === undefined ? HtmlText(text) : markup;
    this.key += "\u0001";
    this.values.push(text);
    return this;
};

// A text shown in a cell, isolated from the cell's own words: an address
// that carries a direction override turns itself around, never "查看" or
// the commands beside it.
RowMarkup.prototype.data = function (value, markup) {
    return this.fixed("<bdi>").text(value, markup).fixed("</bdi>");
};

RowMarkup.prototype.number = function (number) {
    this.numberSlot = this.values.length;
    return this.text(number);
};

// Where each value of a shape lands in its row: a text node or an attribute,
// found by parsing the shape once with markers in place of the values.
function RowShape(kind, key) {
    var shape = kind.shapes.get(key);
    if (shape)
        return shape;
    // Shapes come from a handful of choices per row; many more means odd answers.
    if (kind.shapes.size > 500)
        kind.shapes.clear();
    shape = { key: key, row: null, slots: null };
    kind.shapes.set(key, shape);
    return shape;
}

var SlotMarker = /\uE000(\d+)\uE001/g;

function SlotPieces(text, found) {
    var pieces = [];
    var at = 0;
    SlotMarker.lastIndex = 0;
    for (var m = SlotMarker.exec(text); m; m = SlotMarker.exec(text)) {
        pieces.push(text.substring(at, m.index), Number(m[1]));
        found[Number(m[1])] = true;
        at = m.index + m[0].length;
    }
    if (!pieces.length)
        return null;
    pieces.push(text.substring(at));
    return pieces;
}

function FindSlots(node, path, slots, found) {
    if (node.nodeType === Node.TEXT_NODE) {
        var pieces = SlotPieces(node.nodeValue, found);
        if (pieces)
            slots.push({ path: path, attr: null, pieces: pieces });
        return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE)
        return;
    for (var a = 0; a < node.attributes.length; ++a) {
        var attrPieces = SlotPieces(node.attributes[a].value, found);
        if (attrPieces)
            slots.push({ path: path, attr: node.attributes[a].name, pieces: attrPieces });
    }
    for (var c = 0; c < node.childNodes.length; ++c)
        FindSlots(node.childNodes[c], path.concat(c), slots, found);
}

// False when the shape cannot be filled in (its rows are then parsed).
function PrepareShape(shape) {
    if (shape.slots)
        return true;
    if (shape.row === false)
        return false;
    var fixed = shape.key.split("\u0001");
    var html = fixed[0];
    for (var i = 1; i < fixed.length; ++i)
        html += "\uE000" + (i - 1) + "\uE001" + fixed[i];
    var holder = document.createElement("tbody");
    holder.innerHTML = html;
    var row = holder.firstChild;
    var slots = [];
    var found = [];
    if (row && holder.childNodes.length === 1 && row.tagName === "TR")
        FindSlots(row, [], slots, found);
    for (var s = 0; s < fixed.length - 1; ++s) {
        if (!found[s]) {
            shape.row = false;
            return false;
        }
    }
    shape.row = row;
    shape.slots = slots;
    return true;
}

function SlotText(slot, values) {
    var text = slot.pieces[0];
    for (var p = 1; p < slot.pieces.length; p += 2)
        text += values[slot.pieces[p]] + slot.pieces[p + 1];
    return text;
}

function SlotChanged(slot, values, before) {
    for (var p = 1; p < slot.pieces.length; p += 2) {
        if (values[slot.pieces[p]] !== before[slot.pieces[p]])
            return true;
    }
    return false;
}

// Writes the values into a row of the shape; with `before`, only those that changed.
function FillRow(row, shape, values, before) {
    for (var s = 0; s < shape.slots.length; ++s) {
        var slot = shape.slots[s];
        if (before && !SlotChanged(slot, values, before))
            continue;
        var node = row;
        for (var d = 0; d < slot.path.length; ++d)
            node = node.childNodes[slot.path[d]];
        if (slot.attr === null)
            node.nodeValue = SlotText(slot, values);
        else
            node.setAttribute(slot.attr, SlotText(slot, values));
    }
}

// What a row was built from: its shape (null when it was only parsed), values and number slot.
function RowOrigin(kind, markup) {
    return {
        shape: markup.plain ? RowShape(kind, markup.key) : null,
        values: markup.values,
        numberSlot: markup.numberSlot,
        extents: markup.extents || null
    };
}

// The whole table from markup; null when its rows cannot be told apart later.
function FillTable(kind, shown, container, records, markupAt) {
    var parts = [kind.head];
    var shownRecords = [];
    var origins = [];
    for (var i = 0; i < records.length; ++i) {
        try {
            var markup = markupAt(i);
            parts.push(markup.html);
            shownRecords.push(records[i]);
            origins.push(RowOrigin(kind, markup));
        } catch (e) {
            // A record that cannot be read is left out; the others still show.
        }
    }
    parts.push("</table>");
    container.innerHTML = parts.join("");
    var table = container.firstChild;
    shown.byRecord = new Map();
    if (shownRecords.length !== records.length || !table || table.tagName !== "TABLE"
        || table.tBodies.length !== 1 || table.rows.length !== records.length + 1)
        return null;
    for (var k = 0; k < shownRecords.length; ++k) {
        var row = table.rows[k + 1];
        row.quvaOrigin = origins[k];
        RowsByRecord(shown.byRecord, shownRecords[k], row);
    }
    return table;
}

// A kept row under another number: only its number changes.
function Renumber(row, number) {
    var origin = row.quvaOrigin;
    var text = String(number);
    if (!origin || origin.numberSlot < 0 || origin.values[origin.numberSlot] === text)
        return true;
    if (!origin.shape || !PrepareShape(origin.shape))
        return false;
    var values = origin.values.slice();
    values[origin.numberSlot] = text;
    FillRow(row, origin.shape, values, origin.values);
    origin.values = values;
    origin.extents = null;
    return true;
}

// The row for a record that has none: a row that left, of the same shape,
// with its values changed, else a copy of the shape's row filled in, else parsed.
// Undefined once the part has no room left, null when the row cannot be made.
function MakeRow(kind, markup, pool, part) {
    if (!part.more(PageClock()))
        return undefined;
    ++part.made;
    var origin = RowOrigin(kind, markup);
    var shape = origin.shape;
    var usable = shape && PrepareShape(shape);
    var spare = usable ? pool.get(shape.key) : null;
    if (spare && spare.length) {
        var row = spare.shift();
        FillRow(row, shape, origin.values, row.quvaOrigin.values);
        row.quvaOrigin = origin;
        return row;
    }
    if (usable) {
        var copy = shape.row.cloneNode(true);
        FillRow(copy, shape, origin.values, null);
        copy.quvaOrigin = origin;
        return copy;
    }
    var holder = document.createElement("tbody");
    holder.innerHTML = markup.html;
    if (holder.rows.length !== 1 || holder.childNodes.length !== 1)
        return null;
    holder.firstChild.quvaOrigin = origin;
    return holder.firstChild;
}

// Puts the rows in the answer's order, keeping those whose record is
// unchanged, and making or rewriting as many rows as the part has room for.
// Returns how many records the list now shows from the first on, -1 when the
// table must be built anew. Rows that left and are not rewritten yet are kept
// aside for the next task: a list rewritten over several tasks shows the new
// answer from its top, and a change of the column widths lays out only those
// rows (rows left in place below cost a whole layout of the list then).
function UpdateRows(kind, shown, records, markupAt, part) {
    var body = shown.table.tBodies[0];
    var header = body && body.rows[0];
    if (!header || shown.table.tBodies.length !== 1)
        return -1;
    var order = new Array(records.length);
    var kept = new Set();
    for (var i = 0; i < records.length; ++i) {
        var rows = shown.byRecord.get(records[i]);
        var row = rows && rows.length ? rows.shift() : null;
        if (row && Renumber(row, i + 1)) {
            order[i] = row;
            kept.add(row);
        }
    }
    // Rows whose record left, by shape, in the order they stand, then
    // those an earlier task of this answer took out.
    var pool = new Map();
    var leaving = [];
    for (var old = header.nextSibling; old; old = old.nextSibling)
        leaving.push(old);
    leaving = leaving.concat(shown.spares || []);
    for (var l = 0; l < leaving.length; ++l) {
        var origin = leaving[l].quvaOrigin;
        if (kept.has(leaving[l]) || !origin || !origin.shape)
            continue;
        var spare = pool.get(origin.shape.key);
        if (spare)
            spare.push(leaving[l]);
        else
            pool.set(origin.shape.key, [leaving[l]]);
    }
    // The markup of every row to make, now or in a later part, counts for this part.
    MakeMarkups(records.length, markupAt, function (i) { return !order[i]; });
    var making = PageClock();
    try {
        for (var f = 0; f < records.length; ++f) {
            if (!order[f])
                order[f] = MakeRow(kind, markupAt(f), pool, part);
            if (order[f] === undefined) {
                order.length = f;
                break;
            }
            if (!order[f])
                return -1;
        }
    } catch (e) {
        return -1;
    }
    LearnRowCost(shown, "script", part.made, PageClock() - making);
    // Rows that stay are left where they are; moving every row would cost
    // nearly as much as building it.
    var used = new Set(order);
    var spares = [];
    if (order.length < records.length)
        pool.forEach(function (spare) { spares = spares.concat(spare); });
    shown.spares = spares;
    for (var gone = header.nextSibling; gone;) {
        var next = gone.nextSibling;
        if (!used.has(gone))
            body.removeChild(gone);
        gone = next;
    }
    var byRecord = new Map();
    var cursor = header.nextSibling;
    for (var r = 0; r < order.length; ++r) {
        var placed = order[r];
        if (placed === cursor)
            cursor = cursor.nextSibling;
        else
            body.insertBefore(placed, cursor);
        // As a newly built row would be: not lit up.
        if (placed.className !== "kf")
            placed.className = "kf";
        RowsByRecord(byRecord, records[r], placed);
    }
    shown.byRecord = byRecord;
    return order.length;
}

// ---- column widths ---------------------------------------------------------

// A table laid out automatically takes its column widths from every cell of
// every row: the engine goes through all of them on each change, and lays
// out every row again whenever a width moves (over 100 ms for a thousand rows
// on a busy machine), as it does at nearly every part of a list built in
// parts. The lists are therefore laid out with fixed columns whose widths are
// those the automatic layout finds: the engine lays out, out of sight, a copy
// of the header and of the rows with the widest cells of each column (which
// decide the widths of the whole list, rows still to come included), and the
// widths of that copy go to the list. So a part of a list lays out its own
// rows only, and a wider window or a longer text still widens the columns as
// before.

// The rows kept per column and per measure (whole text, longest word): the
// widest row by characters is nearly always the widest on screen, and a few
// more make up for letters of other widths.
var WidestPerColumn = 3;

// How wide a text is in characters (a Chinese character counts twice), and
// its longest stretch that cannot wrap.
function TextExtent(text) {
    var whole = 0, word = 0, longest = 0;
    for (var i = 0; i < text.length; ++i) {
        var code = text.charCodeAt(i);
        if (code >= 0x2e80) {
            whole += 2;
            word = 0;
            longest = Math.max(longest, 2);
        } else {
            whole += 1;
            word = code === 32 || code === 9 || code === 10 ? 0 : word + 1;
            longest = Math.max(longest, word);
        }
    }
    return [whole, longest];
}

// A row's texts per cell, from what it was built of (its shape and values)
// where that is known, else from its cells.
function CellTexts(origin, cells) {
    var shape = origin && origin.shape;
    if (!shape || !PrepareShape(shape))
        return Array.prototype.map.call(cells(), function (cell) { return cell.textContent; });
    if (!shape.cellTexts) {
        // The shape's own text of each cell, and the values written into its text nodes.
        shape.cellTexts = Array.prototype.map.call(shape.row.cells, function (cell) {
            return { fixed: cell.textContent.replace(SlotMarker, ""), slots: [] };
        });
        shape.slots.forEach(function (slot) {
            var node = slot.path.length > 1 ? shape.row.childNodes[slot.path[0]] : null;
            var cell = shape.cellTexts[Array.prototype.indexOf.call(shape.row.cells, node)];
            if (slot.attr === null && cell)
                cell.slots.push(slot);
        });
    }
    return shape.cellTexts.map(function (cell) {
        var text = cell.fixed;
        for (var k = 0; k < cell.slots.length; ++k)
            text += SlotText(cell.slots[k], origin.values);
        return text;
    });
}

// A row of the copy for a record not in the list yet.
function CopyRow(kind, markup) {
    var shape = markup.plain ? RowShape(kind, markup.key) : null;
    if (shape && PrepareShape(shape)) {
        var row = shape.row.cloneNode(true);
        FillRow(row, shape, markup.values, null);
        return row;
    }
    var holder = document.createElement("tbody");
    holder.innerHTML = markup.html;
    return holder.rows.length === 1 ? holder.rows[0] : null;
}

// The measures of a row of the list, kept with what it was built from.
function RowExtents(row) {
    var origin = row.quvaOrigin || (row.quvaOrigin = { shape: null, values: [], numberSlot: -1 });
    if (!origin.extents)
        origin.extents = CellTexts(origin, function () { return row.cells; }).map(TextExtent);
    return origin.extents;
}

// The measures of a row still to come; its row takes them over when it is made.
function MarkupExtents(kind, markup) {
    if (!markup.extents) {
        markup.extents = CellTexts(RowOrigin(kind, markup), function () {
            var made = CopyRow(kind, markup);
            return made ? made.cells : [];
        }).map(TextExtent);
    }
    return markup.extents;
}

// Per column, the widest few by each measure. A source is a row of the list
// or the markup of a row to come, with its measures.
function WidestSources(sources) {
    var best = [];
    sources.forEach(function (source) {
        var extents = source.extents;
        for (var c = 0; c < extents.length; ++c) {
            for (var m = 0; m < 2; ++m) {
                var list = best[2 * c + m] || (best[2 * c + m] = []);
                var size = extents[c][m];
                if (list.length === WidestPerColumn && size <= list[list.length - 1].size)
                    continue;
                var at = list.length;
                while (at > 0 && list[at - 1].size < size)
                    --at;
                list.splice(at, 0, { size: size, source: source });
                if (list.length > WidestPerColumn)
                    list.pop();
            }
        }
    });
    var chosen = new Set();
    best.forEach(function (list) { list.forEach(function (entry) { chosen.add(entry.source); }); });
    return Array.from(chosen);
}

// Two style sheets: one makes a list's columns fixed and takes their widths
// from custom properties of its header row, the other gives those. A new
// width then changes a rule of rows only: rewriting a rule of cells would
// make the engine restyle every cell of the list, which costs as much as
// laying them out.
var ColumnStyle = { layout: { id: "quva-columns", element: null, rules: {}, writes: 0 },
                    widths: { id: "quva-column-widths", element: null, rules: {}, writes: 0 } };

function WriteStyleRule(sheet, key, rule) {
    if ((sheet.rules[key] || "") === rule && (!rule || (sheet.element && sheet.element.isConnected)))
        return;
    if (rule)
        sheet.rules[key] = rule;
    else
        delete sheet.rules[key];
    var element = sheet.element;
    if (!element || !element.isConnected) {
        element = document.createElement("style");
        element.id = sheet.id;
        (document.head || document.documentElement).appendChild(element);
        sheet.element = element;
    }
    element.textContent = Object.keys(sheet.rules).map(function (name) { return sheet.rules[name]; }).join("\n");
    ++sheet.writes;
}

// The widths the copy was laid out with, as fixed widths of the list's
// columns; no widths, the list's own automatic layout.
function WriteColumnWidths(container, widths) {
    var table = "#" + CSS.escape(container.id) + ">table";
    var header = table + ">tbody>tr:first-child";
    var layout = "";
    var values = "";
    if (widths) {
        layout = table + "{table-layout:fixed}";
        values = header + "{";
        for (var c = 0; c < widths.length; ++c) {
            layout += header + ">td:nth-child(" + (c + 1) + "){width:var(--quva-column-" + (c + 1)
                + ");box-sizing:border-box}";
            values += (c ? ";" : "") + "--quva-column-" + (c + 1) + ":" + widths[c] + "px";
        }
        values += "}";
    }
    // The widths first, so that a list never shows fixed columns without them.
    WriteStyleRule(ColumnStyle.widths, container.id, values);
    WriteStyleRule(ColumnStyle.layout, container.id, layout);
}

// Where the copy is laid out: beside the list, as wide as it, taking no room.
function ColumnHost(columns, container) {
    var host = columns.host;
    if (!host || host.parentNode !== container.parentNode) {
        host = document.createElement("div");
        host.setAttribute("aria-hidden", "true");
        container.parentNode.insertBefore(host, container.nextSibling);
        columns.host = host;
    }
    if (host.className !== container.className)
        host.className = container.className;
    // The list's class gives it the list's width; nothing of it may take height.
    var look = "display:block;height:0;min-height:0;margin-top:0;margin-bottom:0;padding-top:0;padding-bottom:0;"
        + "border-top-width:0;border-bottom-width:0;overflow:hidden;visibility:hidden;contain:strict";
    if (host.style.cssText !== look)
        host.style.cssText = look;
    return host;
}

// The engine says the copy's widths once it has laid it out, and again
// when the page's width changes them.
function ColumnsMeasured(columns, container) {
    var copy = columns.copy;
    if (!copy || !copy.isConnected)
        return;
    var widths = Array.prototype.map.call(copy.rows[0].cells, function (cell) {
        return cell.getBoundingClientRect().width;
    });
    // Out of sight (another page in front) the copy has no widths; the list keeps its own.
    if (widths.length && widths.every(function (w) { return w > 0; }))
        WriteColumnWidths(container, widths);
}

function FitColumns(kind, shown, container, table, coming) {
    var columns = shown.columns || (shown.columns = { host: null, copy: null, header: null, ids: [], observer: null });
    if (!table || !container.id || typeof ResizeObserver !== "function" || !table.rows.length) {
        if (columns.observer)
            columns.observer.disconnect();
        if (columns.host && columns.host.parentNode)
            columns.host.parentNode.removeChild(columns.host);
        columns.host = columns.copy = columns.header = null;
        columns.ids = [];
        if (container && container.id)
            WriteColumnWidths(container, null);
        return;
    }
    var header = table.rows[0];
    var sources = [];
    for (var row = header.nextSibling; row; row = row.nextSibling) {
        if (row.nodeType === Node.ELEMENT_NODE)
            sources.push({ extents: RowExtents(row), row: row });
    }
    coming.forEach(function (markup) { sources.push({ extents: MarkupExtents(kind, markup), markup: markup }); });
    // The widest rows that left the list still count until the page is loaded
    // again, so that the columns only widen: a column that narrowed when its
    // widest row left would widen again with the next such row, and each move
    // of a width lays out every row of the list again (over 100 ms for a
    // thousand rows), every time a visitor with a long address comes and goes.
    if (!columns.kept || columns.keptCells !== header.cells.length)
        columns.kept = [];
    columns.keptCells = header.cells.length;
    var present = new Set(sources.map(function (source) { return source.extents; }));
    columns.kept.forEach(function (source) {
        if (!present.has(source.extents))
            sources.push(source);
    });
    var widest = WidestSources(sources);
    // A row keeps the measures of the markup it was made from: the same texts.
    var ids = widest.map(function (source) { return source.extents; });
    var host = ColumnHost(columns, container);
    if (columns.copy && columns.copy.parentNode === host && columns.header === header
        && ids.length === columns.ids.length && ids.every(function (id, i) { return id === columns.ids[i]; }))
        return;
    var copy = table.cloneNode(false);
    copy.removeAttribute("id");
    copy.removeAttribute("name");
    var body = document.createElement("tbody");
    copy.appendChild(body);
    body.appendChild(header.cloneNode(true));
    // Copies of their own, which outlive the rows of the list.
    columns.kept = [];
    widest.forEach(function (source) {
        var made = source.kept ? source.row : source.row ? source.row.cloneNode(true) : CopyRow(kind, source.markup);
        if (!made)
            return;
        columns.kept.push(source.kept ? source : { extents: source.extents, row: made, kept: true });
        body.appendChild(made.cloneNode(true));
    });
    // The copy is no list: nothing in it can be found by id.
    copy.querySelectorAll("[id]").forEach(function (element) { element.removeAttribute("id"); });
    host.textContent = "";
    host.appendChild(copy);
    columns.copy = copy;
    columns.header = header;
    columns.ids = ids;
    if (!columns.observer)
        columns.observer = new ResizeObserver(function () { ColumnsMeasured(columns, container); });
    columns.observer.disconnect();
    Array.prototype.forEach.call(copy.rows[0].cells, function (cell) { columns.observer.observe(cell); });
}

// Rows light up under the mouse; one listener per list instead of two per row.
function RowHover(event) {
    var row = event.target && event.target.closest ? event.target.closest("tr") : null;
    if (!row || !this.contains(row) || row.rowIndex === 0 || row.contains(event.relatedTarget))
        return;
    row.className = event.type === "mouseover" ? "mouse_on" : "";
}

// ---- room list -------------------------------------------------------------

// The time of day out of "date time#more"; a stamp without a blank is shown whole.
function RoomTime(stamp) {
    var head = String(stamp === undefined ? "" : stamp).split("#")[0];
    var words = head.split(" ");
    return words.length > 1 ? words[1] : head;
}

function RoomAgents(occupants) {
    var text = occupants === undefined ? "" : String(occupants);
    var cut = text.indexOf("$");
    return cut < 0 ? "" : text.substring(cut + 1);
}

function RoomRow(number, record) {
    var f = record.split("|");
    var id = f[0] === undefined ? "" : f[0];
    var ip = f[2] === undefined ? "" : f[2];
    var agents = RoomAgents(f[5]);
    var m = new RowMarkup();
    m.fixed("<tr class='kf'>"
        + "<td class='kf' height='30'>").number(number).fixed("</td>"
        + "<td class='kf'>").data(id).fixed("</td>"
        + "<td class='kf'>").data(RoomTime(f[1])).fixed("</td>"
        + "<td class='kf'><a href='#' title='点击查看对方IP所属地' data-console='ipinfo' data-ip='").text(ip).fixed("'>");
    if (f[3] !== undefined && f[3] !== "&nbsp")
        m.fixed("<font color=red>").data(ip).fixed("</font>");
    else
        m.data(ip).fixed("&nbsp;查看");
    m.fixed("</a></td><td class='kf'>");
    if (f[4] === "_none")
        m.fixed("全体");
    else
        m.data(f[4]);
    m.fixed("</td><td class='kf'>");
    if (agents === "")
        m.fixed("<font color=red>无客服</font>");
    else
        m.data(agents.replace(",", "\u00a0"), HtmlText(agents).replace(",", "&nbsp;"));
    return m.fixed("</td>"
        + "<td class='kf'>"
        + "<a href='#' style='cursor:hand' data-console='enter' data-room='").text(id).fixed("'>【进入】</a>"
        + "<a style='cursor:hand' data-console='clearroom' data-room='").text(id).fixed("'>【清房间】</a>"
        + "<a style='cursor:hand' title='非法退出时，可以手动清除个人变量后，再进入该房间' data-console='clearkf' data-room='").text(id).fixed("'>【重进】</a>"
        + "</td></tr>");
}

// A room waits when it has no agent; a record cut short is no room to wait in.
function RoomWaiting(record) {
    var f = record.split("|");
    return f.length >= 6 && RoomAgents(f[5]) === "";
}

function RoomTaken(record) {
    var f = record.split("|");
    return f.length >= 6 && RoomAgents(f[5]) !== "";
}

var RoomListKind = {
    isEmpty: function (answer) { return answer.length < 4; },
    emptyText: "<br>&nbsp;-&nbsp;&nbsp;无客户进入<br><br>",
    head: "<table width='100%'cellpadding='0' cellspacing='0'>"
        + "<tr class='kf' style='background-color:#f0f0f0'>"
        + "<td class='kf' height='24'>NO.</td><td class='kf'>房间ID</td><td class='kf'>创建时间</td>"
        + "<td class='kf'>客户IP</td><td class='kf'>邀请对象</td><td class='kf'>客服</td><td class='kf'>操作</td></tr>",
    row: function (number, record) { return RoomRow(number, record); },
    render: function (answer) { RenderRoomList(answer); },
    shapes: new Map()
};

function RenderRoomList(answer) {
    try {
        RenderList(RoomListKind, RoomListShown, ConsoleElement("online"), answer, RoomListShownAll);
    } catch (e) {
        // The title and the notice still follow what could be read.
        RoomListShownAll([]);
    }
}

// The end of a room list cycle: the notice, the title signal and the client's message.
function RoomListShownAll(records) {
    dis_flag = 0;
    var waiting = [];
    var taken = [];
    for (var i = 0; i < records.length; ++i) {
        if (RoomWaiting(records[i])) {
            dis_flag = 1;
            waiting.push(WaitingRoomOf(records[i]));
        } else if (RoomTaken(records[i])) {
            taken.push(String(records[i].split("|")[0]));
        }
    }
    ConsoleState.waitingShown = waiting;
    ConsoleState.takenShown = taken;
    if (dis_flag === 1) {
        display("M1");
        SetNotice("<font color=red><b>&nbsp;&nbsp;注意:</b>&nbsp;有客户进入客服系统,请及时接待！</font>");
        document.title = "HaveKF";
    } else {
        if (document.title === "HaveKF")
            document.title = "KFLeft";
        SetNotice(NoticeMsg);
    }
    TellClient();
}

// ---- visitor list ----------------------------------------------------------

function ipsta(ipClass) {
    var picture = "0";
    if (ipClass === "注意")
        picture = "1";
    else if (ipClass === "禁止访问客服")
        picture = "2";
    return "<img src='images/dian/" + picture + ".gif' width='11px' height='11px'>";
}

var InvitationStates = [
    "<font color=gray>&middot;未邀请</font>",
    "<font color=#FF9900>&middot;邀请中</font>",
    "<font color=#009900>&middot;已接受</font>",
    "<font color=red>&middot;已拒绝</font>"
];

function status(state) {
    var text = String(state === undefined ? "" : state).trim();
    return /^[0-3]$/.test(text) ? InvitationStates[Number(text)] : "";
}

// Only web addresses become links; anything that would run script does not.
function PageHref(address) {
    var text = String(address);
    if (/^\s*(javascript|vbscript|data)\s*:/i.test(text))
        return "#";
    return text;
}

function VisitorRow(number, record) {
    var f = record.split("|");
    var ip = f[0] === undefined ? "" : f[0];
    var sub = (f[1] === undefined ? "" : f[1]).split("#");
    var label = sub[0], ipClass = sub[1], ipInfo = sub[2], visits = sub[3];
    var page = f[3] === undefined ? "" : f[3];
    var pageLabel = (page === "/" || page === "\\") ? "首页" : page;
    var shortLabel = pageLabel.length > 25 ? Array.from(pageLabel).slice(0, 25).join("") : pageLabel;
    var m = new RowMarkup();
    m.fixed("<tr align='center' class='kf'>"
        + "<td class='kf' align='left'>&nbsp;" + ipsta(ipClass) + "&nbsp;").number(number).fixed("</td>"
        + "<td class='kf' align='left'>").data(label).fixed("<br>"
        + "<a style='cursor:hand' title='点击查看IP信息' data-console='ipinfo' data-ip='").text(ip).fixed("'>").data(ip).fixed("</a></td>"
        + "<td class='kf' align='left'><a style='cursor:hand' title='查看访问记录' data-console='ipinfo' data-ip='").text(ip).fixed("'>").data(visits).fixed("</a></td>"
        + "<td class='kf' align='left'");
    if (ip !== "")
        m.fixed(" id='web").text(ip).fixed("'");
    return m.fixed(" style='word-break:break-all;'"
        + " re_value='&nbsp;&nbsp;访问次数：").text(visits).fixed("&nbsp;&nbsp;访问页:").text(pageLabel).fixed("'>"
        + "<a href='").text(PageHref(page)).fixed("' target='_blank' title='").text(pageLabel).fixed("'>").data(shortLabel).fixed("</a></td>"
        + "<td class='kf' align='left'><a style='cursor:hand' data-console='invite' data-ip='").text(ip).fixed("'>邀请</a></td>"
        + "<td class='kf' align='left'>" + status(f[5]) + "</td>"
        + "<td class='kf' align='left'>").data(ipInfo).fixed("</td></tr>");
}

var VisitorListKind = {
    isEmpty: function (answer) { return answer.length <= 5; },
    emptyText: "<br> &nbsp;-&nbsp;&nbsp;无客户浏览<br><br>",
    head: "<table name='table1' id='table1' width='100%'  cellpadding='0' cellspacing='0'>"
        + "<tr class='kf' style='background-color:#f0f0f0'>"
        + "<td class='kf' height='25'>NO.</td><td class='kf' align='left'>客户IP</td>"
        + "<td class='kf' align='left'>访问次数</td><td class='kf' align='left' width='100'>访问页面</td>"
        + "<td class='kf' align='left'>操作</td><td class='kf' align='left'>状态</td><td class='kf' align='left'>IP信息</td></tr>",
    row: function (number, record) { return VisitorRow(number, record); },
    render: function (answer) { RenderVisitorList(answer); },
    shapes: new Map()
};

function RenderVisitorList(answer) {
    try {
        RenderList(VisitorListKind, VisitorListShown, ConsoleElement("invite"), answer, function () {});
    } catch (e) {
        // The next cycle renders again.
    }
}

// The rows' links: what they act on travels in data attributes, never as script.
function ListClicked(event) {
    var link = event.target && event.target.closest ? event.target.closest("[data-console]") : null;
    if (!link || !this.contains(link))
        return;
    var action = link.getAttribute("data-console");
    var room = link.getAttribute("data-room") || "";
    var ip = link.getAttribute("data-ip") || "";
    if (action === "ipinfo" || action === "enter")
        event.preventDefault();
    if (action === "ipinfo") {
        if (typeof OpenIPinfo2 === "function")
            OpenIPinfo2(ip);
    } else if (action === "enter") {
        OpenRoom(room);
    } else if (action === "clearroom") {
        clearroom(room);
    } else if (action === "clearkf") {
        clearkf(room, typeof KF_bh === "undefined" ? "" : KF_bh);
    } else if (action === "invite") {
        showinvite(ip);
    }
}

function OpenRoom(room) {
    var size = typeof config === "object" && config ? config : {};
    window.open(ChatRoomPage + "?roomid=" + Query(room) + "&kfid=" + Query(typeof KF_bh === "undefined" ? "" : KF_bh),
        "_blank",
        "height=" + size.XH_Height + ", width=" + size.XH_Width
        + ", top=60, left=255, toolbar=no,menubar=no, scrollbars=no,resizable=no,location=no, status=no");
}

// ---- room commands ---------------------------------------------------------

function clearroom(roomid) {
    if (confirm("确定要清除房间吗，清除后，房间内的人员将不能进行通信"))
        SendCommand(CloseRoomPage + "?roomid=" + Query(roomid));
}

function clearkf(roomid, name) {
    if (confirm("确定要清除正在使用过程中的客服(自己)吗?"))
        SendCommand(CloseRoomPage + "?roomid=" + Query(roomid) + "&name=" + Query(name));
}

// ---- invitation dialog -----------------------------------------------------

function setinvite(ip, sta, info) {
    SendCommand(GuestStatePage + "?ip=" + Query(ip) + "&sta=" + Query(sta) + "&info=" + Query(info));
}

function showinvite(ip, kind) {
    var box = ConsoleElement("info");
    if (box.value === "" || kind === "default")
        box.value = (typeof admin === "object" && admin && admin.DefaultInviteInfo) || "";
    ConsoleElement("inputinfo").style.display = "block";
    ConsoleElement("inputinfo_TT").textContent = ip === undefined || ip === null ? "" : String(ip);
    invite_ip = ip;
    ConsoleElement("inputinfo_len").innerHTML = String(50 - box.value.length);
    setinfoincentor();
}

function CheckLen() {
    var event = window.event;
    if (event && event.keyCode === 13) {
        inputinfo_submit();
        return;
    }
    var box = ConsoleElement("info");
    if (box.value.length > 50) {
        alert("输入字符过多");
        return;
    }
    ConsoleElement("inputinfo_len").innerHTML = String(50 - box.value.length);
    setinfoincentor();
}

function setinfoincentor() {
    var box = ConsoleElement("info");
    var lines = Math.ceil(box.value.length / (box.cols || 20));
    // More lines than rows would give a negative padding: the text then simply starts at the top.
    var padding = Math.max(0, (4 - lines) / 2 * 12);
    box.style.paddingTop = padding + "px";
}

function inputinfo_submit() {
    var text = ConsoleElement("info").value.substr(0, 50);
    setinvite(invite_ip, 1, text);
    ConsoleElement("inputinfo").style.display = "none";
}

// Enter sends the invitation (on key release); it must not also put a line break into it.
function InfoKeyDown(event) {
    if (event.keyCode === 13)
        event.preventDefault();
}

// ---- status menu -----------------------------------------------------------

function DivH() {
    // Dtimer covers the first 50 ms of a fade, before the counters move.
    if (Dtimer || aa !== 0 || bb !== 100) {
        alert("不能操作过快");
        return;
    }
    var menu = ConsoleElement("sta_menu");
    if (MenuOn === 0) {
        menu.style.opacity = "0";
        menu.style.display = "block";
        MenuOn = 1;
        Dtimer = setInterval(Show, 50);
    } else {
        Dtimer = setInterval(Hide, 50);
        MenuOn = 0;
    }
}

function Show() {
    aa += 15;
    ConsoleElement("sta_menu").style.opacity = String(Math.min(aa, 100) / 100);
    if (aa > 95) {
        clearInterval(Dtimer);
        Dtimer = null;
        aa = 0;
    }
}

function Hide() {
    bb -= 25;
    var menu = ConsoleElement("sta_menu");
    menu.style.opacity = String(Math.max(bb, 0) / 100);
    if (bb < 5) {
        clearInterval(Dtimer);
        Dtimer = null;
        menu.style.display = "none";
        bb = 100;
    }
}

// A click in the top bar outside the status box closes the menu at once. The
// pictures inside the box count as the box, or clicking them could never open it.
function TopBarClicked(event) {
    var target = event.target;
    var box = ConsoleElement("sta");
    if (target && (target.id === "sta" || target.id === "sta_jiao" || (box && box.contains(target))))
        return;
    MenuOn = 0;
    var menu = ConsoleElement("sta_menu");
    if (menu)
        menu.style.display = "none";
}

function SetAgentState(state, grey, statusHtml, notice) {
    SendCommand(AgentStatePage + state);
    ConsoleState.agentState = state;
    document.body.style.filter = grey ? "grayscale(100%)" : "";
    ConsoleElement("Sta").innerHTML = statusHtml;
    NoticeMsg = notice;
    SetNotice(NoticeMsg);
    TellClient();
}

function on_line() {
    SetAgentState(AgentStates.OnLine, false,
        "&nbsp;<img src='images/dian/flag_green.png' width='15' height='15'>  &nbsp;在线&nbsp; <img src='images/jiao.gif'> ",
        "&nbsp;");
    clearTimeout(SendTimer);
    SendTimer = setTimeout(main, PollInterval);
    MenuOn = 1;
    DivH();
}

function off_line() {
    SetAgentState(AgentStates.Away, true,
        "&nbsp;<img src='images/dian/flag_yellow.png' width='15' height='15'>  &nbsp;离开&nbsp; <img src='images/jiao.gif'> ",
        "&nbsp;离线状态下,将不能监控网站访问信息及接待客户!");
    clearTimeout(SendTimer);
    MenuOn = 1;
    DivH();
}

function enough_line() {
    SetAgentState(AgentStates.Full, false,
        "&nbsp;<img src='images/dian/flag_pink.png' width='15' height='15'> &nbsp;满员&nbsp; <img src='images/jiao.gif'> ",
        "&nbsp;满员状态,全部满员时,用户访问客服时将有满员等待提示");
    // The pending cycle is left running on purpose: when it runs it cancels
    // this timer, so a single chain of cycles remains.
    SendTimer = setTimeout(main, PollInterval);
    MenuOn = 1;
    DivH();
}

function Logout() {
    document.title = "loginout";
}

// ---- tabs, menu buttons, inner frame ---------------------------------------

// Every cycle with a waiting room brings the rooms tab to the front again.
function display(id) {
    if (id === "M1") {
        SetClass(ConsoleElement("M1"), "menu_down");
        SetClass(ConsoleElement("M2"), "menu_down1");
        SetDisplay(ConsoleElement("online"), "block");
        SetDisplay(ConsoleElement("invite"), "none");
    } else if (id === "M2") {
        SetClass(ConsoleElement("M1"), "menu_down1");
        SetClass(ConsoleElement("M2"), "menu_down");
        SetDisplay(ConsoleElement("online"), "none");
        SetDisplay(ConsoleElement("invite"), "block");
    }
}

function SetFrame(id, address) {
    ConsoleElement("inputinfo").style.display = "none";
    if (id === "B1") {
        ConsoleElement("kf").style.display = "block";
        ConsoleElement("web").style.display = "none";
        ConsoleElement("F").src = "about:blank";
    } else {
        ConsoleElement("kf").style.display = "none";
        ConsoleElement("web").style.display = "block";
        ConsoleElement("F").src = address;
        display("M2");
    }
}

function ChangeMenu(kind, id, className) {
    if (OnMenu === id)
        return;
    if (kind === "over" || kind === "out") {
        if (typeof c === "function")
            c(id, className);
    } else if (kind === "click") {
        if (typeof c === "function")
            c(id, className);
        var previous = ConsoleElement(OnMenu);
        if (previous)
            previous.className = "menuimg";
        OnMenu = id;
    }
}

// ---- dragging the invitation dialog ----------------------------------------

function MDown(element) {
    var event = window.event;
    if (!element || !event)
        return;
    Obj = element.id;
    if (ConsoleState.lastPointerId !== null) {
        try { element.setPointerCapture(ConsoleState.lastPointerId); } catch (e) { /* pointer already gone */ }
    }
    pX = event.clientX - (parseInt(element.style.left, 10) || element.offsetLeft);
    pY = event.clientY - (parseInt(element.style.top, 10) || element.offsetTop);
}

function MMove(event) {
    if (!Obj)
        return;
    var element = ConsoleElement(Obj);
    if (!element)
        return;
    element.style.left = (event.clientX - pX) + "px";
    element.style.top = (event.clientY - pY) + "px";
    element.style.opacity = "0.6";
}

function MUp(event) {
    if (!Obj)
        return;
    var element = ConsoleElement(Obj);
    if (element) {
        if (ConsoleState.lastPointerId !== null && element.hasPointerCapture && element.hasPointerCapture(ConsoleState.lastPointerId))
            element.releasePointerCapture(ConsoleState.lastPointerId);
        element.style.opacity = "1";
    }
    Obj = "";
}

// ---- start-up --------------------------------------------------------------

function PageUnloading() {
    SendCommand(AgentStatePage + AgentStates.Offline);
}

// Handlers of an earlier run in this document are replaced, not doubled.
function InstallConsoleHandlers() {
    var previous = window.ConsoleHandlers;
    if (previous)
        previous.remove();
    var online = ConsoleElement("online");
    var invite = ConsoleElement("invite");
    var topBar = ConsoleElement("TT");
    var info = ConsoleElement("info");
    var rememberPointer = function (event) { ConsoleState.lastPointerId = event.pointerId; };
    var handlers = [
        [window, "unload", PageUnloading],
        [window, "resize", FitPanel],
        [window, "online", PollNow],
        [document, "quva-poll-now", PollNow],
        [document, "mousemove", MMove],
        [document, "mouseup", MUp],
        [document, "pointerdown", rememberPointer, true],
        [online, "click", ListClicked],
        [invite, "click", ListClicked],
        [online, "mouseover", RowHover],
        [online, "mouseout", RowHover],
        [invite, "mouseover", RowHover],
        [invite, "mouseout", RowHover],
        [topBar, "click", TopBarClicked],
        [info, "keydown", InfoKeyDown]
    ];
    handlers.forEach(function (h) { if (h[0]) h[0].addEventListener(h[1], h[2], !!h[3]); });
    window.ConsoleHandlers = {
        remove: function () {
            handlers.forEach(function (h) { if (h[0]) h[0].removeEventListener(h[1], h[2], !!h[3]); });
        }
    };
}

// The old engine's hand cursor has no meaning in this one; the markup keeps it
// and the pointer cursor stands in for it.
function AddConsoleStyle() {
    if (document.getElementById("quva-console-style"))
        return;
    var style = document.createElement("style");
    style.id = "quva-console-style";
    style.textContent = "[style*='cursor:hand']{cursor:pointer}"
        + ".quva-stale{opacity:0.55;filter:grayscale(100%)}"
        + "#quvaConnection{color:#c00;background:#fff3f0;border:1px solid #f0c0b0;padding:4px 8px;margin:2px 0;text-align:left}";
    (document.head || document.documentElement).appendChild(style);
}

function StartConsole() {
    AddConsoleStyle();
    var avatar = ConsoleElement("ImgTx");
    if (avatar && typeof TXsrc !== "undefined")
        avatar.src = TXsrc;
    ConsoleElement("uname").innerHTML = HtmlText(typeof KF_name === "undefined" ? "" : KF_name)
        + "<input type='hidden' id='checkJS'>";
    ConsoleElement("invite").innerHTML = "<img src='images/load.gif'>";
    FitPanel();
    display("M2");
    ChangeMenu("click", "B1", "menuclick");
    main();
    SendCommand(AgentStatePage + AgentStates.OnLine);
    InstallConsoleHandlers();
    ConsoleState.clockWatch = setInterval(WatchClock, ClockWatchInterval);
}

StartConsole();
