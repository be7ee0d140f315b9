// مكتب سجيلون — the core: record store, shared helpers, page shell, screens
// and record forms. Classic script: everything declared here at top level is
// a global that the modules loaded after it call.
'use strict';

// ---- settings of the build ------------------------------------------------
// The web site address must stay equal to SIJILON_SITE_URL in settings.cmake.
const SITE_URL = 'https://sijilon.example';
const UPDATE_CHECK_URL = SITE_URL + '/app/version.json';
const DOWNLOAD_URL = SITE_URL + '/download';
const BROADCAST_URL = SITE_URL + '/api/broadcast';
const PRIVACY_URL = 'https://policies.google.com/privacy';
// The OAuth client identifier Google issued for the Drive backup, from the
// build's settings through oauth-client.js (the launcher serves it); empty
// where none is given, and then the page offers no Google Drive connection.
const OAUTH_CLIENT_ID = typeof window.SIJILON_OAUTH_CLIENT_ID === 'string' ? window.SIJILON_OAUTH_CLIENT_ID : '';
// The publisher's WhatsApp number in international form, which receives
// ratings; empty until the deployment sets it (WhatsApp then lets the user
// pick the chat).
const OWNER_WHATSAPP = '';
const WHATSAPP_URL = 'https://wa.me/';
const APP_VERSION_CODE = 25;
const APP_VERSION_NAME = '1.5.0';

// ---- record store ---------------------------------------------------------
const CLIENTS_KEY = 'sijilon.clients.v1';
const CASES_KEY = 'sijilon.cases.v1';
const HEARINGS_KEY = 'sijilon.hearings.v1';
const SETTINGS_KEY = 'sijilon.features.v1';
const AVATAR_HINT_KEY = 'sijilon.avatarHint.v1';

/** Greatest length, in UTF-16 code units, of one collection's JSON that `store` writes. */
const LIMIT = 400000;
const LEVELS = ['ابتدائية', 'استئناف', 'نقض'];
const STATUSES = ['جارية', 'محجوزة للحكم', 'صدر الحكم', 'منتهية'];
// Without a prototype: a stored status such as "toString" names no class here.
const STATUS_CLASS = Object.assign(Object.create(null), { 'جارية': 'live', 'محجوزة للحكم': 'held', 'صدر الحكم': 'done', 'منتهية': 'over' });
const ARCHIVED = 'منتهية';

const MSG_FULL = 'مساحة التخزين على هذا الجهاز قاربت على الامتلاء. احذف سجلات قديمة قبل إضافة جديدة.';
const MSG_REFUSED = 'تعذر الحفظ على هذا الجهاز.';

/**
 * The text of a stored field. Records written by other tools may hold
 * numbers or null where text belongs; they are shown and edited as text.
 * Objects and arrays read as their JSON text (a JSON object may carry a
 * member named toString, which String() would choke on); a value nested too
 * deep to write out reads as empty. Never throws.
 * @param {*} v
 * @returns {string}
 */
function asText(v) {
    if (typeof v === 'string') return v;
    if (v == null || typeof v === 'function') return '';
    if (typeof v !== 'object') return String(v);
    if (v instanceof SafeHtml) return v.s;
    let plain = Array.isArray(v);
    try { plain = plain || [Object.prototype, null].includes(Object.getPrototypeOf(v)); } catch (e) { plain = true; }
    if (plain) return jsonText(v) || '';
    try { return String(v); } catch (e) { return ''; }
}

/**
 * The JSON text of a value, as JSON.stringify gives it, also for values
 * nested deeper than its recursion reaches (JSON.parse reads any depth, so
 * storage can hold them); undefined for a cycle or what JSON cannot write.
 * @param {*} v
 * @returns {string|undefined}
 */
function jsonText(v) {
    try {
        return JSON.stringify(v);
    } catch (e) {
        if (!(e instanceof RangeError)) return undefined;
    }
    try { return deepJson(v); } catch (e) { return undefined; }
}

// JSON.stringify's output written with a stack of its own instead of recursion.
function deepJson(root) {
    const out = [];
    const stack = [];
    const open = new Set();
    const prep = (key, v) => (v !== null && typeof v === 'object' && typeof v.toJSON === 'function' ? v.toJSON(key) : v);
    const skipped = (v) => v === undefined || typeof v === 'function' || typeof v === 'symbol';
    const put = (v) => {
        if (v === null || skipped(v)) out.push('null');
        else if (typeof v !== 'object') out.push(JSON.stringify(v));
        else {
            if (open.has(v)) throw new TypeError('cycle');
            open.add(v);
            const arr = Array.isArray(v);
            out.push(arr ? '[' : '{');
            stack.push({ v, keys: arr ? null : Object.keys(v), i: 0, n: 0 });
        }
    };
    put(prep('', root));
    while (stack.length) {
        const f = stack[stack.length - 1];
        const len = f.keys ? f.keys.length : f.v.length;
        if (f.i >= len) {
            out.push(f.keys ? '}' : ']');
            open.delete(f.v);
            stack.pop();
            continue;
        }
        const k = f.keys ? f.keys[f.i] : String(f.i);
        f.i++;
        const m = prep(k, f.v[k]);
        if (f.keys && skipped(m)) continue;
        if (f.n++) out.push(',');
        if (f.keys) out.push(JSON.stringify(k), ':');
        put(m);
    }
    return out.join('');
}

function isRecord(x) {
    return x !== null && typeof x === 'object' && !Array.isArray(x);
}

// One parse per key is shared by every read until the stored text changes.
// Each read compares the stored text with the text that was parsed (an
// identity check in practice, since the browser hands back the same string
// until someone writes), so writes from other modules, direct setItem calls
// and other windows are all seen at the next read. The parse is kept between
// tasks: a full office's three collections take under 2 MB parsed, against
// some 10 ms of parsing and as much of collecting the garbage at every click.
// What the memo hands out is shared and read only; writers work on copies.
const memo = new Map();

function memoEntry(key) {
    let raw = null;
    try { raw = localStorage.getItem(key); } catch (e) { raw = null; }
    let entry = memo.get(key);
    if (entry && entry.raw === raw) return entry;
    let value = null;
    if (raw !== null) {
        try {
            const parsed = JSON.parse(raw);
            if (Array.isArray(parsed)) value = parsed;
        } catch (e) { /* unreadable text reads as empty */ }
    }
    return memoPut(key, raw, value);
}

// A fresh memo entry for a stored text and the list it parses to.
function memoPut(key, raw, value) {
    const entry = { raw, value, records: null, index: null, sorted: null, nth: null };
    memo.set(key, entry);
    return entry;
}

// Callers own what they are given: hand out copies so that no caller can
// change what the next reader sees without writing. Copied with a list of
// its own rather than recursion, since a stored value may be nested deeper
// than the call stack reaches.
function copyValue(v) {
    if (v === null || typeof v !== 'object') return v;
    const top = Array.isArray(v) ? [] : {};
    const todo = [v, top];
    let made = null;
    while (todo.length) {
        const into = todo.pop();
        const from = todo.pop();
        for (const k of Object.keys(from)) {
            let x = from[k];
            if (x !== null && typeof x === 'object') {
                if (!made) made = new Map([[v, top]]);
                let y = made.get(x);
                if (!y) {
                    y = Array.isArray(x) ? [] : {};
                    made.set(x, y);
                    todo.push(x, y);
                }
                x = y;
            }
            if (k === '__proto__' && !Array.isArray(into)) Object.defineProperty(into, k, { value: x, enumerable: true, writable: true, configurable: true });
            else into[k] = x;
        }
    }
    return top;
}

/**
 * The records (object elements) of a collection as parsed once for the
 * current task, shared by every caller: for drawing only. Never change them
 * and never keep them past the current task; use `load` or `clients()` and
 * its siblings for records to change and store.
 * @param {string} key storage key
 * @returns {ReadonlyArray<Object>}
 */
function peekRecords(key) {
    return memoRecords(key);
}

/**
 * The first record of a collection with this identifier, as `peekRecords`
 * shares it: for drawing only, under the same rules.
 * @param {string} key storage key
 * @param {*} id
 * @returns {Object|undefined}
 */
function peekRecord(key, id) {
    return memoFind(key, id);
}

function entryRecords(e) {
    if (!e.records) e.records = e.value ? e.value.filter(isRecord) : [];
    return e.records;
}

function memoRecords(key) {
    return entryRecords(memoEntry(key));
}

// Record by identifier, the first of equals winning, as a search in stored
// order would.
function memoFind(key, id) {
    const k = asText(id);
    if (k === '') return undefined;
    const e = memoEntry(key);
    if (!e.index) {
        const list = entryRecords(e);
        e.index = new Map();
        for (const r of list) {
            const rid = asText(r.id);
            if (!e.index.has(rid)) e.index.set(rid, r);
        }
    }
    return e.index.get(k);
}

// Identifiers ought to be unique, but a hand edit or an old import can
// repeat one. Such namesakes are told apart by their occurrence: 0 for the
// first record with that identifier in stored order, 1 for the next, and so
// on. Elements that act on a record carry it in data-nth when it is not 0,
// so opening, editing or deleting one never touches its namesakes.
function nthMap(key) {
    const e = memoEntry(key);
    if (!e.nth) {
        e.nth = new WeakMap();
        const seen = new Map();
        for (const r of entryRecords(e)) {
            const id = asText(r.id);
            const n = seen.get(id) || 0;
            seen.set(id, n + 1);
            if (n) e.nth.set(r, n);
        }
    }
    return e.nth;
}

function recordNth(key, rec) {
    return nthMap(key).get(rec) || 0;
}

function nthText(n) {
    return n ? ' data-nth="' + n + '"' : '';
}

/** @returns {SafeHtml} ` data-nth="n"` for a record that is not the first with its identifier, else nothing */
function nthAttr(key, rec) {
    return raw(nthText(recordNth(key, rec)));
}

// The occurrence a copy handed to a form was taken from (recordAt).
const copiedFrom = new WeakMap();

// A copy of the nth record with the identifier, remembered as that
// occurrence; nothing when there is no such record.
function recordAt(key, id, nth) {
    const k = asText(id);
    if (k === '') return undefined;
    let n = 0;
    for (const r of memoRecords(key)) {
        if (asText(r.id) !== k) continue;
        if (n++ === nth) {
            const copy = copyValue(r);
            copiedFrom.set(copy, nth);
            return copy;
        }
    }
    return undefined;
}

// Index in a stored array of the nth record with the identifier, or -1.
function indexOfNth(list, id, nth) {
    let n = 0;
    for (let i = 0; i < list.length; i++) {
        if (isRecord(list[i]) && asText(list[i].id) === id && n++ === nth) return i;
    }
    return -1;
}

/**
 * Reads a stored collection.
 * @param {string} key storage key
 * @returns {Array} a new array; empty when the key is missing, unreadable or not an array
 */
function load(key) {
    const e = memoEntry(key);
    return e.value ? e.value.map(copyValue) : [];
}

// Text that could not be read as a collection is moved aside before it is
// overwritten, so a damaged or foreign value is never lost silently.
function keepAside(key, raw) {
    if (raw.trim() === 'null') return;
    for (let n = 1; ; n++) {
        const spare = key + '.unreadable' + (n === 1 ? '' : '.' + n);
        const there = localStorage.getItem(spare);
        if (there === raw) return;
        if (there === null) { localStorage.setItem(spare, raw); return; }
    }
}

// Unreadable text that the user took away as a file, by key: it may then be
// overwritten even though storage had no room for a copy.
const unreadableSaved = new Map();
const COLLECTION_NAMES = { [CLIENTS_KEY]: 'الموكلين', [CASES_KEY]: 'القضايا', [HEARINGS_KEY]: 'الجلسات' };

function isQuotaError(e) {
    return e instanceof DOMException && (e.name === 'QuotaExceededError' || e.code === 22);
}

// Storage is too full to keep the unreadable text aside: say so and offer
// it as a file; the save may go ahead once the file has been offered.
function offerUnreadable(key, raw) {
    const where = COLLECTION_NAMES[key] ? 'في قائمة ' + COLLECTION_NAMES[key] : 'تحت «' + key + '»';
    const yes = confirm('في بيانات قديمة غير مقروءة محفوظة ' + where + '، ومساحة التخزين على هذا الجهاز ممتلئة، '
        + 'فمش ممكن نحتفظ بنسخة منها قبل ما الحفظ يكتب فوقها.\n\n'
        + 'تحب تنزّلها في ملف على جهازك الأول؟ بعد ما الملف يتنزل، احفظ تاني.');
    if (!yes) return;
    downloadFile(key + '.unreadable.txt', raw, 'text/plain;charset=utf-8');
    unreadableSaved.set(key, raw);
}

/**
 * Writes a whole collection.
 * @param {string} key storage key
 * @param {Array} list the new content
 * @returns {boolean} true when written; false after an alert told the user why not
 */
function store(key, list) {
    // A window that is not the working one writes nothing; its notice says why.
    if (!isWorkingWindow()) return false;
    let text = appendedText(key, list);
    if (typeof text !== 'string' || text.length > LIMIT) text = jsonText(list);
    if (typeof text !== 'string') {
        alert(MSG_REFUSED);
        return false;
    }
    if (text.length > LIMIT) {
        alert(MSG_FULL);
        return false;
    }
    // What is there now, read as a collection (usually parsed already by the
    // caller's read): text that does not read as one is kept aside.
    const now = memoEntry(key);
    try {
        if (Array.isArray(list) && now.raw !== null && now.value === null && now.raw.trim() !== ''
            && unreadableSaved.get(key) !== now.raw) keepAside(key, now.raw);
    } catch (e) {
        memo.delete(key);
        if (isQuotaError(e)) offerUnreadable(key, now.raw);
        else alert(MSG_REFUSED);
        return false;
    }
    try {
        localStorage.setItem(key, text);
    } catch (e) {
        memo.delete(key);
        alert(MSG_REFUSED);
        return false;
    }
    memo.delete(key);
    unreadableSaved.delete(key);
    return true;
}

// After a successful store of a list of the records as read (so plain JSON
// values only) and the form's record (plain text fields): the list is what
// the next read would parse from the text just written, so the redraw that
// follows need not parse it again. Nothing may change the list afterwards.
function rememberStored(key, list) {
    let raw = null;
    try { raw = localStorage.getItem(key); } catch (e) { return; }
    if (raw !== null) memoPut(key, raw, list);
}

// The text of a list that is the stored collection, element for element (the
// very objects read, as saveRecord passes them), with records appended: the
// stored text with their JSON added before its closing bracket, which reads
// back as the same list without writing out thousands of records again.
// Nothing when the list is anything else.
function appendedText(key, list) {
    const e = memo.get(key);
    if (!Array.isArray(list) || !e || !e.value || list.length <= e.value.length) return undefined;
    let raw = null;
    try { raw = localStorage.getItem(key); } catch (err) { return undefined; }
    if (raw !== e.raw || raw === null) return undefined;
    const n = e.value.length;
    for (let i = 0; i < n; i++) if (list[i] !== e.value[i]) return undefined;
    const more = jsonText(list.slice(n));
    const end = raw.lastIndexOf(']');
    if (typeof more !== 'string' || end < 0) return undefined;
    return n === 0 ? more : raw.slice(0, end) + ',' + more.slice(1);
}

/** @returns {ClientRecord[]} the clients, a fresh array of copies */
function clients() { return memoRecords(CLIENTS_KEY).map(copyValue); }
/** @returns {CaseRecord[]} the cases, a fresh array of copies */
function cases() { return memoRecords(CASES_KEY).map(copyValue); }
/** @returns {HearingRecord[]} the hearings, a fresh array of copies */
function hearings() { return memoRecords(HEARINGS_KEY).map(copyValue); }

/** @returns {string} a new record identifier: the time in base 36 and five random characters */
function newId() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 7);
}

/** @param {number} n @returns {string} */
function pad(n) {
    return String(n).padStart(2, '0');
}

function dayStr(d) {
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

/** @returns {string} today's local date, YYYY-MM-DD */
function todayStr() {
    return dayStr(new Date());
}

/** @returns {string} tomorrow's local date, YYYY-MM-DD */
function tomorrowStr() {
    const d = new Date();
    return dayStr(new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1));
}

const longDateFmt = new Intl.DateTimeFormat('ar-EG', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const shortDateFmt = new Intl.DateTimeFormat('ar-EG', { day: 'numeric', month: 'long', year: 'numeric' });
const dateWordsSeen = new Map();
const shortDateSeen = new Map();

function formatDay(s, fmt, seen) {
    const text = asText(s);
    if (text === '') return '';
    let out = seen.get(text);
    if (out === undefined) {
        // Noon, so that no time zone or daylight-saving shift changes the day.
        const d = new Date(text + 'T12:00:00');
        out = isNaN(d.getTime()) ? text : fmt.format(d);
        if (seen.size > 5000) seen.clear();
        seen.set(text, out);
    }
    return out;
}

/** @param {string} s YYYY-MM-DD @returns {string} the long Arabic date with the weekday */
function dateWords(s) { return formatDay(s, longDateFmt, dateWordsSeen); }
/** @param {string} s YYYY-MM-DD @returns {string} the Arabic date without the weekday */
function shortDate(s) { return formatDay(s, shortDateFmt, shortDateSeen); }

/** @param {string} s HH:MM @returns {string} the 12-hour time with صباحًا or مساءً */
function timeWords(s) {
    const text = asText(s);
    if (text === '') return '';
    const parts = text.split(':');
    const hour = Number(parts[0]);
    if (isNaN(hour)) return text;
    const minutes = parts.length > 1 ? parts[1] : '00';
    const suffix = hour < 12 ? 'صباحًا' : 'مساءً';
    return (hour % 12 || 12) + ':' + minutes + ' ' + suffix;
}

const numberFmt = new Intl.NumberFormat('ar-EG');
/** @param {number} n @returns {string} the count in Arabic-Indic digits */
function num(n) { return numberFmt.format(n); }

/**
 * Text safe inside HTML and inside double-quoted attributes.
 * @param {*} v
 * @returns {string}
 */
function esc(v) {
    const s = typeof v === 'string' ? v : asText(v);
    // One scan for the usual text with nothing to replace.
    return ESC_TEST.test(s) ? s.replace(ESC_ALL, (ch) => ESC_REF[ch]) : s;
}
const ESC_TEST = /[&<>"]/;
const ESC_ALL = /[&<>"]/g;
const ESC_REF = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

/** Markup that `html` passes through unescaped. */
class SafeHtml {
    constructor(s) { this.s = s; }
    toString() { return this.s; }
}

/**
 * Marks markup built by this page as trusted inside `html`.
 * @param {string|SafeHtml} s
 * @returns {SafeHtml}
 */
function raw(s) {
    return s instanceof SafeHtml ? s : new SafeHtml(asText(s));
}

function htmlPart(v) {
    if (v instanceof SafeHtml) return v.s;
    if (Array.isArray(v)) return v.map(htmlPart).join('');
    if (v === false || v == null) return '';
    return esc(v);
}

/**
 * Tagged template that escapes every `${…}`: text, numbers and record fields
 * are escaped; `raw(…)`, nested `html` and arrays of them pass as markup;
 * false, null and undefined give nothing.
 * @returns {SafeHtml}
 */
function html(strings, ...values) {
    let out = strings[0];
    for (let i = 0; i < values.length; i++) out += htmlPart(values[i]) + strings[i + 1];
    return new SafeHtml(out);
}

/** @param {string} id @returns {string} the client's name, or "موكل غير مسجل" */
function clientName(id) {
    const c = memoFind(CLIENTS_KEY, id);
    return c ? asText(c.name) : 'موكل غير مسجل';
}

/** @param {string} id @returns {CaseRecord|undefined} a copy of the case, or nothing */
function caseById(id) {
    const c = memoFind(CASES_KEY, id);
    return c ? copyValue(c) : undefined;
}

/** @param {CaseRecord} c @returns {string} */
function caseLabel(c) {
    return 'قضية رقم ' + asText(c && c.number) + ' لسنة ' + asText(c && c.year);
}

/** @param {string} status @returns {string} the HTML of a status badge */
function badge(status) {
    const cls = STATUS_CLASS[asText(status)] || 'over';
    return `<span class="sj-badge ${cls}">${esc(status)}</span>`;
}

// ---- helpers shared by the modules -----------------------------------------

/**
 * Shows a one-line message at the foot of the screen for 2.6 s.
 * @param {string} text
 * @returns {HTMLElement}
 */
function toast(text) {
    document.querySelectorAll('.fm-toast').forEach((t) => t.remove());
    const t = document.createElement('div');
    t.className = 'fm-toast';
    t.setAttribute('role', 'status');
    t.textContent = asText(text);
    document.body.appendChild(t);
    setTimeout(() => t.remove(), 2600);
    return t;
}

const moneyFmt = new Intl.NumberFormat('ar-EG', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
/**
 * Money in piastres shown as pounds: "١٬٢٥٠٫٠٠ ج.م". A missing amount counts as 0.
 * @param {number} cents
 * @returns {string}
 */
function formatMoney(cents) {
    const n = Number(cents);
    return moneyFmt.format((isFinite(n) ? n : 0) / 100) + ' ج.م';
}

/**
 * A stored object (settings, profile, a module's own record); absent,
 * unreadable or not an object gives an empty object.
 * @param {string} key
 * @returns {Object<string, *>}
 */
function readStoredObject(key) {
    try {
        const o = JSON.parse(localStorage.getItem(key) || '{}');
        return isRecord(o) ? o : {};
    } catch (e) {
        return {};
    }
}

/**
 * The shared settings object; absent or unreadable gives an empty object.
 * @returns {Object}
 */
function readSettings() {
    return readStoredObject(SETTINGS_KEY);
}

/**
 * Sets one member of the shared settings object, keeping the others.
 * @param {string} name
 * @param {*} value
 * @returns {boolean} whether the browser stored it
 */
function saveSetting(name, value) {
    const o = readSettings();
    o[name] = value;
    try {
        localStorage.setItem(SETTINGS_KEY, JSON.stringify(o));
        return true;
    } catch (e) {
        return false;
    }
}

// Scripts open links through a temporary element so that a host adapter that
// watches link clicks sees every download and outside address.
function clickLink(a, keepMs) {
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    setTimeout(() => a.remove(), keepMs);
}

/**
 * Offers generated content as a file download.
 * @param {string} name file name
 * @param {BlobPart} content text, bytes or a Blob
 * @param {string} [type] MIME type
 */
function downloadFile(name, content, type) {
    const blob = content instanceof Blob ? content : new Blob([content], { type: type || 'application/octet-stream' });
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = asText(name) || 'sijilon-file';
    clickLink(a, 3000);
    setTimeout(() => URL.revokeObjectURL(url), 3000);
}

/**
 * Opens an outside address in a new browsing context without an opener.
 * @param {string} url absolute http or https address
 */
function openOutside(url) {
    const a = document.createElement('a');
    a.href = url;
    a.target = '_blank';
    a.rel = 'noopener noreferrer';
    clickLink(a, 0);
}

/**
 * A phone number as typed, in the international form WhatsApp wants
 * (digits only, Egyptian numbers with 20 in front); empty when none.
 * @param {string} phone
 * @returns {string}
 */
function intlPhone(phone) {
    const digits = asText(phone).replace(/[٠-٩]/g, (d) => String(d.charCodeAt(0) - 0x660)).replace(/\D/g, '');
    if (digits === '') return '';
    if (digits.startsWith('00')) return digits.slice(2);
    if (digits.length === 11 && digits[0] === '0') return '20' + digits.slice(1);
    if (digits.length === 10 && digits[0] === '1') return '20' + digits;
    return digits;
}

/**
 * WhatsApp's click-to-chat address; without a usable number WhatsApp lets the user pick the chat.
 * @param {string} phone as typed, or empty
 * @param {string} text the message
 * @returns {string}
 */
function waLink(phone, text) {
    return WHATSAPP_URL + intlPhone(phone) + '?text=' + encodeURIComponent(asText(text));
}

/**
 * The office profile; absent or unreadable gives an empty object.
 * @returns {Object<string, *>}
 */
function readProfile() {
    return readStoredObject('sijilon.profile.v1');
}

/**
 * The name that signs messages to clients: the profile's `name`, trimmed,
 * else the office line "مكتب سجيلون".
 * @returns {string}
 */
function officeSignature() {
    return asText(readProfile().name).trim() || 'مكتب سجيلون';
}

/**
 * Free text as a file-name part: "ملف" when empty, runs of characters that
 * file systems refuse (and white space) become "-", at most 40 characters.
 * @param {string} s
 * @returns {string}
 */
function safeName(s) {
    const t = asText(s);
    if (t === '') return 'ملف';
    return t.replace(/[\\/:*?"<>|\s]+/g, '-').slice(0, 40);
}

/**
 * Text as base64 of its UTF-8 bytes, the form host bridges take file content in.
 * @param {string} text
 * @returns {string}
 */
function base64Utf8(text) {
    const bytes = new TextEncoder().encode(asText(text));
    let bin = '';
    // In slices: one call per byte would be slow, one call for all overflows the stack.
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(bin);
}

/**
 * A quick backup file of some stored lists, in the backup file format (app,
 * format, createdAt, [appVersion], counts of the three core lists, data),
 * laid out with one space per level and named for today.
 * @param {string[]} keys storage keys of the lists carried, in order
 * @param {boolean} withVersion whether appVersion is written
 * @returns {{name: string, type: string, text: string}}
 */
function quickBackupFile(keys, withVersion) {
    const data = {};
    for (const k of keys) data[k] = load(k);
    const count = (k) => (data[k] || load(k)).length;
    const payload = { app: 'sijilon', format: 1, createdAt: new Date().toISOString() };
    if (withVersion) payload.appVersion = typeof APP_VERSION_CODE === 'number' ? APP_VERSION_CODE : null;
    payload.counts = { clients: count(CLIENTS_KEY), cases: count(CASES_KEY), hearings: count(HEARINGS_KEY) };
    payload.data = data;
    return { name: 'sijilon-backup-' + todayStr() + '.json', type: 'application/json', text: JSON.stringify(payload, null, 1) };
}

/**
 * Opens the case documents database, creating its store on first use. The
 * caller closes the connection when done.
 * @returns {Promise<IDBDatabase>}
 */
function openDocsDb() {
    return new Promise((resolve, reject) => {
        if (typeof indexedDB === 'undefined' || !indexedDB) return reject(new Error('no IndexedDB'));
        let req;
        try { req = indexedDB.open('sijilon.documents.v1', 1); } catch (e) { return reject(e); }
        req.onupgradeneeded = () => {
            if (!req.result.objectStoreNames.contains('files')) req.result.createObjectStore('files', { keyPath: 'id' });
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => reject(req.error || new Error('open failed'));
        req.onblocked = () => reject(new Error('blocked'));
    });
}

/**
 * Every record of the case documents store, in key order; empty when the
 * store cannot be read.
 * @returns {Promise<Array<{id: string, caseId: string, name: string, blob: Blob}>>}
 */
async function allDocs() {
    let db = null;
    try {
        db = await openDocsDb();
        const all = await new Promise((resolve, reject) => {
            const req = db.transaction('files', 'readonly').objectStore('files').getAll();
            req.onsuccess = () => resolve(req.result || []);
            req.onerror = () => reject(req.error);
        });
        return all.filter((d) => d !== null && typeof d === 'object');
    } catch (e) {
        return [];
    } finally {
        if (db) db.close();
    }
}

// ---- host bridges -----------------------------------------------------------

/** @returns {boolean} whether a native shell hosts the page */
function isInAppShell() {
    return ['SijilonAds', 'SijilonReminders', 'SijilonDesktop'].some((n) => window[n] != null);
}

/**
 * Calls an operation of a host bridge when both exist; a host exception is swallowed.
 * @param {string} bridge e.g. "SijilonReminders"
 * @param {string} op e.g. "setReminder"
 * @param {...*} args
 * @returns {*} the host's answer, or undefined
 */
function callHost(bridge, op, ...args) {
    try {
        const b = window[bridge];
        if (b != null && typeof b[op] === 'function') return b[op](...args);
    } catch (e) { /* the host's trouble never stops the page */ }
    return undefined;
}

/** @returns {boolean} whether the bridge offers the operation */
function hostHas(bridge, op) {
    try {
        const b = window[bridge];
        return b != null && typeof b[op] === 'function';
    } catch (e) {
        return false;
    }
}

// ---- page shell --------------------------------------------------------------
// A loaded page starts on the home screen at its top: the browser must not
// scroll it to where the page before a reload was, on whatever screen that was.
if ('scrollRestoration' in history) history.scrollRestoration = 'manual';

/** @type {MarkupHost} */
const view = document.getElementById('view');
const dlg = /** @type {HTMLDialogElement} */ (document.getElementById('dlg'));
const dlgTitle = document.getElementById('dlg-title');
/** @type {MarkupHost} */
const dlgBody = document.getElementById('dlg-body');

// Screen state: var, so that modules may also reach it as window.currentTab.
var currentTab = 'home';
var caseFilter = 'الكل';
var courtGov = 'الكل';
var courtType = 'الكل';
var courtQuery = '';
var expandedClient = null;
var expandedCase = null;
// Which of the records sharing the open card's identifier is open (recordNth).
var expandedClientNth = 0;
var expandedCaseNth = 0;

/** @satisfies {Record<string, keyof (Window & typeof globalThis)>} */
const RENDERERS = {
    home: 'renderHome', hearings: 'renderHearings', cases: 'renderCases', archive: 'renderArchive',
    clients: 'renderClients', courts: 'renderCourts', search: 'renderSearch', account: 'renderAccount',
};

/** Redraws the current screen whole; every module calls it after changing data or `currentTab`. */
function render() {
    const name = Object.prototype.hasOwnProperty.call(RENDERERS, currentTab) ? RENDERERS[/** @type {keyof typeof RENDERERS} */ (currentTab)] : null;
    const fn = name && window[name];
    // Another screen starts at the top; the same screen drawn again keeps its
    // place, the element acted on and the focus (restoreSpot).
    const same = !navigating && drawnTab === currentTab;
    navigating = false;
    const spot = same ? keepSpot() : null;
    const heights = same ? runHeights() : null;
    if (!spot) {
        pendingSpot = null;
        // Before drawing, while the old screen's layout is still good: after
        // it, the scroll would lay out the whole new screen at once. The
        // first screen of a page starts at the top anyway, and there the
        // scroll would only lay out the page's frame before its typeface.
        if (drawnTab !== null) window.scrollTo(0, 0);
    }
    if (typeof fn === 'function') fn();
    keepRunHeights(heights);
    drawnTab = currentTab;
    syncReminder();
    // After the decoration passes, which the first change of the view queued.
    if (spot) queueMicrotask(() => restoreSpot(spot));
    markNearRunsSoon();
}

// ---- place on the screen kept across a redraw of the same screen -------------------

let drawnTab = null;
// Set by the navigation, data-goto and the avatar: even the same screen then
// starts at the top, as a fresh visit.
let navigating = false;
let pendingSpot = null;
// The control last clicked in the view, so focus finds its way back after a
// dialog that was opened from it has closed and the screen was redrawn.
let lastActed = null;

// Attributes that say what a control acts on; the rest (marks of the
// decoration passes) may differ between two drawings of the same control.
const SPOT_SKIP = new Set(['data-dec', 'data-marked', 'data-init']);

/**
 * A selector for a control from its tag, identifier and data attributes (the
 * decoration passes' marks left out), and the name of its first data
 * attribute, which says what kind of control it is; null when it has neither
 * an identifier nor data attributes.
 * @param {Element} el
 * @returns {{sel: string, kind: string}|null}
 */
function controlSelector(el) {
    let sel = el.tagName.toLowerCase();
    let named = false;
    let kind = '';
    if (el.id) { sel += '#' + CSS.escape(el.id); named = true; }
    for (const a of Array.from(el.attributes)) {
        if (!a.name.startsWith('data-') || SPOT_SKIP.has(a.name)) continue;
        sel += '[' + a.name + '="' + CSS.escape(a.value) + '"]';
        named = true;
        if (!kind) kind = a.name;
    }
    return named ? { sel, kind } : null;
}

/**
 * A way to find an element again after the screen is redrawn: its selector
 * and its place among the matches.
 */
function spotKey(el) {
    if (!(el instanceof Element) || !view.contains(el) || el === view) return null;
    const c = controlSelector(el);
    if (!c) return null;
    const index = Array.prototype.indexOf.call(view.querySelectorAll(c.sel), el);
    return { sel: c.sel, index: Math.max(0, index), kind: c.kind, kindIndex: -1, cardIndex: -1 };
}

function findSpot(key) {
    if (!key) return null;
    const all = view.querySelectorAll(key.sel);
    const found = all[key.index] || all[all.length - 1];
    if (found || !key.kind || key.kindIndex < 0) return found || null;
    const kin = view.querySelectorAll('[' + key.kind + ']');
    const stand = kin[Math.min(key.kindIndex, kin.length - 1)];
    if (stand || key.cardIndex < 0) return stand || null;
    // Nothing of its kind is left (a case or client deleted from its own
    // card): the head of the card now in that card's place.
    const cards = view.querySelectorAll('.sj-card');
    const card = cards[Math.min(key.cardIndex, cards.length - 1)];
    return card ? card.querySelector('.sj-card-head') : null;
}

// Whether findSpot fell back to a card's head for the control of `key`.
function foundByCard(el, key) {
    return !el.matches(key.sel) && !(key.kind && el.hasAttribute(key.kind));
}

view.addEventListener('click', (e) => {
    const el = e.target instanceof Element ? e.target.closest('button, a, input, select, textarea, [tabindex]') : null;
    const key = spotKey(el);
    if (key) lastActed = key;
}, true);

function keepSpot() {
    if (pendingSpot) return pendingSpot;
    let active = document.activeElement;
    // Where the focus goes when the dialog closes: back to its opener, or to the page.
    if (closingDialog && dlg.open) active = dialogOpener instanceof Element && dialogOpener.isConnected ? dialogOpener : document.body;
    const focusKey = active && active !== document.body ? spotKey(active) : null;
    // Focus inside an open dialog or elsewhere stays where it is.
    const focusAway = !!active && active !== document.body && !focusKey;
    let key = focusKey || lastActed;
    const anchor = findSpot(key);
    // Its place among the controls of its kind, for when its record is gone
    // (deleted, or a task marked done): the one then in that place stands
    // in, so the focus stays in the list instead of falling to the page.
    // And its card's place, for when nothing of its kind is left.
    const card = anchor && key && key.kind ? anchor.closest('.sj-card') : null;
    if (key && anchor && key.kind) {
        key = {
            ...key,
            kindIndex: Array.prototype.indexOf.call(view.querySelectorAll('[' + key.kind + ']'), anchor),
            cardIndex: card ? Array.prototype.indexOf.call(view.querySelectorAll('.sj-card'), card) : -1,
        };
    }
    const spot = {
        key,
        focus: !focusAway && !!key,
        scrollY: window.scrollY,
        top: anchor ? anchor.getBoundingClientRect().top : null,
        cardTop: card ? card.getBoundingClientRect().top : null,
    };
    pendingSpot = spot;
    return spot;
}

function restoreSpot(spot) {
    if (pendingSpot !== spot) return;
    pendingSpot = null;
    const el = findSpot(spot.key);
    // A card's head standing in for the control goes where that card began.
    const top = el && spot.cardTop !== null && foundByCard(el, spot.key) ? spot.cardTop : spot.top;
    if (el && top !== null) {
        window.scrollTo({ top: window.scrollY + el.getBoundingClientRect().top - top, behavior: 'instant' });
        // An opened card shows as much of itself as fits, its head staying in view.
        const card = el.getAttribute('aria-expanded') === 'true' ? el.closest('.sj-card') : null;
        if (card) {
            const box = card.getBoundingClientRect();
            const head = document.querySelector('.sj-top');
            const ceiling = head ? head.getBoundingClientRect().bottom + 8 : 8;
            const over = box.bottom + 8 - window.innerHeight;
            if (over > 0) window.scrollBy({ top: Math.min(over, box.top - ceiling), behavior: 'instant' });
        }
    } else {
        window.scrollTo({ top: spot.scrollY, behavior: 'instant' });
    }
    if (spot.focus && el && typeof el.focus === 'function' && !dlg.open) el.focus({ preventScroll: true });
}

// ---- extension contract: decoration passes ------------------------------------------

const viewDecorators = [];
let viewObserver = null;

/**
 * Runs routines in order; one that fails does not stop the others, and its
 * error is rethrown apart so that it is still reported.
 * @param {Array<() => void>} routines
 */
function runEach(routines) {
    for (const routine of routines) {
        try {
            routine();
        } catch (err) {
            setTimeout(() => { throw err; });
        }
    }
}

// One failing decoration must not keep the others off the screen.
function runDecorators() {
    runEach(viewDecorators);
}

/**
 * Whether the account screen is shown with the given tab current (its tab
 * bar's `on` button carries the key in data-acct).
 * @param {string} key
 * @returns {boolean}
 */
function accountTabIs(key) {
    if (currentTab !== 'account') return false;
    const on = view.querySelector('.sj-tabs .on[data-acct]');
    return !!on && on.getAttribute('data-acct') === key;
}

/**
 * Joins a module's decoration routine to the screen: it runs once now and
 * again after every change of `view`, after the routines joined before it
 * (script order), all from one shared observer. A routine must be idempotent:
 * it looks for its own mark before inserting anything.
 * @param {() => void} routine
 */
function onViewChange(routine) {
    viewDecorators.push(routine);
    try {
        routine();
    } catch (err) {
        setTimeout(() => { throw err; });
    }
    if (!viewObserver && view) {
        viewObserver = new MutationObserver(runDecorators);
        viewObserver.observe(view, { childList: true, subtree: true });
    }
}

// What had the focus when openDialog opened the dialog, which closing it
// gives the focus back to; and whether the screen is being drawn just before
// the dialog closes (saveRecord).
let dialogOpener = null;
let closingDialog = false;

/**
 * Shows the one application dialog with a title and a body; an open dialog
 * only swaps its content.
 * @param {string} title
 * @param {string|SafeHtml} body HTML
 */
function openDialog(title, body) {
    const focused = dlg.open ? focusedSelector(dlgBody) : null;
    dlgTitle.textContent = asText(title);
    dlgBody.innerHTML = String(body);
    if (!dlg.open) {
        dialogOpener = document.activeElement;
        dlg.showModal();
        // A dialog opened afresh starts at its top, not where the last one was left.
        dlg.scrollTop = 0;
    } else if (focused) {
        // New content of an open dialog (a list's choice redrawn, an entry
        // saved): the control that had the focus has it again, so a list
        // walked with the arrow keys goes on from its new choice.
        const again = dlgBody.querySelector(focused);
        if (again instanceof HTMLElement) again.focus({ preventScroll: true });
    }
}

/**
 * How to find the focused control inside `box` again once `box` is drawn
 * anew: by its identifier, or by its tag and data attributes; null when the
 * focus is not inside `box` or the control has neither.
 * @param {Node} box
 * @returns {string|null}
 */
function focusedSelector(box) {
    const el = document.activeElement;
    if (!(el instanceof Element) || el === box || !box.contains(el)) return null;
    if (el.id) return '#' + CSS.escape(el.id);
    const c = controlSelector(el);
    return c ? c.sel : null;
}

/**
 * Puts words in a status a screen reader reads out; the same words again are
 * not put again, so they are not read out again.
 * @param {string} id
 * @param {string} text
 */
function announce(id, text) {
    const status = document.getElementById(id);
    if (status && status.textContent !== text) status.textContent = text;
}

/** @returns {string} how many results a search found, in words: "٥ نتيجة" or "لا نتائج مطابقة." */
function resultWords(n) {
    return n ? num(n) + ' نتيجة' : 'لا نتائج مطابقة.';
}

/** Closes the application dialog. */
function closeDialog() {
    if (dlg.open) dlg.close();
}

function markNav(tab) {
    document.querySelectorAll('#nav [data-tab]').forEach((b) => {
        const on = b.getAttribute('data-tab') === tab;
        b.classList.toggle('on', on);
        if (on) b.setAttribute('aria-current', 'page');
        else b.removeAttribute('aria-current');
    });
}

/** Marks the chosen chip of a row: the class `on` and the pressed state read aloud. */
function pressChip(b, on) {
    b.classList.toggle('on', on);
    b.setAttribute('aria-pressed', on ? 'true' : 'false');
}

function chipState(on) {
    return raw(on ? ' class="on" aria-pressed="true"' : ' aria-pressed="false"');
}

// ---- rows that scroll sideways: navigation, chip rows, account tabs -------------
// Their scroll bars are hidden, so with a mouse the wheel scrolls them and a
// fade marks each edge with more beyond it (data-more: left, right or both).
const SCROLL_ROWS = '.sj-nav, .sj-chips.scroll, .sj-tabs';
const wiredRows = new WeakSet();

function isRtl(el) {
    return getComputedStyle(el).direction === 'rtl';
}

function markRowEdges(row) {
    const max = row.scrollWidth - row.clientWidth;
    let more = '';
    if (max > 1) {
        // scrollLeft runs from 0 down to -max in a right-to-left row.
        const x = Math.abs(row.scrollLeft);
        const rtl = isRtl(row);
        const atStart = x <= 1;
        const atEnd = x >= max - 1;
        if (!atStart && !atEnd) more = 'both';
        else if (!atEnd) more = rtl ? 'left' : 'right';
        else if (!atStart) more = rtl ? 'right' : 'left';
    }
    if (more) {
        if (row.getAttribute('data-more') !== more) row.setAttribute('data-more', more);
    } else if (row.hasAttribute('data-more')) {
        row.removeAttribute('data-more');
    }
}

// A vertical wheel turn moves the row towards its end (left in Arabic); at
// either end the page scrolls as usual. Sideways turns (touchpads) are the
// browser's own.
function rowWheel(e) {
    const row = e.currentTarget;
    if (e.ctrlKey || Math.abs(e.deltaX) >= Math.abs(e.deltaY)) return;
    if (row.scrollWidth - row.clientWidth <= 1) return;
    const step = e.deltaMode === 1 ? e.deltaY * 20 : e.deltaMode === 2 ? e.deltaY * row.clientWidth : e.deltaY;
    const before = row.scrollLeft;
    row.scrollLeft = before + (isRtl(row) ? -step : step);
    if (row.scrollLeft !== before) e.preventDefault();
}

function wireScrollRows() {
    pageQuery(SCROLL_ROWS).forEach((row) => {
        if (!wiredRows.has(row)) {
            wiredRows.add(row);
            row.addEventListener('wheel', rowWheel, { passive: false });
            row.addEventListener('scroll', () => markRowEdges(row), { passive: true });
        }
    });
    markRowsSoon();
}
// Measured in the next frame: measuring now would lay out a screen that the
// decoration passes are still changing.
function markRowsSoon() {
    rowsDue = true;
    lookSoon();
}

// The rows' edges and the runs near the window are looked at in one frame
// callback, the rows first: a change of their marks moves nothing, so the
// runs' places read after it need no second layout.
let rowsDue = false;
let runsDue = false;
let lookFrame = 0;
function lookSoon() {
    if (!lookFrame) lookFrame = requestAnimationFrame(() => {
        lookFrame = 0;
        if (rowsDue) {
            rowsDue = false;
            markAllRows();
        }
        if (runsDue) {
            runsDue = false;
            markNearRuns();
        }
    });
}
function markAllRows() {
    pageQuery(SCROLL_ROWS).forEach(markRowEdges);
}
window.addEventListener('resize', markAllRows);
// The typeface's arrival changes the rows' widths. Heard as an event rather
// than awaited: asking whether the fonts are ready would lay the page out
// there and then, before the first screen is drawn and in the fallback face.
// The page's head fetches the typeface, so the first screen's layout has it.
if (document.fonts) document.fonts.addEventListener('loadingdone', () => { markRowsSoon(); markNearRunsSoon(); });

// ---- screens: shared pieces ------------------------------------------------------
const collator = new Intl.Collator('ar');
const DIGITS_ONLY = /^[0-9]*$/;

// Case order: year followed by number, compared as text the way the locale
// compares digits. Plain digit strings compare the same way code unit by
// code unit, which is much cheaper than the collator.
function byCaseNumberDesc(list) {
    const keyed = list.map((c) => {
        const key = asText(c.year) + asText(c.number);
        return { key, digits: DIGITS_ONLY.test(key), c };
    });
    keyed.sort((a, b) => {
        if (a.digits && b.digits) return a.key < b.key ? 1 : a.key > b.key ? -1 : 0;
        return collator.compare(b.key, a.key);
    });
    return keyed.map((k) => k.c);
}

function hearingKey(h) {
    return asText(h.date) + asText(h.time);
}

/** Hearings ascending by date then time; a stable sort, so equal keys keep their order. */
function byHearingTime(list) {
    const keyed = list.map((h) => ({ key: hearingKey(h), h }));
    keyed.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
    return keyed.map((k) => k.h);
}

// A memo entry's `sorted` is its collection in the order the screens list
// it: the hearings by time, the clients by name.
function sortedHearingRecords() {
    const e = memoEntry(HEARINGS_KEY);
    if (!e.sorted) e.sorted = byHearingTime(memoRecords(HEARINGS_KEY));
    return e.sorted;
}

/** @returns {HearingRecord[]} every hearing, ascending by date then time (untimed first in a day) */
function sortedHearings() {
    return sortedHearingRecords().map(copyValue);
}

// ---- long lists in runs ------------------------------------------------------------
// A screen's long list is drawn as its first item, then runs of twenty
// items, each in a div.sj-run. A run far from the window skips its layout and
// paint (content-visibility in the style sheet), which is most of what a list
// of thousands costs, yet every item stays in the document: in-page find,
// selection, print and the modules see them all. The first item stays outside
// any run, so its margin meets what precedes it as before.
//
// Runs near the window are marked is-near and drawn plainly, before the
// frame that could show them: drawn under containment, a run's text would
// be placed on whole pixels of the run instead of the page (runs start at
// fractional offsets), a pixel off here and there.
const RUN_CLOSE = '</div>';

/**
 * How a list is cut into runs: `lead` items outside any run, then runs of
 * `size` items, each a div of class `cls`.
 * @typedef {{lead: number, size: number, cls: string}} RunCut
 */
/** @type {RunCut} */
const LIST_RUNS = { lead: 1, size: 20, cls: 'sj-run' };
// The home screen's few lines come in short runs after the first line: at
// start most of them are below the window, and the first frame need lay out
// only those near it.
/** @type {RunCut} */
const HOME_RUNS = { lead: 1, size: 4, cls: 'sj-run sj-run-short' };

// Whether the item at index i opens a run.
function runStarts(i, cut) {
    return i >= cut.lead && (i - cut.lead) % cut.size === 0;
}

// Before the item at index i of a list drawn in runs.
function runBreak(out, i, cut = LIST_RUNS) {
    if (runStarts(i, cut)) {
        const open = '<div class="' + cut.cls + '">';
        out.push(i === cut.lead ? open : RUN_CLOSE + open);
    }
}

/**
 * For a list built as elements rather than markup: the element to hold the
 * item at index i, given `last`, the one that held item i - 1 (`box` itself
 * before the first item). A new run appended to `box` when the item opens one.
 * @param {Element} box
 * @param {Element} last
 * @param {number} i
 * @param {RunCut} [cut]
 * @returns {Element}
 */
function runHolder(box, last, i, cut = LIST_RUNS) {
    if (!runStarts(i, cut)) return last;
    const run = document.createElement('div');
    run.className = cut.cls;
    box.append(run);
    return run;
}

// Runs whose items come later (the far part of a long list, drawn in part
// for a first screen), each with what puts its items in. That runs once
// (fillRun): just before the run is first marked near, so no run comes into
// the window empty, or earlier when its list asks. Until then the run carries
// the class is-later, which keeps its room.
/** @type {WeakMap<Element, () => void>} */
const runFillers = new WeakMap();

/**
 * @param {Element} run an empty run
 * @param {() => void} fill puts the run's items in
 */
function fillWhenNear(run, fill) {
    runFillers.set(run, fill);
    run.classList.add('is-later');
}

/** Puts a run's items in now, when they are still to come. */
function fillRun(run) {
    const fill = runFillers.get(run);
    if (!fill) return;
    runFillers.delete(run);
    fill();
    run.classList.remove('is-later');
}

/**
 * Runs `fn` in an idle moment of the page, at the latest after `timeout` ms.
 * @param {(idle?: IdleDeadline) => void} fn
 * @param {number} timeout
 */
function whenIdle(fn, timeout) {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(fn, { timeout });
    else setTimeout(fn, 0);
}

// After the last of n items.
function runEnd(out, n, cut = LIST_RUNS) {
    if (n > cut.lead) out.push(RUN_CLOSE);
}

/**
 * The items' markup (cards), in runs.
 * @param {Array<string|SafeHtml>} items
 * @returns {SafeHtml}
 */
function itemRuns(items, cut = LIST_RUNS) {
    if (slotLists) return listSlot(items.map(String), cut);
    const out = [];
    items.forEach((item, i) => {
        runBreak(out, i, cut);
        out.push(String(item));
    });
    runEnd(out, items.length, cut);
    return raw(out.join(''));
}

// ---- long lists drawn again: unchanged items keep their elements ----------------
// A screen drawn again (after a save, a card opened or closed, a filter, a
// return to the screen) shows most of its items exactly as before, and
// parsing thousands of them again is most of what a redraw costs. So each
// long list of a screen keeps the elements it drew, by their markup: the next
// drawing of that list takes the element of every item whose markup is the
// same and which nothing has changed since (a module's button inserted into
// an open card, say), and parses only the rest. The screen around the lists
// is always parsed afresh, so the document is the same as a whole new drawing,
// and the modules decorate it as they would that. The kept items and runs
// that are still on the screen stay where they are, as does a list's own
// element (a section) when it is drawn the same: only what changed is taken
// out and put in, and the browser lays out and paints again only that.

// Lists of item markup collected while a screen's markup is built (drawView).
/** @type {Array<{items: string[], cut: RunCut}>|null} */
let slotLists = null;
// Per screen and list: the items' markup and elements drawn last.
/** @type {Map<string, {items: string[], nodes: Element[]}>} */
const drawnLists = new Map();
const drawnItems = new WeakSet();
const changedItems = new WeakSet();

function markChanged(records) {
    for (const r of records) {
        for (let n = r.target; n && n !== view; n = n.parentNode) {
            if (drawnItems.has(n)) {
                changedItems.add(n);
                break;
            }
        }
    }
}
const itemWatch = new MutationObserver(markChanged);
itemWatch.observe(view, { childList: true, attributes: true, characterData: true, subtree: true });

// Subtrees that pageQuery passes over: the lists' runs and items, and lists of options.
const PAGE_QUERY_SKIP = new Set(['SELECT', 'DATALIST', 'svg']);

/**
 * The elements of the page that match a selector, in document order, except
 * inside the items of the screens' long lists (their lines and cards) and
 * inside selection lists: what a decoration pass looks for in the header, a
 * screen's frame or the dialog, found without walking thousands of lines.
 * @param {string} selector
 * @returns {Element[]}
 */
function pageQuery(selector) {
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT, {
        acceptNode: (n) => {
            const el = /** @type {Element} */ (n);
            return drawnItems.has(el) || PAGE_QUERY_SKIP.has(el.tagName) || el.classList.contains('sj-run') ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
        },
    });
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (/** @type {Element} */ (n).matches(selector)) found.push(/** @type {Element} */ (n));
    }
    return found;
}

// A placeholder for a list in the markup of a screen; drawView puts the items there.
/**
 * @param {string[]} items
 * @param {RunCut} cut
 */
function listSlot(items, cut) {
    const at = /** @type {Array<{items: string[], cut: RunCut}>} */ (slotLists).push({ items, cut }) - 1;
    return raw('<template data-sj-slot="' + at + '"></template>');
}

// A run of the last drawing to hold the items from..to of the list: the one
// most of them are in, given exactly these items, which moves only the few
// that were not in it already. A run still on the screen stays as it is
// drawn (near or not, its height), so the browser need not look at it again;
// one taken from an earlier visit of the screen is made plain again, as
// drawn. Null when there is none.
function keptRun(nodes, from, to, taken, runClass) {
    const run = nodes[(from + to) >> 1].parentNode;
    if (!(run instanceof HTMLDivElement) || taken.has(run) || !run.classList.contains('sj-run')) return null;
    if (run.isConnected) {
        for (const a of Array.from(run.attributes)) if (a.name !== 'class' && a.name !== 'style') return null;
        if (run.className.replace(/ is-near$/, '') !== runClass) return null;
        stayedRuns.add(run);
    } else {
        // Read first: a style set through the CSSOM becomes the attribute only
        // when read, and Chromium leaves an empty one behind otherwise.
        run.getAttribute('style');
        run.removeAttribute('style');
        run.className = runClass;
        if (run.attributes.length !== 1) return null;
    }
    taken.add(run);
    let at = run.firstChild;
    for (let i = from; i < to; i++) {
        if (at === nodes[i]) at = at.nextSibling;
        else run.insertBefore(nodes[i], at);
    }
    while (at) {
        const next = at.nextSibling;
        run.removeChild(at);
        at = next;
    }
    return run;
}
// The runs of the last drawing left in place (keptRun).
let stayedRuns = new WeakSet();

// The items' elements in runs, as the markup of itemRuns would give them,
// in the runs of the last drawing where they were (keptRun): the list's
// lead items and runs, in order, wherever they are now.
function runsSeq(nodes, cut) {
    const seq = [];
    for (let i = 0; i < Math.min(cut.lead, nodes.length); i++) seq.push(nodes[i]);
    const taken = new Set();
    for (let from = cut.lead; from < nodes.length; from += cut.size) {
        const to = Math.min(from + cut.size, nodes.length);
        let run = keptRun(nodes, from, to, taken, cut.cls);
        if (!run) {
            run = document.createElement('div');
            run.className = cut.cls;
            for (let i = from; i < to; i++) run.appendChild(nodes[i]);
        }
        seq.push(run);
    }
    return seq;
}

// The elements of a list's items: the kept one where an item's markup is
// unchanged and nothing changed its element since, the others parsed; null
// when an item is not exactly one element. Unchanged items are matched from
// both ends first (a record added, changed or removed leaves the rest in
// place), then by markup, which costs a hash of every item's text.
function listElements(items, kept) {
    const nodes = new Array(items.length);
    const reuse = (i, el) => { if (!changedItems.has(el)) nodes[i] = el; };
    if (kept) {
        const old = kept.items;
        const n = Math.min(old.length, items.length);
        let head = 0;
        while (head < n && old[head] === items[head]) reuse(head, kept.nodes[head++]);
        let tail = 0;
        while (tail < n - head && old[old.length - 1 - tail] === items[items.length - 1 - tail]) {
            reuse(items.length - 1 - tail, kept.nodes[old.length - 1 - tail]);
            tail++;
        }
        if (head + tail < items.length && head + tail < old.length) {
            /** @type {Map<string, Element[]>} */
            const byText = new Map();
            for (let j = old.length - tail - 1; j >= head; j--) {
                const same = byText.get(old[j]);
                if (same) same.push(kept.nodes[j]);
                else byText.set(old[j], [kept.nodes[j]]);
            }
            for (let i = head; i < items.length - tail; i++) {
                const same = byText.get(items[i]);
                const el = same && same.pop();
                if (el) reuse(i, el);
            }
        }
    }
    const missing = [];
    for (let i = 0; i < items.length; i++) if (!nodes[i]) missing.push(i);
    if (missing.length) {
        const box = document.createElement('div');
        box.innerHTML = missing.map((i) => items[i]).join('');
        const parsed = oneEach(box, missing.length);
        if (!parsed) return null;
        parsed.forEach((el, j) => { nodes[missing[j]] = el; });
    }
    return nodes;
}

// The elements of `box` when it holds exactly `n` of them and nothing else
// (each item's markup gave one element); null otherwise.
function oneEach(box, n) {
    return box.childNodes.length === n && box.children.length === n ? Array.from(box.children) : null;
}

/**
 * Draws a screen into the view: its markup, with the long lists (itemRuns and
 * the hearing lines of sections) put in from the elements kept from the last
 * drawing of the same screen where their items are unchanged.
 * @param {string} name the screen
 * @param {() => (string|SafeHtml)} build the screen's markup
 */
function drawView(name, build) {
    if (readying) {
        collectLists(name, build);
        return;
    }
    markChanged(itemWatch.takeRecords());
    stayedRuns = new WeakSet();
    slotLists = [];
    /** @type {Array<{items: string[], cut: RunCut}>} */
    let lists = [];
    let markup = '';
    try {
        markup = String(build());
    } finally {
        lists = slotLists;
        slotLists = null;
    }
    const fresh = document.createElement('div');
    fresh.innerHTML = markup;
    /** @type {Map<Element, Node[]>} */
    const seqs = new Map();
    for (const slot of Array.from(fresh.querySelectorAll('template[data-sj-slot]'))) {
        const at = Number(slot.getAttribute('data-sj-slot'));
        const items = lists[at] ? lists[at].items : [];
        const cut = lists[at] ? lists[at].cut : LIST_RUNS;
        const key = name + '/' + at;
        const nodes = lists[at] ? listElements(items, drawnLists.get(key)) : null;
        if (!nodes) {
            drawnLists.delete(key);
            slot.insertAdjacentHTML('beforebegin', String(itemRuns(items, cut)));
            slot.remove();
            continue;
        }
        for (const el of nodes) drawnItems.add(el);
        drawnLists.set(key, { items, nodes });
        seqs.set(slot, runsSeq(nodes, cut));
    }
    mergeChildren(view, fresh, seqs, new Set());
    for (const key of Array.from(drawnLists.keys())) {
        if (key.startsWith(name + '/') && !lists[Number(key.slice(name.length + 1))]) drawnLists.delete(key);
    }
}

// Makes the children of `into` those of `from`, where each list slot stands
// for its lead items and runs (seqs). An element of `from` holding a slot
// keeps its twin on the screen instead, the element the list's nodes are in
// now, when the two are drawn alike (same tag and attributes): its other
// children are replaced and its list stays in place.
function mergeChildren(into, from, seqs, claimed) {
    /** @type {Node[]} */
    const wanted = [];
    for (const child of Array.from(from.childNodes)) {
        const seq = seqs.get(/** @type {Element} */ (child));
        if (seq) {
            wanted.push(...seq);
            continue;
        }
        if (child instanceof Element && seqs.size) {
            const twin = listTwin(child, into, seqs, claimed);
            if (twin) {
                claimed.add(twin);
                mergeChildren(twin, child, seqs, claimed);
                wanted.push(twin);
                continue;
            }
            for (const slot of Array.from(child.querySelectorAll('template[data-sj-slot]'))) {
                const inner = seqs.get(slot);
                if (inner) slot.replaceWith(...inner);
            }
        }
        wanted.push(child);
    }
    placeChildren(into, wanted);
}

// The element now holding the list of a slot that is a child of `el`, when it
// is drawn as `el` is and is a child of `into`, or of nothing (the screen was
// left, and is drawn again).
function listTwin(el, into, seqs, claimed) {
    for (const slot of Array.from(el.children)) {
        const seq = seqs.get(slot);
        if (!seq) continue;
        const twin = /** @type {Element|undefined} */ (seq.map((n) => n.parentNode)
            .find((p) => p && p !== into && (p.parentNode === into || p.parentNode === null)));
        if (!twin || claimed.has(twin) || twin.tagName !== el.tagName || twin.attributes.length !== el.attributes.length) return null;
        for (const a of Array.from(el.attributes)) if (twin.getAttribute(a.name) !== a.value) return null;
        return twin;
    }
    return null;
}

// Gives `parent` exactly the children `wanted`, in order, moving as few of
// them as it can: nodes already there and in order stay put, and the others
// go in together, each stretch of them at once.
function placeChildren(parent, wanted) {
    const keep = new Set(wanted);
    for (let n = parent.firstChild; n;) {
        const next = n.nextSibling;
        if (!keep.has(n)) parent.removeChild(n);
        n = next;
    }
    let at = parent.firstChild;
    /** @type {DocumentFragment|null} */
    let stretch = null;
    for (const node of wanted) {
        if (node === at) {
            if (stretch) parent.insertBefore(stretch, at);
            stretch = null;
            at = at.nextSibling;
        } else {
            if (!stretch) stretch = document.createDocumentFragment();
            stretch.appendChild(node);
        }
    }
    if (stretch) parent.insertBefore(stretch, at);
}

// ---- long lists made ready before their first visit -----------------------------
// The first visit of a long list after the page loads parses all of its
// items, thousands of them, which is most of what that visit costs. So once
// the page has loaded, the lists of the hearings, cases and clients screens
// are parsed while the page is idle, a few hundred items at a time, and kept
// as those screens' last drawing: the first visit then takes the elements as
// a later visit does, and parses only items that changed in between.
const READY_CHUNK = 200;
/** @type {Array<{key: string, items: string[], cut: RunCut}>|null} the lists a screen's markup gives, while collecting */
let readying = null;

function collectLists(name, build) {
    slotLists = [];
    try {
        build();
        slotLists.forEach((l, at) => /** @type {Array<{key: string, items: string[], cut: RunCut}>} */ (readying).push({ key: name + '/' + at, items: l.items, cut: l.cut }));
    } finally {
        slotLists = null;
    }
}

function readyLists() {
    const screens = [renderHearings, renderCases, renderClients];
    /** @type {Array<{key: string, items: string[], cut: RunCut}>} */
    let todo = [];
    let from = 0;
    let box = document.createElement('div');
    // One task per step: a screen's lists worked out, or a few hundred items parsed.
    const step = () => {
        if (!todo.length) {
            const draw = screens.shift();
            if (!draw) return;
            readying = [];
            try {
                draw();
                todo = readying.filter((l) => l.items.length && !drawnLists.has(l.key));
            } catch (e) {
                todo = [];
            } finally {
                readying = null;
            }
            whenIdle(step, 1000);
            return;
        }
        const { key, items, cut } = todo[0];
        box.insertAdjacentHTML('beforeend', items.slice(from, from + READY_CHUNK).join(''));
        from += READY_CHUNK;
        if (from >= items.length) {
            // Kept only while the screen has not been drawn meanwhile, and when
            // every item gave exactly one element; already in their runs, which
            // the first visit then takes whole.
            const nodes = oneEach(box, items.length);
            if (nodes && !drawnLists.has(key)) {
                runsSeq(nodes, cut);
                drawnLists.set(key, { items, nodes });
            }
            box = document.createElement('div');
            todo.shift();
            from = 0;
        }
        whenIdle(step, 1000);
    };
    whenIdle(step, 1000);
}
addEventListener('load', () => setTimeout(readyLists, 0), { once: true });

const viewRuns = view.getElementsByClassName('sj-run');

// Marks the runs within a window's height of the window, and lets runs left
// more than three windows away skip their layout and paint again (the
// height they were drawn at stays, so nothing moves). Runs follow each other
// down the page: the first one near is found by halving, and the look stops
// at the first one below the reach. Places are read before any mark
// changes, so the look lays the page out again only after marking runs, to
// see whether the next one came up into reach.
const nearRuns = view.getElementsByClassName('is-near');
function markNearRuns() {
    const count = viewRuns.length;
    if (!count) return;
    const reach = window.innerHeight || 800;
    let far = Array.from(nearRuns).filter((run) => {
        const box = run.getBoundingClientRect();
        return box.bottom < -3 * reach || box.top > 4 * reach;
    });
    let lo = 0;
    let hi = count;
    while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (viewRuns[mid].getBoundingClientRect().bottom > -reach) hi = mid;
        else lo = mid + 1;
    }
    let near = [];
    // The marks change together, after the reads they rest on; true when
    // runs were marked.
    const apply = () => {
        for (const run of far) run.classList.remove('is-near');
        for (const run of near) {
            fillRun(run);
            run.classList.add('is-near');
        }
        const marked = near.length > 0;
        far = [];
        near = [];
        return marked;
    };
    for (let i = lo; i < count; i++) {
        const run = viewRuns[i];
        if (run.classList.contains('is-near')) continue;
        if (run.getBoundingClientRect().top >= 2 * reach) {
            // Runs drawn now for the first time may be shorter than the room
            // they held, bringing this one up: it is looked at again once
            // they are drawn.
            if (!apply() || run.getBoundingClientRect().top >= 2 * reach) return;
        }
        near.push(run);
    }
    apply();
}

// Runs are looked at in the next frame, once the screen's layout is due anyway.
function markNearRunsSoon() {
    runsDue = true;
    lookSoon();
}
// Scroll events come in the frame that paints the new place, before its layout.
window.addEventListener('scroll', markNearRuns, { passive: true });
window.addEventListener('resize', markNearRunsSoon);

/**
 * Whether a modal cover is over the page: the dialog, another window's
 * notice, the lock screen. Keys are then theirs.
 * @returns {boolean}
 */
function pageCovered() {
    return !!document.querySelector('dialog[open]') || document.documentElement.classList.contains('sj-locked');
}

/**
 * Whether a key's target is a field that takes keys as its own (End moves
 * the caret, Escape empties a search box).
 * @param {EventTarget|null} target
 * @returns {boolean}
 */
function inTextField(target) {
    return target instanceof Element && !!target.closest('input, textarea, select, [contenteditable]:not([contenteditable="false"])');
}

// The End key takes the window to the end of the page. The browser aims its
// scroll at the end as the page stands when the key is pressed, and the runs
// drawn on the way, or once there, may come out taller than the room they
// held: the page grows and the window stops short of the last line. So after
// End the window follows the end of the page, frame by frame once the
// browser's own scroll is over, for a moment after it, and not once the user
// moves it: another key, the wheel, a press. The page listens for these only
// while it follows.
const END_FOLLOW_MS = 1000;
const END_STOPS = ['wheel', 'pointerdown', 'touchstart'];
let endUntil = 0;
let endFrame = 0;
// While the browser's own scroll runs, the window waits for its end
// (scrollend): cut short, it would also make the browser drop a key pressed
// meanwhile (Home, PageUp).
let pageScrolling = false;
function stopEnd() {
    endUntil = 0;
}
function endScrolled() {
    pageScrolling = false;
    if (endUntil) endUntil = performance.now() + END_FOLLOW_MS;
}
function pageEnd() {
    return document.documentElement.scrollHeight - window.innerHeight;
}
function followEnd() {
    endFrame = 0;
    if (performance.now() > endUntil) {
        for (const type of END_STOPS) window.removeEventListener(type, stopEnd, true);
        window.removeEventListener('scrollend', endScrolled);
        pageScrolling = false;
        return;
    }
    if (!pageScrolling && !pageCovered()) {
        const end = pageEnd();
        if (window.scrollY < end - 1) window.scrollTo({ top: end, behavior: 'instant' });
    }
    endFrame = requestAnimationFrame(followEnd);
}
window.addEventListener('keydown', (e) => {
    const end = e.key === 'End' && !e.defaultPrevented && !e.altKey && !e.shiftKey && !e.metaKey && !pageCovered()
        && !inTextField(e.target);
    if (!end) {
        stopEnd();
        return;
    }
    // The browser scrolls unless the window is at the end already; where it
    // does not tell when a scroll is over, the window follows at once.
    pageScrolling = 'onscrollend' in window && window.scrollY < pageEnd() - 1;
    endUntil = performance.now() + (pageScrolling ? 3 : 1) * END_FOLLOW_MS;
    if (endFrame) return;
    for (const type of END_STOPS) window.addEventListener(type, stopEnd, { capture: true, passive: true });
    window.addEventListener('scrollend', endScrolled);
    endFrame = requestAnimationFrame(followEnd);
});

// A run is known by its first and last item and its length.
function runItemKey(el) {
    const t = el && el.classList.contains('sj-card') ? el.firstElementChild : el;
    if (!t) return '';
    return (t.getAttribute('data-edit-hearing') || t.getAttribute('data-toggle-case') || t.getAttribute('data-toggle-client') || '')
        + '/' + (t.getAttribute('data-nth') || '');
}

function runKey(run) {
    return runItemKey(run.firstElementChild) + '|' + runItemKey(run.lastElementChild) + '|' + run.childElementCount;
}

// The heights of the runs on the screen, by run. A run not yet drawn has the
// height of its placeholder, which a new run would not have.
function runHeights() {
    if (!viewRuns.length) return null;
    const heights = new Map();
    for (const run of viewRuns) heights.set(runKey(run), { h: run.getBoundingClientRect().height, near: run.classList.contains('is-near') });
    return heights;
}

// Gives the runs of a redrawn screen the heights of the same runs before, so
// that everything above the place kept is as high as it was; those that were
// near the window are drawn plainly at once, as the place is kept, instead of
// being laid out a second time in the next frame.
function keepRunHeights(heights) {
    if (!heights) return;
    for (const run of viewRuns) {
        if (stayedRuns.has(run)) continue;
        const was = heights.get(runKey(run));
        if (!was) continue;
        /** @type {HTMLElement} */ (run).style.containIntrinsicBlockSize = 'auto ' + was.h + 'px';
        if (was.near) run.classList.add('is-near');
    }
}

// ---- marks of hearing lines and case cards -------------------------------------
// Drawn with the markup here; tabs.js applies the same marks to whatever else
// appears in the view, and keeps line marks right after every change.

// Hearing lines carry their day marks (is-today, is-past) and the day they
// were worked out on (data-marked), so the decoration pass need not look
// them up again until the day changes.
function dayMarks() {
    try { return { on: todayStr() }; } catch (e) { return { on: '' }; }
}

const CARD_TITLES = ['شركة', 'الأستاذ', 'السيد', 'م.'];

/**
 * The letter in a case card's circle: the first of the client's name after
 * one leading title, or "⚖" for an empty name.
 * @param {string} name
 * @returns {string}
 */
function clientInitial(name) {
    const n = asText(name).trim();
    if (n === '') return '⚖';
    let rest = n;
    for (const t of CARD_TITLES) {
        // A title is a word of its own ("السيدة" is a name, not "السيد"); "م." ends in its dot.
        if (n.startsWith(t) && (t.endsWith('.') || n.length === t.length || /\s/.test(n[t.length]))) {
            rest = n.slice(t.length).replace(/^\s+/, '');
            break;
        }
    }
    return String.fromCodePoint((rest || n).codePointAt(0));
}

// The next hearing of every case, dated today or later, first by date and
// time; computed once per parse of the hearings and per day.
function nextHearings() {
    const e = memoEntry(HEARINGS_KEY);
    let today = '';
    try { today = todayStr(); } catch (err) { today = ''; }
    if (!e.next || e.next.today !== today) {
        const map = new Map();
        if (today !== '') {
            for (const h of memoRecords(HEARINGS_KEY)) {
                const d = asText(h.date);
                if (d < today) continue;
                const key = d + asText(h.time);
                const cid = asText(h.caseId);
                const seen = map.get(cid);
                if (!seen || key < seen.key) map.set(cid, { key, h });
            }
        }
        e.next = { today, map };
    }
    return e.next.map;
}

/**
 * The text of a case card's next-hearing strip.
 * @param {string} caseId
 * @returns {string}
 */
function nextHearingText(caseId) {
    const found = nextHearings().get(asText(caseId));
    if (!found) return 'لا جلسة قادمة';
    const h = found.h;
    return 'الجلسة القادمة: ' + dateWords(h.date) + (asText(h.time) ? ' — ' + timeWords(h.time) : '');
}

/** @param {string} status @returns {string} the card state class: "st-" and the status's badge class */
function cardState(status) {
    return 'st-' + (STATUS_CLASS[asText(status)] || 'over');
}

/**
 * The HTML of one hearing line.
 * @param {HearingRecord} h
 * @param {boolean} editable whether the line opens the hearing form
 * @returns {string}
 */
function hearingLine(h, editable) {
    const out = [];
    pushHearingLine(out, h, editable, dayMarks());
    return out.join('');
}

// Long lists are the hot path of drawing, so a line is written as escaped
// pieces pushed onto one array (joined once for the whole list) rather than
// through nested templates. Every record value goes through esc.
function pushHearingLine(out, h, editable, marks) {
    const c = memoFind(CASES_KEY, h.caseId);
    const d = asText(h.date);
    const day = marks.on === '' ? '' : d === marks.on ? ' is-today' : d < marks.on ? ' is-past' : '';
    if (editable) {
        out.push('<button type="button" class="sj-hline as-btn', day, '" data-edit-hearing="', esc(h.id), '"', nthText(hearingNth(marks, h)), ' data-marked="', marks.on, '">');
    } else {
        out.push('<div class="sj-hline', day, '">');
    }
    // What a line shows of its case is written once per case and list.
    if (!marks.caseParts) marks.caseParts = new Map();
    let part = c ? marks.caseParts.get(c) : undefined;
    if (part === undefined) {
        part = caseLinePart(c);
        if (c) marks.caseParts.set(c, part);
    }
    out.push(part);
    if (asText(h.decision)) out.push('<span class="sj-hl-dec">القرار: ', esc(clip(h.decision, CARD_LINE)), '</span>');
    out.push('</div><div class="sj-hl-side"><span class="sj-date">', esc(shortDate(d)), '</span>');
    if (asText(h.time)) out.push('<span class="sj-time" dir="ltr">', esc(timeWords(h.time)), '</span>');
    out.push(editable ? '</div></button>' : '</div></div>');
}

// Markup kept from one drawing to the next (hearing lines, closed cards), by
// kind. Each holds while the day and the collections it shows are as they
// were (the stored texts compared), and is started afresh otherwise.
const keptMarkup = new Map();

/**
 * The keeper of one kind of markup, a fresh one from `start` when the day or
 * the stored text of one of `keys` changed since it was started.
 * @template T
 * @param {string} kind
 * @param {string[]} keys the collections the markup shows
 * @param {() => T} start
 * @returns {T}
 */
function markupKeeper(kind, keys, start) {
    const on = dayMarks().on;
    const raws = keys.map((k) => memoEntry(k).raw);
    const d = keptMarkup.get(kind);
    if (d && d.on === on && raws.every((r, i) => r === d.raws[i])) return d.held;
    const held = start();
    keptMarkup.set(kind, { on, raws, held });
    return held;
}

// The markup of the hearing lines drawn in the screens' lists, by what each
// line shows of its hearing; a line shows its case and client too. A redraw
// takes an unchanged line from here instead of writing it again, and the very
// same text then finds its kept element at once (drawView). Lines of hearings
// since changed stay until it is started afresh, at a bound well above the
// lines that fit in storage.
function knownLines() {
    const lines = markupKeeper('lines', [CASES_KEY, CLIENTS_KEY], () => new Map());
    if (lines.size > 12000) lines.clear();
    return lines;
}

// The case's part of a hearing line: its label, subject, client and court.
// Overlong stored values are cut as on the cards: one unbroken word of
// thousands of letters would otherwise take the browser seconds to lay out.
function caseLinePart(c) {
    const out = ['<div class="sj-hl-main"><b>', c ? esc(clip(caseLabel(c), CARD_LINE)) : 'قضية غير مسجلة', '</b>'];
    if (c && asText(c.subject)) out.push('<span class="sj-sub">', esc(clip(c.subject, CARD_LINE)), '</span>');
    out.push('<span class="sj-hl-who">');
    if (c) {
        out.push(esc(clip(clientName(c.clientId), CARD_LINE)));
        if (asText(c.court)) out.push(' — ', esc(clip(c.court, CARD_LINE)));
    }
    out.push('</span>');
    return out.join('');
}

// The occurrence of a hearing line's record, from one look-up per list.
function hearingNth(marks, h) {
    if (!marks.nth) marks.nth = nthMap(HEARINGS_KEY);
    return marks.nth.get(h) || 0;
}

/**
 * The lines of a list of hearings; a screen's long list (inRuns) is drawn in runs.
 * @param {HearingRecord[]} list
 * @param {boolean} [inRuns]
 * @param {RunCut} [cut]
 */
function hearingLines(list, inRuns, cut = LIST_RUNS) {
    const marks = dayMarks();
    if (inRuns && slotLists) {
        const known = knownLines();
        return listSlot(list.map((h) => {
            // The fields' lengths first, so that no two hearings share a key.
            const id = asText(h.id);
            const caseId = asText(h.caseId);
            const date = asText(h.date);
            const time = asText(h.time);
            const key = hearingNth(marks, h) + ',' + id.length + ',' + caseId.length + ',' + date.length + ',' + time.length + ':'
                + id + caseId + date + time + asText(h.decision);
            let line = known.get(key);
            if (line === undefined) {
                const one = [];
                pushHearingLine(one, h, true, marks);
                line = one.join('');
                known.set(key, line);
            }
            return line;
        }), cut);
    }
    const out = [];
    list.forEach((h, i) => {
        if (inRuns) runBreak(out, i, cut);
        pushHearingLine(out, h, true, marks);
    });
    if (inRuns) runEnd(out, list.length, cut);
    return raw(out.join(''));
}

const LINE_ATTR = /^data-[a-z][a-z0-9-]*$/;

/**
 * The HTML of a line that opens some other record through an action the
 * screens already offer (data-edit-client, data-ex-ledger, …): a button
 * drawn like a hearing line, the title in bold and one line under it, both
 * cut as the cards cut them.
 * @param {string} attr the action's data attribute, e.g. "data-edit-client"
 * @param {string} value the attribute's value (a record identifier)
 * @param {string} title
 * @param {string} sub
 * @param {SafeHtml} [extra] further attributes built by the page (nthAttr)
 * @returns {SafeHtml}
 */
function recordLine(attr, value, title, sub, extra) {
    if (!LINE_ATTR.test(attr)) throw new Error('not an action attribute: ' + attr);
    return html`<button type="button" class="sj-hline as-btn" ${raw(attr)}="${value}"${extra || ''}><div class="sj-hl-main"><b>${clip(title, CARD_LINE)}</b><span class="sj-sub">${clip(sub, CARD_LINE)}</span></div></button>`;
}

function section(title, list, emptyText, withCount, cut = LIST_RUNS) {
    return html`<section class="sj-section"><h2>${title}${
        withCount && list.length ? html` <span class="sj-count">${num(list.length)}</span>` : ''
    }</h2>${list.length ? hearingLines(list, true, cut) : html`<p class="sj-empty">${emptyText}</p>`}</section>`;
}

function titleBar(title, button) {
    return html`<div class="sj-bar"><h2>${title}</h2>${button || ''}</div>`;
}

function disabledIf(cond) {
    return raw(cond ? ' disabled' : '');
}

const ICONS = {
    person: '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7"/></svg>',
    briefcase: '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="7" width="18" height="13" rx="2"/><path d="M9 7V5a2 2 0 0 1 2-2h2a2 2 0 0 1 2 2v2M3 13h18"/></svg>',
    calendar: '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="5" width="18" height="16" rx="2"/><path d="M16 3v4M8 3v4M3 10h18"/></svg>',
    clock: '<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/></svg>',
};

// ---- home and hearings screens ------------------------------------------------------

/** Draws the home screen. */
function renderHome() {
    const today = todayStr();
    const tomorrow = tomorrowStr();
    // One pass over the hearings; only the few lines shown are sorted.
    const todays = [];
    const tomorrows = [];
    let later = [];
    let upcoming = 0;
    for (const h of memoRecords(HEARINGS_KEY)) {
        const d = asText(h.date);
        if (d < today) continue;
        upcoming++;
        if (d === today) todays.push(h);
        else if (d === tomorrow) tomorrows.push(h);
        else if (d > tomorrow) {
            later.push(h);
            if (later.length > 40) later = byHearingTime(later).slice(0, 5);
        }
    }
    later = byHearingTime(later).slice(0, 5);
    const nClients = memoRecords(CLIENTS_KEY).length;
    const nCases = memoRecords(CASES_KEY).length;
    const stat = (n, word, tab, icon, cls) =>
        html`<a href="#${tab}" data-goto="${tab}"${raw(cls ? ` class="${cls}"` : '')}>${raw(ICONS[icon])}<b>${num(n)}</b><span>${word}</span></a>`;
    drawView('home', () => html`<section class="sj-hero">
<div class="sj-hero-top"><span class="sj-hero-date">${dateWords(today)}</span></div>
<div class="sj-hero-main"><div class="sj-hero-text"><h1 class="sj-hero-title">مكتبك كله،<br>في جيبك.</h1>
<p class="sj-hero-sub">الموكلون والقضايا والجلسات، مرتّبة وجاهزة وقت ما تحتاجها.</p></div>
<img class="sj-hero-art" src="hero.png" alt="ميزان العدالة"></div>
</section>
<nav class="sj-stats" aria-label="إحصائيات المكتب">${[
        stat(nClients, 'موكل', 'clients', 'person'),
        stat(nCases, 'قضية', 'cases', 'briefcase'),
        stat(upcoming, 'جلسة قادمة', 'hearings', 'calendar'),
        stat(todays.length, 'جلسة اليوم', 'hearings', 'clock', 'accent'),
    ]}</nav>
<div class="sj-qa">
<button type="button" class="sj-qa-btn" data-add-client><i aria-hidden="true">+</i>موكل جديد</button>
<button type="button" class="sj-qa-btn" data-add-case${disabledIf(!nClients)}><i aria-hidden="true">+</i>قضية جديدة</button>
<button type="button" class="sj-qa-btn primary" data-add-hearing${disabledIf(!nCases)}><i aria-hidden="true">+</i>جلسة جديدة</button>
</div>
${section('جلسات اليوم', byHearingTime(todays), 'لا جلسات اليوم — يوم هادئ.', true, HOME_RUNS)}
${section('جلسات الغد', byHearingTime(tomorrows), 'لا جلسات غدًا.', true, HOME_RUNS)}
${later.length ? html`<section class="sj-section"><h2>الجلسات القادمة</h2>${hearingLines(later, true, HOME_RUNS)}</section>` : ''}`);
}

/** Draws the hearings screen: upcoming ascending, then past from the most recent back. */
function renderHearings() {
    const today = todayStr();
    const all = sortedHearingRecords();
    const coming = [];
    const past = [];
    for (const h of all) (asText(h.date) >= today ? coming : past).push(h);
    past.reverse();
    const noCase = memoRecords(CASES_KEY).length === 0;
    drawView('hearings', () => html`${titleBar('الجلسات', html`<button type="button" class="sj-btn primary" data-add-hearing${disabledIf(noCase)}>إضافة جلسة</button>`)}
${noCase ? html`<p class="sj-empty">سجل قضية أولًا لتتمكن من إضافة جلساتها.</p>` : ''}
${section('القادمة', coming, 'لا جلسات قادمة.', false)}
${section('السابقة', past, 'لا جلسات سابقة.', false)}`);
}

// ---- cases, archive and clients screens ---------------------------------------------

// What a card shows of a stored value: records from an import or a restore
// may be far longer than the forms allow, and a card is a summary.
const CARD_LINE = 300;
const CARD_TEXT = 6000;

// Laying out an unbroken word costs the browser far more than its length
// (an Arabic word of 30,000 letters takes seconds to wrap), so a card also
// cuts every word longer than this.
const CARD_WORD = 300;
const LONG_WORD = /\S{301,}/g;

function cut(t, max) {
    if (t.length <= max) return t;
    let end = max;
    const code = t.charCodeAt(end - 1);
    if (code >= 0xd800 && code <= 0xdbff) end--;
    return t.slice(0, end) + '…';
}

/**
 * The text as a card shows it: at most `max` characters and no word longer
 * than CARD_WORD, each cut marked by "…" (never inside a surrogate pair).
 * @param {*} value
 * @param {number} max
 * @returns {string}
 */
function clip(value, max) {
    let t = asText(value);
    if (t.length > CARD_WORD) t = t.replace(LONG_WORD, (w) => cut(w, CARD_WORD));
    return cut(t, max);
}

function detail(label, value, max) {
    return asText(value) ? html`<p><span class="sj-k">${label}</span>${clip(value, max || CARD_LINE)}</p>` : '';
}

/**
 * The HTML of one case card; open when it is `expandedCase`.
 * @param {CaseRecord} c
 * @returns {string}
 */
function caseCard(c) {
    const id = asText(c.id);
    const open = expandedCase !== null && expandedCase === id && expandedCaseNth === recordNth(CASES_KEY, c);
    const nth = nthAttr(CASES_KEY, c);
    const who = clientName(c.clientId);
    const sub = [asText(c.subject), who, asText(c.court), asText(c.level)].filter((s) => s !== '').join(' — ');
    const head = html`<button type="button" class="sj-card-head" data-toggle-case="${id}"${nth} data-dec="1" data-init="${clientInitial(who)}" aria-expanded="${open ? 'true' : 'false'}"><b>رقم ${clip(c.number, CARD_LINE)} لسنة ${clip(c.year, CARD_LINE)}</b>${raw(badge(clip(c.status, CARD_LINE)))}<span class="sj-sub">${clip(sub, CARD_LINE)}</span><span class="sj-nextrow"><i aria-hidden="true">◷</i>${nextHearingText(id)}</span></button>`;
    const card = 'sj-card ' + cardState(c.status);
    if (!open) return String(html`<article class="${card}">${head}</article>`);
    const own = memoRecords(HEARINGS_KEY).filter((h) => asText(h.caseId) === id);
    own.sort((a, b) => { const x = asText(a.date); const y = asText(b.date); return x < y ? -1 : x > y ? 1 : 0; });
    return String(html`<article class="${card}">${head}<div class="sj-card-body">
${detail('الخصم: ', c.opponent)}${detail('الدائرة: ', c.circuit)}${
        asText(c.fees) ? html`<p><span class="sj-k">الأتعاب والمصاريف: </span><bdi dir="ltr">${clip(c.fees, CARD_LINE)}</bdi> جنيه</p>` : ''
    }${detail('ملاحظات: ', c.notes, CARD_TEXT)}
<h3>الجلسات</h3>
${own.length ? hearingLines(own) : html`<p class="sj-empty">لا جلسات مسجلة لهذه القضية.</p>`}
<div class="sj-actions"><button type="button" class="sj-btn gold" data-add-hearing="${id}">إضافة جلسة</button><button type="button" class="sj-btn" data-edit-case="${id}"${nth}>تعديل القضية</button><button type="button" class="sj-btn danger" data-del-case="${id}"${nth}>حذف القضية</button></div>
</div></article>`);
}

// Closed cards are kept by their record as read (the memo keeps the same
// records while the stored text is unchanged), in a keeper of the
// collections the card shows: a case card shows its client's name, its next
// hearing and its place among namesakes, a client card its number of cases.
// A card that may be open is always written afresh.
/**
 * @param {WeakMap<object, string>} known
 * @param {object} rec
 * @param {boolean} open whether the card may be the open one
 * @param {() => *} make
 * @returns {string}
 */
function keptCard(known, rec, open, make) {
    if (open) return String(make());
    let card = known.get(rec);
    if (card === undefined) {
        card = String(make());
        known.set(rec, card);
    }
    return card;
}

function caseCards(list) {
    const known = markupKeeper('case cards', [CASES_KEY, CLIENTS_KEY, HEARINGS_KEY], () => new WeakMap());
    return itemRuns(list.map((c) => keptCard(known, c, expandedCase === asText(c.id), () => caseCard(c))));
}

/** Draws the cases screen: unfinished cases with the status filter. */
function renderCases() {
    const live = byCaseNumberDesc(memoRecords(CASES_KEY).filter((c) => asText(c.status) !== ARCHIVED));
    const shown = caseFilter === 'الكل' ? live : live.filter((c) => asText(c.status) === caseFilter);
    const noClient = memoRecords(CLIENTS_KEY).length === 0;
    const chipsRow = ['الكل', 'جارية', 'محجوزة للحكم', 'صدر الحكم'].map((s) =>
        html`<button type="button" data-filter="${s}"${chipState(s === caseFilter)}>${s}</button>`);
    /** @type {string|SafeHtml} */
    let empty = '';
    if (noClient) empty = html`<p class="sj-empty">أضف موكلًا أولًا من قسم الموكلون، ثم سجل القضية.</p>`;
    else if (!live.length) empty = html`<p class="sj-empty">لا توجد قضايا جارية بعد. القضايا المنتهية تجدها في الأرشيف.</p>`;
    drawView('cases', () => html`${titleBar('القضايا', html`<button type="button" class="sj-btn primary" data-add-case${disabledIf(noClient)}>إضافة قضية</button>`)}
<div class="sj-chips scroll" role="group" aria-label="حالة القضية">${chipsRow}</div>
${empty}${caseCards(shown)}`);
}

/** Draws the archive screen: the finished cases. */
function renderArchive() {
    const done = byCaseNumberDesc(memoRecords(CASES_KEY).filter((c) => asText(c.status) === ARCHIVED));
    const noClient = memoRecords(CLIENTS_KEY).length === 0;
    drawView('archive', () => html`${titleBar('الأرشيف', html`<button type="button" class="sj-btn primary" data-add-archived${disabledIf(noClient)}>إضافة قضية قديمة</button>`)}
<p class="sj-hint">أي قضية تتحول حالتها إلى «منتهية» تنتقل هنا تلقائيًا، وتقدر تضيف قضاياك القديمة هنا مباشرة للرجوع إليها في أي وقت. لو قضية اتفتحت تاني، عدّل حالتها من هنا وترجع لقائمة القضايا.</p>
${done.length ? '' : html`<p class="sj-empty">الأرشيف فارغ حاليًا.</p>`}${caseCards(done)}`);
}

function clientCard(c, own) {
    const id = asText(c.id);
    const open = expandedClient !== null && expandedClient === id && expandedClientNth === recordNth(CLIENTS_KEY, c);
    const nth = nthAttr(CLIENTS_KEY, c);
    const count = own.length === 0 ? '' : own.length === 1 ? ' — قضية واحدة' : ' — ' + num(own.length) + ' قضايا';
    const head = html`<button type="button" class="sj-card-head" data-toggle-client="${id}"${nth} aria-expanded="${open ? 'true' : 'false'}"><b>${clip(c.name, CARD_LINE)}</b><span class="sj-sub">${clip(c.kind, CARD_LINE) + count}</span></button>`;
    if (!open) return html`<article class="sj-card">${head}</article>`;
    const phone = asText(c.phone);
    return html`<article class="sj-card">${head}<div class="sj-card-body">
${phone ? html`<p><span class="sj-k">الهاتف: </span><a dir="ltr" href="tel:${clip(phone, CARD_LINE)}">${clip(phone, CARD_LINE)}</a></p>` : ''}${
        asText(c.nationalId) ? html`<p><span class="sj-k">الرقم القومي: </span><bdi dir="ltr">${clip(c.nationalId, CARD_LINE)}</bdi></p>` : ''
    }${detail('العنوان: ', c.address, CARD_TEXT)}${detail('ملاحظات: ', c.notes, CARD_TEXT)}${
        own.length ? html`<p><span class="sj-k">القضايا: </span>${clip(own.map((k) => 'رقم ' + clip(k.number, CARD_LINE) + ' لسنة ' + clip(k.year, CARD_LINE)).join('، '), CARD_TEXT)}</p>` : ''
    }
<div class="sj-actions"><button type="button" class="sj-btn" data-edit-client="${id}"${nth}>تعديل</button><button type="button" class="sj-btn danger" data-del-client="${id}"${nth}>حذف</button></div>
</div></article>`;
}

/** @returns {ClientRecord[]} the clients as read, in Arabic alphabetical order (equal names in stored order) */
function clientsByName() {
    const e = memoEntry(CLIENTS_KEY);
    if (!e.sorted) {
        const list = entryRecords(e).map((c) => ({ name: asText(c.name), c }));
        list.sort((a, b) => collator.compare(a.name, b.name));
        e.sorted = list.map((x) => x.c);
    }
    return e.sorted;
}

/** Draws the clients screen in Arabic alphabetical order. */
function renderClients() {
    const list = clientsByName();
    const byClient = new Map();
    for (const k of memoRecords(CASES_KEY)) {
        const cid = asText(k.clientId);
        let own = byClient.get(cid);
        if (!own) byClient.set(cid, (own = []));
        own.push(k);
    }
    const known = markupKeeper('client cards', [CLIENTS_KEY, CASES_KEY], () => new WeakMap());
    drawView('clients', () => html`${titleBar('الموكلون', html`<button type="button" class="sj-btn primary" data-add-client>إضافة موكل</button>`)}
${list.length ? '' : html`<p class="sj-empty">لا يوجد موكلون بعد. أضف أول موكل لتبدأ.</p>`}${
        itemRuns(list.map((c) => keptCard(known, c, expandedClient === asText(c.id), () => clientCard(c, byClient.get(asText(c.id)) || []))))}`);
}

// ---- courts screen ------------------------------------------------------------
const COURT_TYPE_CHIPS = ['الكل', 'ابتدائية', 'استئناف', 'اقتصادية', 'أسرة', 'عليا ونيابة'];
const COURT_TYPE_CLASS = Object.assign(Object.create(null), { 'ابتدائية': 'live', 'استئناف': 'held', 'اقتصادية': 'done', 'عليا': 'top', 'نيابة': 'pros' });

function courtList() {
    return typeof COURTS !== 'undefined' && Array.isArray(COURTS) ? COURTS : [];
}

function courtGovList() {
    return typeof COURT_GOVS !== 'undefined' && Array.isArray(COURT_GOVS) ? COURT_GOVS : [];
}

let courtHaystack = null;

/** @param {string} type @returns {string} the HTML of a court-type badge */
function courtTypeBadge(type) {
    return `<span class="sj-badge ${COURT_TYPE_CLASS[asText(type)] || 'over'}">${esc(type)}</span>`;
}

/** Draws the courts screen; the search text starts empty, the chips keep their choice. */
function renderCourts() {
    courtQuery = '';
    const chip = (attr, value, current) =>
        html`<button type="button" ${raw(attr)}="${value}"${chipState(value === current)}>${value}</button>`;
    view.innerHTML = html`${titleBar('المحاكم وعناوينها')}
<input type="search" class="sj-search" id="cq" placeholder="ابحث باسم محكمة أو مدينة أو حي…" aria-label="ابحث باسم محكمة أو مدينة أو حي" autocomplete="off">
<div class="sj-chips scroll" role="group" aria-label="المحافظة">${['الكل', ...courtGovList()].map((g) => chip('data-cgov', g, courtGov))}</div>
<div class="sj-chips scroll" role="group" aria-label="نوع المحكمة">${COURT_TYPE_CHIPS.map((t) => chip('data-ctype', t, courtType))}</div>
<p id="court-count" class="sj-sr" role="status"></p>
<div id="court-results"></div>
<p class="sj-hint sj-court-note">العناوين مجمعة من مصادر رسمية وقانونية منشورة (بوابة وزارة العدل، البوابة الرسمية للمحاكم الاقتصادية، وأدلة قانونية متخصصة) بمراجعة نوفمبر ٢٠٢٦ — تأكد من العنوان قبل الزيارة. والنيابات الكلية توجد داخل مقار المحاكم الابتدائية.</p>`;
    const box = document.getElementById('cq');
    box.addEventListener('input', () => {
        courtQuery = box.value;
        renderCourtResults();
    });
    renderCourtResults();
}

/** Redraws only the court results from the filters and the search text. */
function renderCourtResults() {
    /** @type {MarkupHost} */
    const area = document.getElementById('court-results');
    if (!area) return;
    const list = courtList();
    if (!courtHaystack || courtHaystack.length !== list.length) {
        courtHaystack = list.map((c) => [c.n, c.a, c.g, ...(Array.isArray(c.subs) ? c.subs : [])].map(asText).join(' '));
    }
    const needle = asText(courtQuery).trim();
    const found = [];
    list.forEach((c, i) => {
        if (courtGov !== 'الكل' && c.g !== courtGov) return;
        if (courtType === 'عليا ونيابة' ? c.t !== 'عليا' && c.t !== 'نيابة' : courtType !== 'الكل' && c.t !== courtType) return;
        if (needle && !courtHaystack[i].includes(needle)) return;
        found.push(c);
    });
    // In runs, as the other long lists: the cards far from the window are not laid out.
    area.innerHTML = found.length
        ? html`<p class="sj-hint">${num(found.length)} نتيجة</p>${itemRuns(found.map((c) => html`<article class="sj-card"><div class="sj-card-body sj-court">
<div class="sj-court-head"><b>${c.n}</b>${raw(courtTypeBadge(c.t))}${c.v ? html`<span class="sj-flag">تأكد قبل الزيارة</span>` : ''}</div>
<p class="sj-addr">${c.a}</p><p class="sj-sub">${c.g}</p>${
            Array.isArray(c.subs) && c.subs.length ? html`<p class="sj-subs">تابع لها: ${c.subs.map(asText).join('، ')}</p>` : ''
        }</div></article>`))}`
        : html`<p class="sj-hint">لا نتائج مطابقة.</p>`;
    // Only the count is told to a screen reader, not the whole list again.
    announce('court-count', resultWords(found.length));
    markNearRunsSoon();
}

// ---- record forms ----------------------------------------------------------------

/** @returns {string} a labelled field: `label.sj-field` with the label text then the control */
function field(label, inner) {
    return `<label class="sj-field"><span>${esc(label)}</span>${inner}</label>`;
}

// A chip group is labelled by a div, not a label element: a label would turn
// a click on its caption into a click on the first chip.
function chipField(label, inner) {
    return `<div class="sj-field" role="group" aria-label="${esc(label)}"><span>${esc(label)}</span>${inner}</div>`;
}

// Longest text a field takes: numbers and codes, names and one-line texts,
// addresses, free notes. A longer stored value (an import, a restore) is
// shown and kept whole; the field only refuses to grow it.
const MAX_CODE = 40;
const MAX_LINE = 200;
const MAX_ADDRESS = 1000;
const MAX_NOTES = 5000;

/** @returns {string} a text input with the escaped value and the extra attributes; at most MAX_LINE characters unless `extra` says otherwise */
function input(id, value, extra) {
    const x = extra || '';
    return `<input type="text" id="${esc(id)}" value="${esc(value)}"${/\bmaxlength=/.test(x) ? '' : ` maxlength="${MAX_LINE}"`}${x ? ' ' + x : ''}>`;
}

/**
 * A labelled date field with the chosen date in words under it ("الأحد، ٢٠ ديسمبر
 * ٢٠٢٦"), kept up to date as the user types: the browser's own field order
 * (month first in some languages) is easily misread.
 * @param {string} label
 * @param {string} id
 * @param {string} value YYYY-MM-DD or empty
 * @returns {string}
 */
function dateField(label, id, value) {
    const wid = asText(id) + '-words';
    // The words sit outside the label so they never join the field's name.
    return `<div class="sj-field"><label for="${esc(id)}">${esc(label)}</label>`
        + `<input type="date" id="${esc(id)}" dir="ltr" value="${esc(value)}" data-date-words="${esc(wid)}" aria-describedby="${esc(wid)}">`
        + `<small class="sj-datewords" id="${esc(wid)}">${esc(dateWords(value))}</small></div>`;
}

// Any date field drawn by dateField, in the dialog or on a screen.
function showDateWords(e) {
    const el = e.target;
    if (!(el instanceof HTMLInputElement) || !el.hasAttribute('data-date-words')) return;
    const out = document.getElementById(el.getAttribute('data-date-words') || '');
    if (out) out.textContent = dateWords(el.value);
}
document.addEventListener('input', showDateWords);
document.addEventListener('change', showDateWords);

/** @returns {string} a single-choice chip group; the current option carries `on` */
function chips(id, options, current) {
    return `<div class="sj-chips" id="${esc(id)}">${options.map((o) =>
        `<button type="button" data-val="${esc(o)}"${chipState(asText(o) === asText(current))}>${esc(o)}</button>`).join('')}</div>`;
}

/** @returns {string} the chosen option of a chip group, or empty */
function chipValue(id) {
    const group = document.getElementById(id);
    const on = group && group.querySelector('button.on');
    return on ? on.getAttribute('data-val') || '' : '';
}

/** @returns {string} the trimmed value of a form element, or empty */
function val(id) {
    const el = document.getElementById(id);
    return el && typeof el.value === 'string' ? el.value.trim() : '';
}

/** Makes a click on a chip of the group choose it alone. */
function wireChips(id) {
    const group = document.getElementById(id);
    if (!group) return;
    group.addEventListener('click', (e) => {
        const b = e.target instanceof Element ? e.target.closest('button') : null;
        if (!b || !group.contains(b)) return;
        group.querySelectorAll('button').forEach((x) => pressChip(x, x === b));
    });
}

// A stored text holding a word too long to wrap quickly (an import, a paste
// from before the limits) is shown unwrapped, scrolling sideways.
function textarea(id, value) {
    const t = asText(value);
    const unwrapped = t.length > CARD_WORD && /\S{301}/.test(t) ? ' class="sj-unwrapped"' : '';
    return `<textarea id="${esc(id)}" rows="2" maxlength="${MAX_NOTES}"${unwrapped}>${esc(t)}</textarea>`;
}

// A form opens with the focus in its first field to fill, not on the ✕.
function focusField(id) {
    const el = document.getElementById(id);
    if (el) el.focus({ preventScroll: true });
}

function formActions(withDelete) {
    return '<div class="sj-actions"><button type="button" id="f-save" class="sj-btn primary">حفظ</button>'
        + (withDelete ? '<button type="button" id="f-del" class="sj-btn danger">حذف الجلسة</button>' : '')
        + '<button type="button" id="f-cancel" class="sj-btn">إلغاء</button></div>';
}

function onClick(id, fn) {
    const el = document.getElementById(id);
    if (el) el.addEventListener('click', fn);
}

// Rereads the collection, replaces the record (edited records move to the
// end) and writes; on a refused write the dialog stays open with the input.
// Only the occurrence the form was opened on is replaced, never a namesake.
function saveRecord(key, record, nth) {
    // The records as read, not copies: only the list is changed here, and a
    // list that only grew is written by adding to the stored text (store).
    const read = memoEntry(key).value;
    const list = read ? read.slice() : [];
    const at = indexOfNth(list, record.id, nth || 0);
    if (at >= 0) list.splice(at, 1);
    list.push(record);
    if (store(key, list)) {
        rememberStored(key, list);
        // Drawn before the dialog closes: closing a modal dialog restyles the
        // whole page, which need not include the old screen about to go.
        closingDialog = true;
        try {
            render();
        } finally {
            closingDialog = false;
        }
        closeDialog();
    }
}

/**
 * Wires a form's buttons: "إلغاء" closes, "حفظ" saves what `build` returns.
 * @param {string} key the collection
 * @param {() => (Object|null)} build the record from the form, or null while a required field is empty
 * @param {Object} [existing] the record being edited, as handed to the form
 */
function wireForm(key, build, existing) {
    const nth = existing ? copiedFrom.get(existing) || 0 : 0;
    onClick('f-cancel', closeDialog);
    onClick('f-save', () => {
        const record = build();
        if (record) saveRecord(key, record, nth);
    });
}

// A form's list of thousands of records costs its opening most of the time
// (parsing and styling every option), so a long list opens with what it
// shows alone and gets the others just after the form is on the screen, or
// at once when the list is used before that.
const OPTIONS_SOON = 200;
const OPTIONS_USE = ['focus', 'pointerdown', 'mousedown', 'keydown', 'touchstart'];

/**
 * A selection list whose options come as markup: what the list holds when
 * it opens (the options before the list, and the selected option, or else
 * the first) and the whole list for optionsSoon (null when the list is short
 * enough to hold everything at once).
 * @param {ReadonlyArray<SafeHtml|string>} options markup of each option, in order
 * @param {number} chosen index of the option marked selected, -1 when none is
 * @param {SafeHtml|string} [lead] markup of the options before the list
 * @returns {{shown: SafeHtml, later: string|null}}
 */
function soonOptions(options, chosen, lead = '') {
    const all = String(lead) + options.join('');
    if (options.length <= OPTIONS_SOON) return { shown: raw(all), later: null };
    const first = chosen >= 0 ? options[chosen] : String(lead) ? '' : options[0];
    return { shown: raw(String(lead) + String(first)), later: all };
}

/**
 * A selection list of records for a form, the working record's own selected:
 * its markup, and the whole list of options for optionsSoon when they come
 * later (null when they are all there). A reference to a record that no
 * longer exists is kept as an option of its own, selected, so saving changes
 * it only when the user picks another.
 * @returns {{markup: string, later: string|null}}
 */
function recordSelect(id, list, current, text, missing) {
    const cur = asText(current);
    let chosen = -1;
    const options = list.map((r, i) => {
        const rid = asText(r.id);
        const on = chosen < 0 && rid === cur;
        if (on) chosen = i;
        return `<option value="${esc(rid)}"${on ? ' selected' : ''}>${esc(text(r))}</option>`;
    });
    const lead = chosen < 0 ? `<option value="${esc(cur)}" selected>${esc(missing)}</option>` : '';
    const { shown, later } = soonOptions(options, chosen, lead);
    return { markup: `<select id="${id}">${shown}</select>`, later };
}

/** Runs `fn` in a task of its own just after the next frame is painted. */
function afterPaint(fn) {
    requestAnimationFrame(() => setTimeout(fn, 0));
}

// The fill still to come for each selection list, so that a list refilled
// meanwhile is not overwritten by an older one.
const pendingOptions = new WeakMap();

/**
 * Puts the whole list of options into a selection list (recordSelect,
 * soonOptions) once the form is on the screen, or at once when the list is
 * used before that. With `later` null the list is whole already: any fill
 * still to come for it is dropped.
 * @param {string} id
 * @param {string|null} later
 */
function optionsSoon(id, later) {
    const sel = document.getElementById(id);
    if (!(sel instanceof HTMLSelectElement)) return;
    const older = pendingOptions.get(sel);
    if (older) older(false);
    if (later === null) return;
    let done = false;
    const fill = (put = true) => {
        if (done) return;
        done = true;
        pendingOptions.delete(sel);
        for (const t of OPTIONS_USE) sel.removeEventListener(t, listener, true);
        if (put && sel.isConnected) sel.innerHTML = later;
    };
    const listener = () => fill();
    pendingOptions.set(sel, fill);
    for (const t of OPTIONS_USE) sel.addEventListener(t, listener, true);
    afterPaint(fill);
}

/**
 * Opens the client form.
 * @param {ClientRecord} [existing] the client to edit; nothing for a new one
 */
function clientForm(existing) {
    const rec = existing ? existing : { id: newId(), name: '', kind: 'فرد', phone: '', nationalId: '', address: '', notes: '' };
    const id = asText(rec.id);
    openDialog(existing ? 'تعديل موكل' : 'موكل جديد',
        field('الاسم', input('f-name', rec.name, 'placeholder="اسم الموكل" autocomplete="off"'))
        + chipField('النوع', chips('f-kind', ['فرد', 'شركة'], rec.kind))
        + field('رقم الهاتف', input('f-phone', rec.phone, `dir="ltr" inputmode="tel" placeholder="01xxxxxxxxx" autocomplete="off" maxlength="${MAX_CODE}"`))
        + field('الرقم القومي', input('f-nid', rec.nationalId, `dir="ltr" inputmode="numeric" autocomplete="off" maxlength="${MAX_CODE}"`))
        + field('العنوان', input('f-addr', rec.address, `maxlength="${MAX_ADDRESS}"`))
        + field('ملاحظات', textarea('f-notes', rec.notes))
        + formActions(false));
    focusField('f-name');
    wireChips('f-kind');
    wireForm(CLIENTS_KEY, () => {
        const name = val('f-name');
        if (!name) return null;
        return {
            id, name, kind: chipValue('f-kind') || 'فرد', phone: val('f-phone'),
            nationalId: val('f-nid'), address: val('f-addr'), notes: val('f-notes'),
        };
    }, existing);
}

/**
 * Opens the case form; does nothing while there is no client.
 * @param {CaseRecord} [existing] the case to edit
 * @param {string} [presetClient] client id for a new case
 * @param {string} [presetStatus] status for a new case
 */
function caseForm(existing, presetClient, presetStatus) {
    const people = memoRecords(CLIENTS_KEY);
    if (!people.length) return;
    const rec = existing ? existing : {
        id: newId(), number: '', year: String(new Date().getFullYear()), subject: '',
        clientId: presetClient || asText(people[0].id), opponent: '', court: '', circuit: '', fees: '',
        level: LEVELS[0], status: presetStatus || STATUSES[0], notes: '',
    };
    const id = asText(rec.id);
    const clientChoice = recordSelect('f-client', people, rec.clientId, (c) => c.name, 'موكل غير مسجل');
    const courtNames = courtList().map((c) => `<option value="${esc(c.n)}"></option>`).join('');
    openDialog(existing ? 'تعديل قضية' : 'قضية جديدة',
        '<div class="sj-duo">'
        + field('رقم القضية', input('f-number', rec.number, `dir="ltr" inputmode="numeric" placeholder="1234" autocomplete="off" maxlength="${MAX_CODE}"`))
        + field('لسنة', input('f-year', rec.year, `dir="ltr" inputmode="numeric" autocomplete="off" maxlength="${MAX_CODE}"`))
        + '</div>'
        + field('الموضوع', input('f-subject', rec.subject, 'placeholder="مثال: دعوى خلع"'))
        + field('الموكل', clientChoice.markup)
        + field('الخصم', input('f-opponent', rec.opponent))
        + field('المحكمة', input('f-court', rec.court, 'list="court-dl" placeholder="مثال: محكمة أسرة مدينة نصر" autocomplete="off"')
            + `<datalist id="court-dl">${courtNames}</datalist>`)
        + '<div class="sj-duo">'
        + field('الدائرة', input('f-circuit', rec.circuit))
        + field('الأتعاب والمصاريف', input('f-fees', rec.fees, `dir="ltr" inputmode="decimal" placeholder="جنيه" autocomplete="off" maxlength="${MAX_CODE}"`))
        + '</div>'
        + chipField('درجة التقاضي', chips('f-level', LEVELS, rec.level))
        + chipField('حالة القضية', chips('f-status', STATUSES, rec.status))
        + field('ملاحظات', textarea('f-notes', rec.notes))
        + formActions(false));
    optionsSoon('f-client', clientChoice.later);
    focusField('f-number');
    wireChips('f-level');
    wireChips('f-status');
    wireForm(CASES_KEY, () => {
        const number = val('f-number');
        const clientId = val('f-client');
        if (!number || !clientId) return null;
        return {
            id, number, year: val('f-year'), subject: val('f-subject'), clientId,
            opponent: val('f-opponent'), court: val('f-court'), circuit: val('f-circuit'), fees: val('f-fees'),
            level: chipValue('f-level') || LEVELS[0], status: chipValue('f-status') || STATUSES[0], notes: val('f-notes'),
        };
    }, existing);
}

// A time as the time field takes it: HH:MM, a single-digit hour given its zero.
function fieldTime(text) {
    return /^[0-9]:[0-5][0-9]$/.test(text) ? '0' + text : text;
}

/**
 * Opens the hearing form; does nothing while there is no case.
 * @param {HearingRecord} [existing] the hearing to edit
 * @param {string} [presetCase] case id for a new hearing
 */
function hearingForm(existing, presetCase) {
    const all = memoRecords(CASES_KEY);
    if (!all.length) return;
    const rec = existing ? existing : { id: newId(), caseId: presetCase || asText(all[0].id), date: '', time: '', decision: '', notes: '' };
    const id = asText(rec.id);
    const storedTime = asText(rec.time);
    const caseChoice = recordSelect('f-case', all, rec.caseId,
        (c) => clip('رقم ' + asText(c.number) + ' لسنة ' + asText(c.year) + ' — ' + (asText(c.subject) || 'بدون موضوع'), CARD_LINE), 'قضية غير مسجلة');
    openDialog(existing ? 'تعديل جلسة' : 'جلسة جديدة',
        field('القضية', caseChoice.markup)
        + '<div class="sj-duo">'
        + dateField('التاريخ', 'f-date', asText(rec.date))
        + field('الساعة', `<input type="time" id="f-time" dir="ltr" value="${esc(fieldTime(storedTime))}">`)
        + '</div>'
        + field('قرار الجلسة', input('f-decision', rec.decision, 'placeholder="مثال: تأجيل للمرافعة"'))
        + field('ملاحظات', textarea('f-notes', rec.notes))
        + formActions(!!existing));
    optionsSoon('f-case', caseChoice.later);
    // The date, not the case list: focusing the list would fill its every
    // option before the form is first painted.
    focusField('f-date');
    // A stored time the field cannot show (brought in from elsewhere) stays
    // as it is unless the field is changed.
    let timeChanged = false;
    const timeInput = document.getElementById('f-time');
    if (timeInput) timeInput.addEventListener('input', () => { timeChanged = true; });
    wireForm(HEARINGS_KEY, () => {
        const caseId = val('f-case');
        const date = val('f-date');
        if (!caseId || !date) return null;
        const time = val('f-time') || (timeChanged || storedTime === '' ? '' : rec.time);
        return { id, caseId, date, time, decision: val('f-decision'), notes: val('f-notes') };
    }, existing);
    const nth = existing ? copiedFrom.get(existing) || 0 : 0;
    onClick('f-del', () => {
        closeDialog();
        confirmDelete('حذف الجلسة', () => removeNth(HEARINGS_KEY, id, nth));
    });
}

/**
 * Asks to confirm a deletion; on confirmation runs it, closes and redraws.
 * An operation that returns false (a write the browser refused, already
 * told by `store`) leaves the confirmation open.
 * @param {string} title
 * @param {() => (boolean|void)} op
 */
function confirmDelete(title, op) {
    openDialog(title, '<p>هل أنت متأكد؟ لا يمكن التراجع عن الحذف.</p>'
        + '<div class="sj-actions"><button type="button" id="f-yes" class="sj-btn danger solid">تأكيد الحذف</button>'
        + '<button type="button" id="f-cancel" class="sj-btn">تراجع</button></div>');
    onClick('f-cancel', closeDialog);
    onClick('f-yes', () => {
        if (op() === false) return;
        closeDialog();
        render();
    });
}

// Deletions write with store, which tells the user of a refusal; each
// returns whether the collection is now as asked.
function removeWhere(key, match) {
    const list = load(key);
    const kept = list.filter((x) => !(isRecord(x) && match(x)));
    return kept.length === list.length || store(key, kept);
}

// Removes the nth record with the identifier only, never its namesakes.
function removeNth(key, id, nth) {
    const list = load(key);
    const at = indexOfNth(list, asText(id), nth || 0);
    if (at < 0) return true;
    list.splice(at, 1);
    return store(key, list);
}

function deleteClient(id, nth) {
    return removeNth(CLIENTS_KEY, id, nth);
}

// The case first: should its write be refused, its hearings are still there.
// Hearings go only with the last case of that identifier, since they may
// belong to a namesake.
function deleteCase(id, nth) {
    if (!removeNth(CASES_KEY, id, nth)) return false;
    if (memoFind(CASES_KEY, id)) return true;
    return removeWhere(HEARINGS_KEY, (h) => asText(h.caseId) === asText(id));
}

// ---- clicks --------------------------------------------------------------------
const ACTION_ATTRS = [
    'data-goto', 'data-filter', 'data-cgov', 'data-ctype', 'data-add-client', 'data-toggle-client',
    'data-edit-client', 'data-del-client', 'data-add-case', 'data-add-archived', 'data-toggle-case',
    'data-edit-case', 'data-del-case', 'data-add-hearing', 'data-edit-hearing',
];
const ACTION_SELECTOR = ACTION_ATTRS.map((a) => '[' + a + ']').join(',');

function moveOn(attr, value) {
    view.querySelectorAll('[' + attr + ']').forEach((b) => pressChip(b, b.getAttribute(attr) === value));
}

function act(el, e) {
    const v = (a) => el.getAttribute(a) || '';
    const has = (a) => el.hasAttribute(a);
    const nth = Math.max(0, parseInt(v('data-nth'), 10) || 0);
    if (v('data-goto')) {
        if (el.tagName === 'A') e.preventDefault();
        currentTab = v('data-goto');
        navigating = true;
        markNav(currentTab);
        render();
    } else if (v('data-filter')) {
        caseFilter = v('data-filter');
        render();
    } else if (v('data-cgov')) {
        courtGov = v('data-cgov');
        moveOn('data-cgov', courtGov);
        renderCourtResults();
    } else if (v('data-ctype')) {
        courtType = v('data-ctype');
        moveOn('data-ctype', courtType);
        renderCourtResults();
    } else if (has('data-add-client')) {
        clientForm();
    } else if (v('data-toggle-client')) {
        const same = expandedClient === v('data-toggle-client') && expandedClientNth === nth;
        expandedClient = same ? null : v('data-toggle-client');
        expandedClientNth = nth;
        render();
    } else if (v('data-edit-client')) {
        clientForm(recordAt(CLIENTS_KEY, v('data-edit-client'), nth));
    } else if (v('data-del-client')) {
        const id = v('data-del-client');
        confirmDelete('حذف الموكل', () => deleteClient(id, nth));
    } else if (has('data-add-case')) {
        caseForm();
    } else if (has('data-add-archived')) {
        caseForm(undefined, undefined, ARCHIVED);
    } else if (v('data-toggle-case')) {
        const same = expandedCase === v('data-toggle-case') && expandedCaseNth === nth;
        expandedCase = same ? null : v('data-toggle-case');
        expandedCaseNth = nth;
        render();
    } else if (v('data-edit-case')) {
        caseForm(recordAt(CASES_KEY, v('data-edit-case'), nth));
    } else if (v('data-del-case')) {
        const id = v('data-del-case');
        confirmDelete('حذف القضية وجلساتها', () => deleteCase(id, nth));
    } else if (has('data-add-hearing')) {
        hearingForm(undefined, v('data-add-hearing') || undefined);
    } else if (v('data-edit-hearing')) {
        hearingForm(recordAt(HEARINGS_KEY, v('data-edit-hearing'), nth));
    }
}

view.addEventListener('click', (e) => {
    const el = e.target instanceof Element ? e.target.closest(ACTION_SELECTOR) : null;
    if (el && view.contains(el)) act(el, e);
});

document.getElementById('nav').addEventListener('click', (e) => {
    const b = e.target instanceof Element ? e.target.closest('[data-tab]') : null;
    if (!b) return;
    currentTab = b.getAttribute('data-tab');
    markNav(currentTab);
    navigating = true;
    render();
});

document.getElementById('sj-avatar').addEventListener('click', () => {
    currentTab = 'account';
    if (window.SijilonBackup && typeof window.SijilonBackup.open === 'function') window.SijilonBackup.open();
    markNav(null);
    navigating = true;
    render();
});

document.getElementById('dlg-x').addEventListener('click', closeDialog);

// ---- one working window ----------------------------------------------------------
// Local storage has no transaction across windows: two windows saving the same
// collection lose each other's changes. So one window at a time is the working
// one: it holds the lock OFFICE_LOCK. Any other covers itself with a notice,
// writes nothing, and waits in the lock's queue, so that it takes over by
// itself when the working window closes. "استخدم هنا" asks the working window,
// over a broadcast channel, to cover itself and let go. A window that takes
// over drops the form it may have had open (the record may have changed
// meanwhile) and redraws from storage. Pages that do not load this script
// (the sign-in return page of the Drive backup) take no part.
const OFFICE_LOCK = 'sijilon.office';
// In the tab's sessionStorage: its page was the working one when it went
// (a reload), so the next page asks for the office back at once.
const OFFICE_RECLAIM = 'sijilon.office.reclaim';
const officeMe = newId();
const officeLock = {
    state: 'starting', // starting | working | waiting (lock busy, not yet known why) | away
    covered: false,    // the notice is shown
    asked: false,      // this window asked for the office
    queued: false,
    yieldTo: null,     // a window that asked for the office and has not got it yet
    release: null,
    grace: null,
    channel: null,
};

/**
 * Whether this window may write the office's data: false while another
 * window of the application is the working one.
 * @returns {boolean}
 */
function isWorkingWindow() {
    return officeLock.state === 'starting' || officeLock.state === 'working';
}

// Every write to local storage passes here, the modules' own included.
(function guardStorage() {
    let local = null;
    try { local = window.localStorage; } catch (e) { return; }
    const proto = window.Storage && Storage.prototype;
    if (!proto || !local) return;
    for (const name of ['setItem', 'removeItem', 'clear']) {
        const own = proto[name];
        proto[name] = function () {
            if (!isWorkingWindow() && this === local) throw new DOMException('المكتب مفتوح في نافذة أخرى', 'InvalidStateError');
            return own.apply(this, arguments);
        };
    }
})();

function officeSay(t) {
    try { officeLock.channel.postMessage({ t, from: officeMe }); } catch (e) { /* the channel is gone with the page */ }
}

function officeQueue() {
    const o = officeLock;
    if (o.queued) return;
    o.queued = true;
    navigator.locks.request(OFFICE_LOCK, () => {
        o.queued = false;
        return officeGranted(true);
    }).catch(() => { o.queued = false; });
}

// The lock is ours; the promise returned holds it until resolved.
function officeGranted(queued) {
    const o = officeLock;
    if (o.yieldTo !== null) {
        // Another window asked for the office: it is next in the queue.
        o.yieldTo = null;
        officeQueue();
        return undefined;
    }
    return new Promise((/** @type {(v?: unknown) => void} */ release) => {
        if (queued && o.covered && !o.asked) {
            // The working window went by itself: closed, or reloading, in
            // which case its next page asks for the office back in a moment.
            o.grace = () => { o.grace = null; release(); officeQueue(); };
            setTimeout(() => { if (o.grace) { o.grace = null; officeWork(release); } }, 3000);
        } else {
            officeWork(release);
        }
    });
}

function officeWork(release) {
    const o = officeLock;
    o.release = release;
    o.state = 'working';
    o.asked = false;
    officeSay('took');
    if (!o.covered) return;
    o.covered = false;
    const cover = document.getElementById('sj-away');
    if (cover && cover.open) cover.close();
    closeDialog();
    // Emptied too: the lock screen reopens a dialog it hid, and this one's
    // record may have been changed in the other window meanwhile.
    dlgBody.replaceChildren();
    render();
}

// Asked to hand the office over: stop writing first, then let go.
function officeLose() {
    const o = officeLock;
    o.state = 'away';
    o.asked = false;
    showOfficeCover();
    const release = o.release;
    o.release = null;
    if (release) release();
    officeQueue();
}

function officeHeard(e) {
    const o = officeLock;
    const m = e.data || {};
    if (m.t === 'ping') {
        if (o.state === 'working') officeSay('here');
    } else if (m.t === 'here') {
        if (o.state === 'waiting') showOfficeCover();
    } else if (m.t === 'take') {
        o.yieldTo = m.from;
        if (o.state === 'working') officeLose();
        else if (o.grace) o.grace();
    } else if (m.t === 'took') {
        o.yieldTo = null;
    }
}

function officeTake() {
    const o = officeLock;
    o.asked = true;
    showOfficeCover();
    officeQueue();
    officeSay('take');
}

function showOfficeCover() {
    const o = officeLock;
    if (o.state === 'waiting') o.state = 'away';
    o.covered = true;
    let cover = document.getElementById('sj-away');
    if (!cover) {
        cover = document.createElement('dialog');
        cover.id = 'sj-away';
        cover.className = 'sj-away';
        cover.setAttribute('aria-labelledby', 'sj-away-title');
        cover.setAttribute('aria-describedby', 'sj-away-text');
        cover.tabIndex = -1;
        cover.innerHTML = String(html`<div class="sj-away-card">
<img class="sj-away-logo" src="logo.png" alt="">
<h2 id="sj-away-title">المكتب مفتوح في نافذة تانية</h2>
<p id="sj-away-text">مكتب سجيلون شغّال دلوقتي في نافذة أو تبويب تاني على الجهاز ده. علشان ما يضيعش أي تعديل، بنشتغل في نافذة واحدة بس في نفس الوقت.</p>
<button type="button" class="sj-away-take">استخدم هنا</button>
<p class="sj-away-note">لما تضغط «استخدم هنا» النافذة التانية هتقف، وتظهر فيها الرسالة دي.</p>
</div>`);
        cover.querySelector('.sj-away-take').addEventListener('click', officeTake);
        // The notice stays until this window is the working one again.
        cover.addEventListener('cancel', (e) => e.preventDefault());
        cover.addEventListener('close', () => { if (!isWorkingWindow() && !cover.open) cover.showModal(); });
        document.body.appendChild(cover);
    }
    const take = cover.querySelector('.sj-away-take');
    take.disabled = o.asked;
    take.textContent = o.asked ? 'جاري فتح المكتب هنا…' : 'استخدم هنا';
    if (!cover.open) {
        cover.showModal();
        // Focus on the notice itself, read out whole; Tab reaches the button,
        // so a stray Enter does not take the office over.
        cover.focus();
    }
}

(function officeStart() {
    const o = officeLock;
    // The application dialog opened while covered goes under the notice.
    const showModal = dlg.showModal;
    dlg.showModal = function () {
        showModal.apply(this, arguments);
        const cover = document.getElementById('sj-away');
        if (cover && cover.open) {
            cover.close();
            cover.showModal();
        }
    };
    if (!navigator.locks || typeof BroadcastChannel !== 'function') {
        o.state = 'working';
        return;
    }
    try {
        o.channel = new BroadcastChannel(OFFICE_LOCK);
    } catch (e) {
        o.state = 'working';
        return;
    }
    o.channel.onmessage = officeHeard;
    let reclaim = false;
    try {
        reclaim = sessionStorage.getItem(OFFICE_RECLAIM) === '1';
        sessionStorage.removeItem(OFFICE_RECLAIM);
    } catch (e) { /* no session storage: wait like a new window */ }
    addEventListener('pagehide', () => {
        if (o.state !== 'working') return;
        try { sessionStorage.setItem(OFFICE_RECLAIM, '1'); } catch (e) { /* ignored */ }
    });
    navigator.locks.request(OFFICE_LOCK, { ifAvailable: true }, (lock) => {
        if (lock) return officeGranted(false);
        o.state = 'waiting';
        officeQueue();
        if (reclaim) {
            o.asked = true;
            officeSay('take');
        } else {
            officeSay('ping');
        }
        // Held by a page that does not answer (a reloading one, or one held up by an alert).
        setTimeout(() => { if (o.state === 'waiting') showOfficeCover(); }, 1500);
        return undefined;
    }).catch(() => { if (o.state === 'starting') o.state = 'working'; });
})();

// ---- reminder sync with a native host -------------------------------------------------
let reminderRetries = 0;
let reminderAfterLoad = false;

/** Keeps the host's evening reminder of tomorrow's hearings up to date; nothing without a host. */
function syncReminder() {
    if (window.SijilonNotify && !(window.SijilonMore && window.SijilonMore.syncNotify) && document.readyState === 'loading') {
        // The first render comes before the alarm module has loaded: wait for
        // it rather than set a reminder its list would cancel a moment later.
        if (!reminderAfterLoad) {
            reminderAfterLoad = true;
            document.addEventListener('DOMContentLoaded', syncReminder, { once: true });
        }
        return;
    }
    try {
        if (window.SijilonMore && window.SijilonNotify && typeof window.SijilonMore.syncNotify === 'function'
            && window.SijilonMore.syncNotify()) return;
    } catch (e) { /* go on with the single reminder */ }
    if (!hostHas('SijilonReminders', 'setReminder')) {
        // A shell may attach its bridges after the page started.
        if (reminderRetries < 5) {
            reminderRetries++;
            setTimeout(syncReminder, 1500);
        }
        return;
    }
    reminderRetries = 0;
    try {
        const tomorrow = tomorrowStr();
        const list = sortedHearingRecords().filter((h) => asText(h.date) === tomorrow);
        if (!list.length) {
            callHost('SijilonReminders', 'cancelReminder');
            return;
        }
        const lines = list.map((h) => {
            const c = memoFind(CASES_KEY, h.caseId);
            let line = '• ' + (c ? caseLabel(c) + (asText(c.subject) ? ' — ' + asText(c.subject) : '') : 'جلسة');
            if (c) {
                line += ' — ' + clientName(c.clientId);
                if (asText(c.court)) line += ' — ' + asText(c.court);
                if (asText(c.circuit)) line += ' — ' + asText(c.circuit);
            }
            if (asText(h.time)) line += ' — الساعة ' + timeWords(h.time);
            return line;
        });
        const now = new Date();
        let at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), 20, 0, 0, 0).getTime();
        if (at <= now.getTime()) at = now.getTime() + 2 * 60 * 1000;
        window.SijilonReminders.setReminder('جلسات الغد: ' + dateWords(tomorrow), lines.join('\n'), at);
    } catch (e) { /* never shown */ }
}

// ---- the published version record ---------------------------------------------------

/**
 * Fetches the version record the product's site publishes, past every cache.
 * Rejects when the network fails, the answer is not JSON, or no answer comes
 * within 20 s (a stalled request would leave a check pending for ever).
 * @returns {Promise<{ok: boolean, record: *}>} whether the status was in the 200 range, and the parsed answer
 */
async function fetchVersionRecord() {
    const abort = typeof AbortController === 'function' ? new AbortController() : null;
    const timer = abort ? setTimeout(() => abort.abort(), 20000) : 0;
    try {
        const res = await fetch(UPDATE_CHECK_URL + '?t=' + Date.now(), { cache: 'no-store', signal: abort ? abort.signal : undefined });
        return { ok: res.ok, record: await res.json() };
    } finally {
        clearTimeout(timer);
    }
}

/**
 * The published version code when the record names a newer version than this
 * one, else 0. A record without a numeric code names none.
 * @param {*} record
 * @returns {number}
 */
function newerVersionCode(record) {
    const code = isRecord(record) && typeof record.versionCode !== 'boolean' && asText(record.versionCode).trim() !== '' ? Number(record.versionCode) : NaN;
    return Number.isFinite(code) && code > APP_VERSION_CODE ? code : 0;
}

/**
 * The download page a version record points to: its own address only when it
 * is a secure web address, else the product's download page.
 * @param {*} record
 * @returns {string}
 */
function downloadAddress(record) {
    const url = isRecord(record) ? asText(record.url) : '';
    return /^https:\/\/[^\s]+$/.test(url) ? url : DOWNLOAD_URL;
}

/** Tells a native host this version and, once per load, of a newer published one; silent on the desktop. */
function checkAppUpdate() {
    callHost('SijilonReminders', 'reportVersion', String(APP_VERSION_CODE), UPDATE_CHECK_URL);
    if (typeof fetch !== 'function') return;
    fetchVersionRecord().then(({ record }) => {
        if (!newerVersionCode(record)) return;
        callHost('SijilonReminders', 'notifyUpdate', 'تحديث جديد لمكتب سجيلون',
            'النسخة ' + asText(record.versionName) + ' متاحة الآن. اضغط لفتح صفحة التحميل.', downloadAddress(record));
    }, () => { /* the next load tries again */ });
}

// ---- start ------------------------------------------------------------------------

// The Android shell's banner never shows: its show is replaced by nothing and
// the host is told to hide shortly after start, periodically and whenever the
// dialog opens.
(function wrapAds() {
    const host = window.SijilonAds;
    if (host == null) return;
    const hide = () => { try { if (typeof host.hide === 'function') host.hide(); } catch (e) { /* ignored */ } };
    const wrapper = { show() {}, hide };
    try { window.SijilonAds = wrapper; } catch (e) { /* read-only */ }
    if (window.SijilonAds !== wrapper) {
        try { Object.defineProperty(window, 'SijilonAds', { value: wrapper, configurable: true, writable: true }); } catch (e) { /* keep the host's */ }
    }
    setTimeout(() => {
        hide();
        setInterval(hide, 5000);
    }, 1500);
    const showModal = dlg.showModal;
    dlg.showModal = function () {
        showModal.apply(this, arguments);
        hide();
    };
    dlg.addEventListener('close', () => wrapper.show());
})();

(function footerLink() {
    const a = document.getElementById('sj-privacy');
    if (a) a.href = PRIVACY_URL;
})();

setTimeout(() => {
    try {
        if (localStorage.getItem(AVATAR_HINT_KEY) !== null) return;
        localStorage.setItem(AVATAR_HINT_KEY, '1');
        const brand = document.querySelector('.sj-brand');
        if (!brand) return;
        const hint = document.createElement('div');
        hint.className = 'sj-avatar-hint';
        hint.textContent = 'حسابك وخدماتك من هنا';
        brand.appendChild(hint);
        setTimeout(() => {
            hint.classList.add('off');
            setTimeout(() => hint.remove(), 500);
        }, 4000);
    } catch (e) { /* a hint is not worth an error */ }
}, 1800);

markNav(currentTab);
render();
onViewChange(wireScrollRows);
syncReminder();
checkAppUpdate();
