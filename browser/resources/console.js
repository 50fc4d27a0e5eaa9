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
// handlers and the main page's menu call them by name. The lists are drawn by
// the list renderer (table-renderer.js), which the client injects with this
// script, just before it.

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

// What each list shows, as the list renderer keeps it (table-renderer.js).
var RoomListShown = {};
var VisitorListShown = {};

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
