// The agent console: runs in the server's main page once the header and panel
// fragments are in place. It polls the waiting rooms and the site's visitors,
// keeps the agent's on-line state and talks to the desktop client only through
// the document title ("HaveKF", "KFLeft", "loginout").
//
// Everything the server answers is data: it reaches the page as escaped text
// and the rows' links carry it in data attributes read by delegated listeners,
// so no answer can add markup or script. Command parameters are URL-encoded so
// that texts with "&", "#", "%" or Chinese arrive whole.
//
// The functions below are page globals on purpose: the fragments' inline
// handlers and the main page's menu call them by name.

var RoomListPage = "QuvaSysPage/QuvaRoomlist.asp";
var VisitorListPage = "QuvaSysPage/QuvaInvitation.asp";
var AgentStatePage = "QuvaSysPage/QuvaSetServerOffOnLine.asp?sta=";
var PollInterval = 3000;

// A second injection into the same document (two "fresh" titles before the
// first script ran) must not leave two polling chains or two fades behind.
if (typeof SendTimer !== "undefined") clearTimeout(SendTimer);
if (typeof Dtimer !== "undefined" && Dtimer) clearInterval(Dtimer);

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
// 1 on line, 2 away, 4 full: a cycle left over from "满员" must not restart
// polling once the agent has gone away.
var AgentState = 1;
var LastPointerId = null;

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

function SendCommand(address) {
    if (typeof FrmCmd === "function")
        FrmCmd(address);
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

// ---- polling ---------------------------------------------------------------

function main() {
    if (AgentState === 2)
        return;
    // Armed before the requests leave, so no answer can stop the cycle.
    clearTimeout(SendTimer);
    SendTimer = setTimeout(main, PollInterval);
    Ajax_a(RoomListPage);
    Ajax_a(VisitorListPage);
}

function Ajax_a(page) {
    try {
        var request = typeof createXMLHttps === "function" ? createXMLHttps() : new XMLHttpRequest();
        request.open("POST", page, true);
        request.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        request.onreadystatechange = function () {
            if (request.readyState !== 4)
                return;
            // Status 0 means nothing arrived: the list stays as it was. Any
            // page that did arrive, error pages included, is read as the answer.
            if (request.status === 0)
                return;
            var answer = request.responseText || "";
            if (page === RoomListPage)
                RenderRoomList(answer);
            else
                RenderVisitorList(answer);
        };
        request.send("");
    } catch (e) {
        // The next cycle tries again.
    }
}

function Records(answer) {
    return answer.split("||").slice(1);
}

// Most cycles bring nearly the answer of the cycle before. A row depends on
// its record and its number alone, so rows of records that are still there
// are kept and only new records are parsed: parsing a thousand rows every
// cycle would keep the page busy for a noticeable part of each second.
var RoomListShown = {};
var VisitorListShown = {};

// The list still holds what was rendered into it last.
function ListIntact(shown, container) {
    return !!shown.first && shown.container === container
        && container.firstChild === shown.first && container.lastChild === shown.last;
}

// Renders an answer into a list (the kind gives the texts and rows) and
// returns the records it holds.
function RenderList(kind, shown, container, answer) {
    answer = String(answer);
    if (!container)
        return [];
    if (shown.answer === answer && ListIntact(shown, container))
        return shown.records;
    var records = kind.isEmpty(answer) ? [] : Records(answer);
    var table = null;
    if (kind.isEmpty(answer))
        container.innerHTML = kind.emptyText;
    else if (ListIntact(shown, container) && shown.table && UpdateRows(kind, shown, records))
        table = shown.table;
    else
        table = FillTable(kind, shown, container, records);
    shown.answer = answer;
    shown.records = records;
    shown.table = table;
    shown.container = container;
    shown.first = container.firstChild;
    shown.last = container.lastChild;
    return records;
}

function RowsByRecord(map, record, row) {
    var rows = map.get(record);
    if (rows)
        rows.push(row);
    else
        map.set(record, [row]);
}

// The whole table from markup; null when its rows cannot be told apart later.
function FillTable(kind, shown, container, records) {
    var parts = [kind.head];
    var shownRecords = [];
    for (var i = 0; i < records.length; ++i) {
        try {
            parts.push(kind.row(i + 1, records[i]));
            shownRecords.push(records[i]);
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
    for (var k = 0; k < shownRecords.length; ++k)
        RowsByRecord(shown.byRecord, shownRecords[k], table.rows[k + 1]);
    return table;
}

// Puts the rows in the answer's order, keeping those whose record is
// unchanged; false when the table must be built anew instead.
function UpdateRows(kind, shown, records) {
    var body = shown.table.tBodies[0];
    var header = body && body.rows[0];
    if (!header || shown.table.tBodies.length !== 1)
        return false;
    var order = new Array(records.length);
    var freshIndex = [];
    var freshHtml = [];
    try {
        for (var i = 0; i < records.length; ++i) {
            var kept = shown.byRecord.get(records[i]);
            order[i] = kept && kept.length ? kept.shift() : null;
            if (!order[i]) {
                freshIndex.push(i);
                freshHtml.push(kind.row(i + 1, records[i]));
            }
        }
    } catch (e) {
        return false;
    }
    if (freshHtml.length) {
        var holder = document.createElement("tbody");
        holder.innerHTML = freshHtml.join("");
        if (holder.rows.length !== freshHtml.length)
            return false;
        var made = Array.prototype.slice.call(holder.rows);
        for (var f = 0; f < freshIndex.length; ++f)
            order[freshIndex[f]] = made[f];
    }
    // Rows that stay are left where they are; moving every row would cost
    // nearly as much as building it.
    var used = new Set(order);
    for (var old = header.nextSibling; old;) {
        var next = old.nextSibling;
        if (!used.has(old))
            body.removeChild(old);
        old = next;
    }
    var byRecord = new Map();
    var cursor = header.nextSibling;
    for (var r = 0; r < order.length; ++r) {
        var row = order[r];
        if (row === cursor)
            cursor = cursor.nextSibling;
        else
            body.insertBefore(row, cursor);
        kind.renumber(row, r + 1);
        // As a newly built row would be: not lit up.
        if (row.className !== "kf")
            row.className = "kf";
        RowsByRecord(byRecord, records[r], row);
    }
    shown.byRecord = byRecord;
    return true;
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
    var ipText = (f[3] !== undefined && f[3] !== "&nbsp")
        ? "<font color=red>" + HtmlText(ip) + "</font>"
        : HtmlText(ip) + "&nbsp;查看";
    var asked = f[4] === "_none" ? "全体" : HtmlText(f[4]);
    var agentText = agents === ""
        ? "<font color=red>无客服</font>"
        : HtmlText(agents).replace(",", "&nbsp;");
    var room = HtmlText(id);
    return "<tr class='kf'>"
        + "<td class='kf' height='30'>" + number + "</td>"
        + "<td class='kf'>" + room + "</td>"
        + "<td class='kf'>" + HtmlText(RoomTime(f[1])) + "</td>"
        + "<td class='kf'><a href='#' title='点击查看对方IP所属地' data-console='ipinfo' data-ip='" + HtmlText(ip) + "'>" + ipText + "</a></td>"
        + "<td class='kf'>" + asked + "</td>"
        + "<td class='kf'>" + agentText + "</td>"
        + "<td class='kf'>"
        + "<a href='#' style='cursor:hand' data-console='enter' data-room='" + room + "'>【进入】</a>"
        + "<a style='cursor:hand' data-console='clearroom' data-room='" + room + "'>【清房间】</a>"
        + "<a style='cursor:hand' title='非法退出时，可以手动清除个人变量后，再进入该房间' data-console='clearkf' data-room='" + room + "'>【重进】</a>"
        + "</td></tr>";
}

// A room waits when it has no agent; a record cut short is no room to wait in.
function RoomWaiting(record) {
    var f = record.split("|");
    return f.length >= 6 && RoomAgents(f[5]) === "";
}

var RoomListKind = {
    isEmpty: function (answer) { return answer.length < 4; },
    emptyText: "<br>&nbsp;-&nbsp;&nbsp;无客户进入<br><br>",
    head: "<table width='100%'cellpadding='0' cellspacing='0'>"
        + "<tr class='kf' style='background-color:#f0f0f0'>"
        + "<td class='kf' height='24'>NO.</td><td class='kf'>房间ID</td><td class='kf'>创建时间</td>"
        + "<td class='kf'>客户IP</td><td class='kf'>邀请对象</td><td class='kf'>客服</td><td class='kf'>操作</td></tr>",
    row: function (number, record) { return RoomRow(number, record); },
    renumber: function (row, number) {
        var cell = row.cells[0];
        if (cell.textContent !== String(number))
            cell.textContent = String(number);
    }
};

function RenderRoomList(answer) {
    var records = [];
    try {
        records = RenderList(RoomListKind, RoomListShown, ConsoleElement("online"), answer);
    } catch (e) {
        // The title and the notice still follow what could be read.
    }
    dis_flag = 0;
    for (var i = 0; i < records.length; ++i) {
        if (RoomWaiting(records[i])) {
            dis_flag = 1;
            break;
        }
    }
    if (dis_flag === 1) {
        display("M1");
        var notice = ConsoleElement("notice");
        if (notice)
            notice.innerHTML = "<font color=red><b>&nbsp;&nbsp;注意:</b>&nbsp;有客户进入客服系统,请及时接待！</font>";
        document.title = "HaveKF";
    } else {
        if (document.title === "HaveKF")
            document.title = "KFLeft";
        var noticeBox = ConsoleElement("notice");
        if (noticeBox)
            noticeBox.innerHTML = NoticeMsg;
    }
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
    var ipAttr = HtmlText(ip);
    return "<tr align='center' class='kf'>"
        + "<td class='kf' align='left'>&nbsp;" + ipsta(ipClass) + "&nbsp;" + number + "</td>"
        + "<td class='kf' align='left'>" + HtmlText(label) + "<br>"
        + "<a style='cursor:hand' title='点击查看IP信息' data-console='ipinfo' data-ip='" + ipAttr + "'>" + ipAttr + "</a></td>"
        + "<td class='kf' align='left'><a style='cursor:hand' title='查看访问记录' data-console='ipinfo' data-ip='" + ipAttr + "'>" + HtmlText(visits) + "</a></td>"
        + "<td class='kf' align='left'" + (ip === "" ? "" : " id='web" + ipAttr + "'") + " style='word-break:break-all;'"
        + " re_value='&nbsp;&nbsp;访问次数：" + HtmlText(visits) + "&nbsp;&nbsp;访问页:" + HtmlText(pageLabel) + "'>"
        + "<a href='" + HtmlText(PageHref(page)) + "' target='_blank' title='" + HtmlText(pageLabel) + "'>" + HtmlText(shortLabel) + "</a></td>"
        + "<td class='kf' align='left'><a style='cursor:hand' data-console='invite' data-ip='" + ipAttr + "'>邀请</a></td>"
        + "<td class='kf' align='left'>" + status(f[5]) + "</td>"
        + "<td class='kf' align='left'>" + HtmlText(ipInfo) + "</td></tr>";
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
    renumber: function (row, number) {
        // "&nbsp;", the icon, "&nbsp;" and the number
        var text = row.cells[0].lastChild;
        if (text && text.nodeType === Node.TEXT_NODE && text.nodeValue !== "\u00a0" + number)
            text.nodeValue = "\u00a0" + number;
    }
};

function RenderVisitorList(answer) {
    try {
        RenderList(VisitorListKind, VisitorListShown, ConsoleElement("invite"), answer);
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
    window.open("QuvaServer.asp?roomid=" + Query(room) + "&kfid=" + Query(typeof KF_bh === "undefined" ? "" : KF_bh),
        "_blank",
        "height=" + size.XH_Height + ", width=" + size.XH_Width
        + ", top=60, left=255, toolbar=no,menubar=no, scrollbars=no,resizable=no,location=no, status=no");
}

// ---- room commands ---------------------------------------------------------

function clearroom(roomid) {
    if (confirm("确定要清除房间吗，清除后，房间内的人员将不能进行通信"))
        SendCommand("QuvaSySPage/QuvaCloseKF.asp?roomid=" + Query(roomid));
}

function clearkf(roomid, name) {
    if (confirm("确定要清除正在使用过程中的客服(自己)吗?"))
        SendCommand("QuvaSySPage/QuvaCloseKF.asp?roomid=" + Query(roomid) + "&name=" + Query(name));
}

// ---- invitation dialog -----------------------------------------------------

function setinvite(ip, sta, info) {
    SendCommand("QuvaSysPage/QuvaSetGuestState.asp?ip=" + Query(ip) + "&sta=" + Query(sta) + "&info=" + Query(info));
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
    AgentState = state;
    document.body.style.filter = grey ? "grayscale(100%)" : "";
    ConsoleElement("Sta").innerHTML = statusHtml;
    NoticeMsg = notice;
    var noticeBox = ConsoleElement("notice");
    if (noticeBox)
        noticeBox.innerHTML = NoticeMsg;
}

function on_line() {
    SetAgentState(1, false,
        "&nbsp;<img src='images/dian/flag_green.png' width='15' height='15'>  &nbsp;在线&nbsp; <img src='images/jiao.gif'> ",
        "&nbsp;");
    clearTimeout(SendTimer);
    SendTimer = setTimeout(main, PollInterval);
    MenuOn = 1;
    DivH();
}

function off_line() {
    SetAgentState(2, true,
        "&nbsp;<img src='images/dian/flag_yellow.png' width='15' height='15'>  &nbsp;离开&nbsp; <img src='images/jiao.gif'> ",
        "&nbsp;离线状态下,将不能监控网站访问信息及接待客户!");
    clearTimeout(SendTimer);
    MenuOn = 1;
    DivH();
}

function enough_line() {
    SetAgentState(4, false,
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

function display(id) {
    if (id === "M1") {
        ConsoleElement("M1").className = "menu_down";
        ConsoleElement("M2").className = "menu_down1";
        ConsoleElement("online").style.display = "block";
        ConsoleElement("invite").style.display = "none";
    } else if (id === "M2") {
        ConsoleElement("M1").className = "menu_down1";
        ConsoleElement("M2").className = "menu_down";
        ConsoleElement("online").style.display = "none";
        ConsoleElement("invite").style.display = "block";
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
    if (LastPointerId !== null) {
        try { element.setPointerCapture(LastPointerId); } catch (e) { /* pointer already gone */ }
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
        if (LastPointerId !== null && element.hasPointerCapture && element.hasPointerCapture(LastPointerId))
            element.releasePointerCapture(LastPointerId);
        element.style.opacity = "1";
    }
    Obj = "";
}

// ---- start-up --------------------------------------------------------------

function PageUnloading() {
    SendCommand(AgentStatePage + "0");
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
    var rememberPointer = function (event) { LastPointerId = event.pointerId; };
    var handlers = [
        [window, "unload", PageUnloading],
        [window, "resize", FitPanel],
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
    style.textContent = "[style*='cursor:hand']{cursor:pointer}";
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
    SendCommand(AgentStatePage + "1");
    InstallConsoleHandlers();
}

StartConsole();
