// The console's list renderer: turns a list answer of the server (records
// after "||", fields after "|") into the rows of a table and keeps them up to
// date from one answer to the next. It is injected with the console, just
// before it, and knows nothing of the console's lists: the console describes
// each of them as a kind.
//
// What the console uses:
//   RenderList(kind, shown, container, answer, done)
//       renders `answer` into `container` and calls `done(records)` once the
//       list shows every record; a long list is built over several tasks.
//       `shown` is the caller's object for the list, {} at first, in which
//       the renderer keeps what the list shows from one answer to the next.
//   kind: { isEmpty(answer), emptyText, head (the table up to its first row),
//           row(number, record) (a RowMarkup), render(answer) (renders the
//           list again from the start, for the next part), shapes: new Map() }
//   RowMarkup: how a kind writes a row: fixed(markup) (the same in every
//       row of its shape), text(value[, markup]) (a text or attribute value a
//       reused row can take over in place), data(value[, markup]) (a cell's
//       text, isolated in <bdi>), number(n) (the row's number); each returns
//       the RowMarkup.
//   RowHover: the mouseover/mouseout listener that lights a list's rows up.
//   HtmlText(value): a value escaped for markup.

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

function Records(answer) {
    return answer.split("||").slice(1);
}

// Most cycles bring nearly the answer of the cycle before. A row depends on
// its record and its number alone, so rows of records that are still there
// are kept, and rows of records that left are reused for new ones: building
// a thousand rows every cycle would keep the page busy for a noticeable part
// of each second.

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
