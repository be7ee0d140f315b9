/*
 * Everyday extras: the colour theme (light, dark or following the system),
 * the theme and welcome card on the account screen's settings tab, the
 * welcome card of an empty office, the smart search with its voice input,
 * and the ready WhatsApp messages, sharing and rating.
 *
 * One module object, window.SijilonFeatures. Like every extension module it
 * decorates the current screen once at start and again after every redraw of
 * #view, and handles clicks on its own elements (data-ft) through one
 * document-level listener. Further features join through the two tables
 * below: a routine in `decorators`, a handler per data-ft value in `actions`.
 *
 * Settings live in the shared settings object, through the core's
 * readSettings() and saveSetting().
 */
(function () {
    'use strict';

    /* ------------------------------------------------------------ extension */

    /** Routines run on every decoration pass; each checks for its own mark first. */
    const decorators = [];
    /** Click handlers keyed by the data-ft value: handler(element, event). */
    const actions = {};

    function decorate() {
        for (const routine of decorators) {
            try {
                routine();
            } catch (err) {
                // One failing decoration must not keep the others off the screen.
                setTimeout(() => { throw err; });
            }
        }
    }

    /** Whether the account screen shows the tab with the given key. */
    function accountTabIs(key) {
        if (currentTab !== 'account') return false;
        const on = document.querySelector('#view .sj-tabs .on[data-acct]');
        return !!on && on.getAttribute('data-acct') === key;
    }

    /* ---------------------------------------------------------------- theme */

    const THEMES = ['auto', 'light', 'dark'];
    const THEME_COLOR = { light: '#101f2c', dark: '#0b1520' };
    const darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;
    // The user's pick in this page when storing it failed: it holds until a reload.
    let unsavedTheme = null;

    /**
     * The theme setting as the page applies it: "auto" when none is stored,
     * like the pre-paint in index.html; a value it does not know is light there
     * too.
     * @returns {'auto'|'light'|'dark'}
     */
    function themeSetting() {
        if (unsavedTheme) return unsavedTheme;
        const t = readSettings().theme || 'auto';
        return THEMES.includes(t) ? t : 'light';
    }

    function applyTheme() {
        const t = themeSetting();
        const mode = t === 'dark' || (t === 'auto' && !!darkQuery && darkQuery.matches) ? 'dark' : 'light';
        document.documentElement.setAttribute('data-theme', mode);
        let meta = document.querySelector('meta[name="theme-color"]');
        if (!meta) {
            meta = document.createElement('meta');
            meta.setAttribute('name', 'theme-color');
            document.head.appendChild(meta);
        }
        meta.setAttribute('content', THEME_COLOR[mode]);
    }

    /**
     * Stores the theme setting and applies it at once.
     * @param {'auto'|'light'|'dark'} value
     * @returns {boolean} false for an unknown value, which changes nothing
     */
    function setTheme(value) {
        if (!THEMES.includes(value)) return false;
        unsavedTheme = saveSetting('theme', value) ? null : value;
        applyTheme();
        return true;
    }

    /* ------------------------------------- theme and welcome card (settings tab) */

    const THEME_LABELS = { auto: 'تلقائي', light: 'فاتح', dark: 'داكن' };

    function themeCardHtml() {
        const current = themeSetting();
        const seg = THEMES.map((t) => html`<button type="button" data-ft="theme" data-v="${t}"${raw(t === current ? ' class="on"' : '')} aria-pressed="${String(t === current)}">${THEME_LABELS[t]}</button>`);
        return html`<div class="sj-setcard ft-card" id="ft-theme">
<div class="sj-set-row"><span>المظهر</span><div class="ft-seg" role="group" aria-label="المظهر">${seg}</div></div>
<div class="sj-set-row"><span>مرحبًا بالبداية</span><button type="button" class="ft-link" data-ft="welcome-again">عرض الشاشة التعريفية</button></div>
</div>`;
    }

    decorators.push(function themeCard() {
        if (document.getElementById('ft-theme') || !accountTabIs('settings')) return;
        document.getElementById('view').insertAdjacentHTML('beforeend', String(themeCardHtml()));
    });

    actions.theme = (el) => {
        if (!setTheme(el.getAttribute('data-v'))) return;
        const seg = el.closest('.ft-seg') || el.parentNode;
        seg.querySelectorAll('[data-ft="theme"]').forEach((b) => {
            b.classList.toggle('on', b === el);
            b.setAttribute('aria-pressed', String(b === el));
        });
    };

    /* -------------------------------------------------------------- welcome */

    const WELCOME_DELAY_MS = 700;

    /** Due once per empty office: not dismissed, and no client or case yet. */
    function welcomeDue() {
        return !readSettings().welcomed && clients().length === 0 && cases().length === 0;
    }

    function welcomeHtml() {
        return `<div id="ft-welcome" class="ft-welcome">
<div class="ft-wcard" role="dialog" aria-modal="true" aria-labelledby="ft-wt">
<img src="logo.png" alt="" class="ft-wlogo" width="72" height="72">
<h2 id="ft-wt">أهلًا بيك في مكتب سجيلون</h2>
<p class="ft-wsub">خطوتين بس، ومكتبك يبقى منظّم من أول يوم.</p>
<ol class="ft-steps">
<li><span class="ft-num" aria-hidden="true">١</span><b>سجّل موكلك وقضيته</b><span>بياناتهم محفوظة على جهازك فقط.</span></li>
<li><span class="ft-num" aria-hidden="true">٢</span><b>أضف الجلسة القادمة</b><span>التطبيق يذكّرك بيها قبل ميعادها.</span></li>
</ol>
<button type="button" class="sj-btn gold wide" data-ft="welcome-go">يلا نبدأ</button>
</div>
</div>`;
    }

    /**
     * Shows the welcome card; without `force` only when it is due. Never shows
     * a second card while one is open.
     * @param {boolean} [force]
     * @returns {boolean} whether a card was shown
     */
    function welcome(force) {
        if (document.getElementById('ft-welcome')) return false;
        if (!force && !welcomeDue()) return false;
        welcomeOpener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
        document.body.insertAdjacentHTML('beforeend', welcomeHtml());
        const go = document.querySelector('#ft-welcome [data-ft="welcome-go"]');
        if (go) go.focus();
        return true;
    }

    // While the card is shown it is the page's modal: Tab goes round its own
    // controls, focus wandering to the page beneath comes back, and Escape
    // closes it as it closes the dialog (without counting as "يلا نبدأ").
    let welcomeOpener = null;
    const FOCUSABLE = 'button:not([disabled]), a[href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

    function welcomeControls() {
        const card = document.querySelector('#ft-welcome .ft-wcard');
        return card ? Array.from(card.querySelectorAll(FOCUSABLE)) : [];
    }

    function closeWelcome() {
        const overlay = document.getElementById('ft-welcome');
        if (!overlay) return;
        overlay.remove();
        if (welcomeOpener && welcomeOpener.isConnected) welcomeOpener.focus();
        welcomeOpener = null;
    }

    document.addEventListener('keydown', (ev) => {
        const overlay = document.getElementById('ft-welcome');
        if (!overlay || document.querySelector('dialog[open]')) return;
        if (ev.key === 'Escape') {
            ev.preventDefault();
            closeWelcome();
        } else if (ev.key === 'Tab') {
            const list = welcomeControls();
            if (!list.length) return;
            const i = list.indexOf(/** @type {HTMLElement} */ (document.activeElement));
            const next = ev.shiftKey ? (i <= 0 ? list.length - 1 : i - 1) : (i === -1 || i === list.length - 1 ? 0 : i + 1);
            ev.preventDefault();
            list[next].focus();
        }
    });

    // Only the page beneath is kept out: the dialog, the lock screen and
    // later overlays stand above the card and keep their focus.
    document.addEventListener('focusin', (ev) => {
        if (!document.getElementById('ft-welcome')) return;
        const t = ev.target;
        if (!(t instanceof Element) || !t.closest('.sj-top, #view, .sj-foot')) return;
        const list = welcomeControls();
        if (list.length) list[0].focus();
    });

    actions['welcome-go'] = () => {
        saveSetting('welcomed', true);
        closeWelcome();
        const v5 = window.SijilonV5;
        if (clients().length === 0 && v5 && typeof v5.onboard === 'function') v5.onboard();
    };

    actions['welcome-again'] = () => {
        welcome(true);
    };

    /* --------------------------------------------------------------- search */
    // One box finds clients, cases, hearings, ledger entries and document
    // names at once, forgiving the usual differences of written Arabic. Each
    // search reads the stored lists afresh; the query is kept while the page
    // lives, so a redraw after editing a result shows the results again.

    const LEDGER_KEY = 'sijilon.ledger.v1';
    const SEARCH_DELAY_MS = 120;
    // Rows drawn per group until the user asks for the rest: one letter can
    // match thousands of records, and drawing them all would stall typing.
    const GROUP_ROWS = 30;
    const NO_CLIENT = 'موكل غير مسجل';

    const INDIC_DIGIT = /[\u0660-\u0669]/;
    const INDIC_DIGITS = /[\u0660-\u0669]/g;
    // Short vowels, tanween, shadda, sukun and tatweel.
    const MARKS = /[\u064B-\u0652\u0640]+/g;
    const ALEFS = /[\u0622\u0623\u0625\u0671]/g;
    const LATIN_CAPITAL = /[A-Z]/;
    const LATIN_CAPITALS = /[A-Z]+/g;

    /**
     * A text as the search compares it: digits Western, marks and tatweel
     * dropped, alef forms, ta marbuta and alef maqsura unified, letters lowered.
     * @param {*} v
     * @returns {string}
     */
    function normalize(v) {
        let s = asText(v);
        if (INDIC_DIGIT.test(s)) s = s.replace(INDIC_DIGITS, (d) => String.fromCharCode(d.charCodeAt(0) - 0x630));
        s = s.replace(MARKS, '').replace(ALEFS, 'ا').replace(/ة/g, 'ه').replace(/ى/g, 'ي');
        // Only Latin capitals: lowering a whole Arabic text costs more than the rest together.
        return LATIN_CAPITAL.test(s) ? s.replace(LATIN_CAPITALS, (m) => m.toLowerCase()) : s;
    }

    // Many texts normalised as one: a few passes over one long text cost far
    // less than the same passes over thousands of short ones.
    const SEP = '\u0001';
    function normalizeAll(texts) {
        const out = normalize(texts.join(SEP)).split(SEP);
        // A separator inside a stored text: each on its own.
        return out.length === texts.length ? out : texts.map(normalize);
    }

    /** @returns {string[]} the normalised words of a query; none for a blank one */
    function queryWords(q) {
        const t = asText(q).trim();
        return t === '' ? [] : normalize(t).split(/\s+/).filter((w) => w !== '');
    }

    function hasAll(hay, words) {
        for (const w of words) if (!hay.includes(w)) return false;
        return true;
    }

    const txt = (v) => (typeof v === 'string' ? v : asText(v));

    /** Pounds written both ways a user types them: 1500.00 and 1500 (1500.5). */
    function amountWords(cents) {
        const n = Number(cents);
        if (!isFinite(n)) return '';
        return (n / 100).toFixed(2) + ' ' + String(n / 100);
    }

    /**
     * The matching pass alone, over lists already in hand: for each kind the
     * number of matches and the matching records, all of them for the kinds
     * named in `whole`, else the first GROUP_ROWS.
     * @param {string[]} words normalised query words (queryWords)
     * @param {{clients: ReadonlyArray<Object>, cases: ReadonlyArray<Object>, hearings: ReadonlyArray<Object>, ledger: ReadonlyArray<Object>, docs: ReadonlyArray<Object>}} lists
     * @param {ReadonlySet<string>} [whole]
     * @returns {{groups: Record<string, {total: number, rows: any[]}>, lookups: {names: Map<string, any>, caseOf: Map<string, any>}}}
     */
    function scan(words, lists, whole) {
        const names = new Map();
        for (const c of lists.clients) {
            const id = txt(c.id);
            if (!names.has(id)) names.set(id, c);
        }
        const caseOf = new Map();
        for (const k of lists.cases) {
            const id = txt(k.id);
            if (!caseOf.has(id)) caseOf.set(id, k);
        }
        const nameOf = (id) => {
            const c = names.get(txt(id));
            return c ? txt(c.name) : NO_CLIENT;
        };
        // A hearing's or document's own words, then its case's, or the placeholder name.
        const withCase = (caseId, own) => {
            const k = caseOf.get(txt(caseId));
            return k ? own + ' ' + txt(k.number) + ' ' + txt(k.subject) + ' ' + nameOf(k.clientId) : own + ' ' + NO_CLIENT;
        };
        const groups = {};
        const pass = (kind, list, hay) => {
            const all = !!whole && whole.has(kind);
            const hays = normalizeAll(list.map(hay));
            const rows = [];
            let total = 0;
            for (let i = 0; i < hays.length; i++) {
                if (!hasAll(hays[i], words)) continue;
                total++;
                if (all || rows.length < GROUP_ROWS) rows.push(list[i]);
            }
            groups[kind] = { total, rows };
        };
        pass('clients', lists.clients, (c) => txt(c.name) + ' ' + txt(c.phone) + ' ' + txt(c.nationalId) + ' ' + txt(c.address) + ' ' + txt(c.notes) + ' ' + txt(c.kind));
        pass('cases', lists.cases, (k) => txt(k.number) + ' ' + txt(k.year) + ' ' + txt(k.subject) + ' ' + txt(k.court) + ' ' + txt(k.opponent) + ' ' + txt(k.notes) + ' ' + nameOf(k.clientId));
        pass('hearings', lists.hearings, (h) => withCase(h.caseId, txt(h.decision) + ' ' + txt(h.notes)));
        pass('ledger', lists.ledger, (e) => txt(e.note) + ' ' + nameOf(e.client) + ' ' + txt(e.date) + ' ' + amountWords(e.cents));
        pass('docs', lists.docs, (d) => withCase(d.caseId, txt(d.name)));
        return { groups, lookups: { names, caseOf } };
    }

    /**
     * The names of the stored documents with their cases; empty when the
     * database cannot be read, so the other results still show.
     * @returns {Promise<Array<{caseId: string, name: string}>>}
     */
    async function readDocNames() {
        return (await allDocs()).map((d) => ({ caseId: asText(d.caseId), name: asText(d.name) }));
    }

    const sameDocs = (a, b) => !!a && !!b && a.length === b.length && a.every((d, i) => d.caseId === b[i].caseId && d.name === b[i].name);

    const GROUPS = [['clients', 'موكلون'], ['cases', 'قضايا'], ['hearings', 'جلسات وملاحظات'], ['ledger', 'أتعاب ومدفوعات'], ['docs', 'مستندات']];

    /** The result rows of one kind, drawn by the core's line renderers. */
    function groupRows(kind, rows, lookups) {
        const nameOf = (id) => {
            const c = lookups.names.get(asText(id));
            return c ? asText(c.name) : NO_CLIENT;
        };
        const join3 = (...parts) => parts.map(asText).filter((s) => s !== '').join(' · ');
        switch (kind) {
            case 'clients':
                // The phone isolated left to right, so its groups of digits keep their order.
                return rows.map((c) => recordLine('data-edit-client', c.id, asText(c.name),
                    join3(c.kind, asText(c.phone) ? '\u2066' + asText(c.phone) + '\u2069' : ''), nthAttr(CLIENTS_KEY, c)));
            case 'cases':
                return rows.map((k) => recordLine('data-edit-case', k.id, 'رقم ' + asText(k.number) + ' لسنة ' + asText(k.year),
                    join3(k.subject, nameOf(k.clientId), k.court), nthAttr(CASES_KEY, k)));
            case 'hearings':
                return rows.map((h) => raw(hearingLine(h, true)));
            case 'ledger':
                return rows.map((e) => recordLine('data-ex-ledger', e.client, nameOf(e.client) + ' · ' + formatMoney(e.cents),
                    join3(asText(e.kind) === 'payment' ? 'دفعة' : 'مستحق', e.date, e.note)));
            default:
                return rows.map((d) => {
                    const k = lookups.caseOf.get(asText(d.caseId));
                    return recordLine('data-ex-case-doc', d.caseId, d.name, 'قضية ' + (k ? asText(k.number) : '') + ' · ' + (k ? nameOf(k.clientId) : NO_CLIENT));
                });
        }
    }

    function groupHtml(kind, title, found, lookups) {
        const rest = found.total - found.rows.length;
        return html`<section class="sj-section ft-group" data-group="${kind}"><h2>${title} <span class="sj-count">${num(found.total)}</span></h2>${groupRows(kind, found.rows, lookups)}${
            rest > 0 ? html`<button type="button" class="sj-btn wide ft-more" data-ft="more" data-group="${kind}">عرض الباقي (${num(rest)})</button>` : ''
        }</section>`;
    }

    function resultsHtml(found) {
        const shown = GROUPS.filter(([kind]) => found.groups[kind].total > 0);
        if (!shown.length) return html`<p class="sj-empty">لا نتائج مطابقة.</p>`;
        return html`${shown.map(([kind, title]) => groupHtml(kind, title, found.groups[kind], found.lookups))}`;
    }

    /** What a search found, for the status a screen reader reads out. */
    function searchSays(found) {
        let total = 0;
        for (const [kind] of GROUPS) total += found.groups[kind].total;
        return resultWords(total);
    }

    /**
     * Where the focus stands among the results: the group and the place of
     * the row among its rows. "عرض الباقي" counts as the place after the
     * last row, which is where the rows it shows begin. Null when the focus
     * is elsewhere.
     * @returns {{kind: string, index: number}|null}
     */
    function resultFocus(area) {
        const el = document.activeElement;
        const group = el && area.contains(el) ? el.closest('.ft-group') : null;
        if (!group) return null;
        const rows = Array.from(group.querySelectorAll('.sj-hline'));
        const at = rows.indexOf(/** @type {HTMLElement} */ (el));
        return { kind: group.getAttribute('data-group') || '', index: at >= 0 ? at : rows.length };
    }

    /** Gives the focus back to that place of the redrawn results, or as near it as there is. */
    function refocusResult(area, spot) {
        const group = area.querySelector('.ft-group[data-group="' + CSS.escape(spot.kind) + '"]');
        const rows = (group || area).querySelectorAll('.sj-hline');
        const el = rows[Math.min(spot.index, rows.length - 1)];
        if (el instanceof HTMLElement) el.focus({ preventScroll: true });
    }

    let searchQuery = '';
    let searchTimer = 0;
    let searchRun = 0;
    /** The document names of the last read, drawn at once while a fresh read runs. */
    let docNames = null;
    /** The kinds shown whole for the current query. */
    const wholeGroups = new Set();

    function storedLists(docs) {
        return {
            clients: peekRecords(CLIENTS_KEY), cases: peekRecords(CASES_KEY), hearings: peekRecords(HEARINGS_KEY),
            ledger: peekRecords(LEDGER_KEY), docs,
        };
    }

    /**
     * Runs the search of the box now. The stored lists are matched at once
     * and drawn with the document names of the last read; when the fresh
     * names differ (or none were read yet) the results are drawn again with
     * them, unless a later search has started meanwhile.
     * @param {{kind: string, index: number}} [focusAt] the row that takes the focus once drawn
     * @returns {Promise<void>} settles once the fresh document names are in
     */
    function runSearch(focusAt) {
        clearTimeout(searchTimer);
        searchTimer = 0;
        const box = document.getElementById('q');
        const area = document.getElementById('results');
        const n = ++searchRun;
        if (!box || !area) return Promise.resolve();
        if (box.value !== searchQuery) wholeGroups.clear();
        searchQuery = box.value;
        const words = queryWords(searchQuery);
        if (!words.length) {
            area.innerHTML = '';
            announce('ft-status', '');
            return Promise.resolve();
        }
        const fresh = readDocNames();
        // The rows are built now, within the task that parsed the lists.
        const draw = (docs) => {
            const found = scan(words, storedLists(docs), wholeGroups);
            /** @type {MarkupHost} */
            const target = document.getElementById('results');
            if (!target) return;
            // Drawing the results anew takes the focus from a row in them.
            const spot = focusAt || resultFocus(target);
            focusAt = undefined;
            target.innerHTML = resultsHtml(found);
            if (spot) refocusResult(target, spot);
            announce('ft-status', searchSays(found));
        };
        if (docNames) draw(docNames);
        const drawn = !!docNames;
        return fresh.then((docs) => {
            if (n !== searchRun) return;
            const changed = !sameDocs(docs, docNames);
            docNames = docs;
            if (!drawn || changed) draw(docs);
        });
    }

    function onSearchInput() {
        clearTimeout(searchTimer);
        searchTimer = setTimeout(runSearch, SEARCH_DELAY_MS);
    }

    /** Draws the search screen; the last query and its results come back with it. */
    function search() {
        view.innerHTML = html`<div class="sj-bar"><h2>بحث شامل</h2></div>
<input type="search" id="q" class="sj-search" autocomplete="off" aria-label="بحث شامل" placeholder="موكل، رقم قضية، محكمة، ملاحظة، مبلغ أو اسم مستند…" value="${searchQuery}">
<p id="ft-status" class="sj-sr" role="status"></p>
<p class="sj-hint">البحث يشمل الموكلين والقضايا والجلسات والملاحظات والأتعاب وأسماء المستندات مرة واحدة.</p>
<div id="results"></div>`;
        const box = document.getElementById('q');
        box.addEventListener('input', onSearchInput);
        if (!dlg.open) box.focus({ preventScroll: true });
        if (queryWords(searchQuery).length) runSearch();
        // Read ahead, so the first key typed finds the document names in hand.
        else readDocNames().then((docs) => { docNames = docs; });
    }

    // The focus goes to the first of the rows shown, not back to the page.
    actions.more = (el) => {
        const kind = el.getAttribute('data-group') || '';
        const group = el.closest('.ft-group');
        wholeGroups.add(kind);
        runSearch({ kind, index: group ? group.querySelectorAll('.sj-hline').length : 0 });
    };

    /* ---------------------------------------------------------- voice input */
    // The microphone beside the search box. Inside a native host that listens
    // itself the host answers through __sjVoice; otherwise the browser's own
    // speech recognition, in Egyptian Arabic.

    const MIC_ICON = '<svg viewBox="0 0 24 24" width="22" height="22" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5 11a7 7 0 0 0 14 0M12 18v3M9 21h6"/></svg>';

    function Recognition() {
        const w = /** @type {any} */ (window);
        return w.SpeechRecognition || w.webkitSpeechRecognition || null;
    }

    const micButton = () => document.getElementById('fm-mic');
    function micIdle() {
        const b = micButton();
        if (b) b.classList.remove('on');
    }

    decorators.push(function mic() {
        const box = document.getElementById('q');
        if (!box || micButton() || window.SijilonDesktop != null) return;
        if (!hostHas('SijilonFiles', 'voice') && !Recognition()) return;
        const focused = document.activeElement === box;
        const wrap = document.createElement('div');
        wrap.className = 'fm-micwrap';
        box.parentNode.insertBefore(wrap, box);
        wrap.appendChild(box);
        wrap.insertAdjacentHTML('beforeend', `<button type="button" id="fm-mic" class="fm-mic" data-fm="mic" aria-label="بحث بالصوت">${MIC_ICON}</button>`);
        // Moving the box took its focus away.
        if (focused) box.focus({ preventScroll: true });
    });

    /**
     * Puts recognised speech into the search box and searches, as if typed;
     * an empty text asks the user to try again.
     * @param {string} text
     */
    function fillFromSpeech(text) {
        micIdle();
        const box = document.getElementById('q');
        if (!box) return;
        const t = asText(text).trim();
        if (t === '') {
            toast('ما سمعتش حاجة، جرب تاني');
            return;
        }
        box.value = t;
        box.dispatchEvent(new Event('input', { bubbles: true }));
        box.focus();
    }

    let listening = null;

    /** Starts listening for a search; a second press while listening stops it. */
    function voice() {
        if (listening) {
            try { listening.stop(); } catch (e) { /* already over */ }
            return;
        }
        const b = micButton();
        if (b) b.classList.add('on');
        if (hostHas('SijilonFiles', 'voice')) {
            callHost('SijilonFiles', 'voice');
            return;
        }
        const R = Recognition();
        if (!R) {
            micIdle();
            toast('الميزة مش مدعومة على المتصفح ده');
            return;
        }
        let rec;
        try {
            rec = new R();
            rec.lang = 'ar-EG';
            rec.interimResults = false;
            rec.onresult = (ev) => {
                let said = '';
                try { said = asText(ev.results[0][0].transcript); } catch (e) { said = ''; }
                fillFromSpeech(said);
            };
            rec.onerror = () => fillFromSpeech('');
            rec.onend = () => {
                if (listening === rec) listening = null;
                micIdle();
            };
            listening = rec;
            rec.start();
        } catch (e) {
            if (listening === rec) listening = null;
            fillFromSpeech('');
        }
    }

    window.__sjVoice = fillFromSpeech;

    /* ------------------------------------------------- WhatsApp messages */
    // Ready messages to a client about a case: the next hearing, the state of
    // the case or the fees. WhatsApp opens with the text filled in and the
    // user presses send there; nothing is ever sent from here.

    const WA_TITLE = 'رسالة واتساب للموكل';
    const WA_KINDS = [['session', 'موعد الجلسة القادمة'], ['summary', 'ملخص موقف القضية'], ['fees', 'ملخص الأتعاب']];

    const caseTitle = (k) => 'رقم ' + asText(k.number) + ' لسنة ' + asText(k.year);

    /**
     * The message of a kind for a client and, for the hearing and summary
     * kinds, a case. Missing records compose with empty names.
     * @param {string} kind "session", "summary" or "fees"
     * @param {ClientRecord|undefined} client
     * @param {CaseRecord|undefined} k
     * @returns {string}
     */
    function waMessage(kind, client, k) {
        const greeting = 'السلام عليكم أستاذ/ة ' + asText(client && client.name) + '،\n';
        const sign = 'مع التحية،\n' + officeSignature();
        if (kind === 'fees') {
            const id = asText(client && client.id);
            let charged = 0;
            let paid = 0;
            for (const e of peekRecords(LEDGER_KEY)) {
                if (asText(e.client) !== id) continue;
                const cents = Number(e.cents);
                if (!isFinite(cents)) continue;
                if (e.kind === 'charge') charged += cents;
                else if (e.kind === 'payment') paid += cents;
            }
            return greeting + 'ملخص الأتعاب:\nالمستحق: ' + formatMoney(charged) + '\nالمدفوع: ' + formatMoney(paid)
                + '\nالمتبقي: ' + formatMoney(Math.max(0, charged - paid)) + '\n\n' + sign;
        }
        if (!k) return greeting + sign;
        const today = todayStr();
        const own = peekRecords(HEARINGS_KEY).filter((h) => asText(h.caseId) === asText(k.id))
            .map((h) => ({ key: asText(h.date) + asText(h.time), h }))
            .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
            .map((x) => x.h);
        const next = own.find((h) => asText(h.date) >= today);
        const past = own.filter((h) => asText(h.date) < today);
        const last = past[past.length - 1];
        const head = 'بخصوص ' + caseLabel(k) + (asText(k.subject) ? ' (' + asText(k.subject) + ')' : '')
            + (asText(k.court) ? ' أمام ' + asText(k.court) : '') + ':\n';
        const nextLine = next
            ? 'الجلسة القادمة: ' + dateWords(next.date) + (asText(next.time) ? ' الساعة ' + timeWords(next.time) : '') + '.'
            : 'لا توجد جلسة محددة حاليًا.';
        if (kind === 'summary') {
            const lastLine = last
                ? '\nآخر جلسة: ' + dateWords(last.date) + (asText(last.decision) ? '، القرار: ' + asText(last.decision) : '.')
                : '';
            return greeting + head + 'ملخص موقف القضية:' + lastLine + '\n' + nextLine + '\n\n' + sign;
        }
        return greeting + head + nextLine + (next && asText(next.notes) ? '\n' + asText(next.notes) : '')
            + '\nبرجاء التواجد في الموعد، وأنا في الخدمة لأي استفسار.' + '\n\n' + sign;
    }

    /** The first client with the identifier, from the fresh list. */
    const clientById = (list, id) => list.find((c) => asText(c.id) === asText(id));

    function caseOptions(clientId, chosen) {
        const own = cases().filter((k) => asText(k.clientId) === asText(clientId));
        if (!own.length) return html`<option value="">لا قضايا لهذا الموكل</option>`;
        return html`${own.map((k) => html`<option value="${k.id}"${raw(asText(k.id) === asText(chosen) ? ' selected' : '')}>${caseTitle(k)}</option>`)}`;
    }

    const NO_PHONE = 'الموكل ده مالوش رقم موبايل متسجل، فواتساب هيفتح من غير مستلم وإنت تختار المحادثة.';

    /** Refills the text from the chosen client, case and kind; says when no number will be used. */
    function waRefill() {
        const list = clients();
        const client = clientById(list, valueOf('ft-wa-client'));
        const caseId = valueOf('ft-wa-case');
        const k = caseId ? caseById(caseId) : undefined;
        const text = document.getElementById('ft-wa-text');
        if (text) text.value = waMessage(valueOf('ft-wa-kind') || 'session', client, k);
        const note = document.getElementById('ft-wa-nophone');
        if (note) note.hidden = !!intlPhone(client ? client.phone : '');
    }

    function valueOf(id) {
        const el = document.getElementById(id);
        return el ? asText(el.value) : '';
    }

    /**
     * Opens the message dialog for a case, or without one for the first
     * client and that client's first case.
     * @param {string} [caseId]
     */
    function wa(caseId) {
        const list = clients();
        if (!list.length) {
            openDialog(WA_TITLE, html`<p class="sj-empty">سجّل موكلًا أولًا.</p>`);
            return;
        }
        const given = asText(caseId) ? caseById(asText(caseId)) : undefined;
        const client = (given && clientById(list, given.clientId)) || list[0];
        const firstCase = cases().find((k) => asText(k.clientId) === asText(client.id));
        const chosenCase = given && asText(given.clientId) === asText(client.id) ? given : firstCase;
        const people = soonOptions(list.map((c) => html`<option value="${c.id}"${raw(c === client ? ' selected' : '')}>${c.name}</option>`), list.indexOf(client));
        openDialog(WA_TITLE, html`<div class="ft-wa">
<label class="sj-field"><span>الموكل</span><select id="ft-wa-client">${people.shown}</select></label>
<label class="sj-field"><span>القضية</span><select id="ft-wa-case">${caseOptions(client.id, chosenCase ? chosenCase.id : '')}</select></label>
<label class="sj-field"><span>نوع الرسالة</span><select id="ft-wa-kind">${WA_KINDS.map(([v, label]) => html`<option value="${v}">${label}</option>`)}</select></label>
<label class="sj-field"><span>نص الرسالة، تقدر تعدّله</span><textarea id="ft-wa-text" rows="9"></textarea></label>
<p class="sj-hint ft-nophone" id="ft-wa-nophone" role="status" hidden>${NO_PHONE}</p>
<button type="button" class="sj-btn gold wide" data-ft="wa-open">فتح واتساب بالرسالة</button>
<p class="sj-hint">التطبيق مش بيبعت أي حاجة لوحده. بيفتح واتساب والرسالة جاهزة وإنت اللي تضغط إرسال.</p>
</div>`);
        optionsSoon('ft-wa-client', people.later);
        waRefill();
    }

    const waChanges = {
        'ft-wa-client': () => {
            const sel = document.getElementById('ft-wa-case');
            if (sel) sel.innerHTML = String(caseOptions(valueOf('ft-wa-client'), ''));
            waRefill();
        },
        'ft-wa-case': waRefill,
        'ft-wa-kind': waRefill,
    };

    actions['wa-open'] = () => {
        const client = clientById(clients(), valueOf('ft-wa-client'));
        openOutside(waLink(client ? client.phone : '', valueOf('ft-wa-text')));
    };

    // The case cards' button, before each edit button of an open card.
    decorators.push(function waButtons() {
        if (currentTab !== 'cases' && currentTab !== 'archive') return;
        for (const edit of view.querySelectorAll('.sj-card button[data-edit-case]')) {
            const parent = edit.parentNode;
            if (!parent || parent.querySelector('[data-ex-wa]')) continue;
            edit.insertAdjacentHTML('beforebegin', String(html`<button type="button" class="sj-btn" data-ex-wa="${edit.getAttribute('data-edit-case')}">واتساب للموكل</button>`));
        }
    });

    /* ------------------------------------------------------- share and rate */

    const SHARE_TEXT = 'أنا بستخدم تطبيق «مكتب سجيلون» لتنظيم الموكلين والقضايا والجلسات مع تذكير قبل الموعد، وبياناتي على جهازي. جرّبه:\n' + DOWNLOAD_URL;
    let stars = 0;

    /** Opens the share and rate dialog, with no star chosen. */
    function sharePage() {
        stars = 0;
        const starButtons = [1, 2, 3, 4, 5].map((v) => html`<button type="button" class="ft-star" data-ft="star" data-v="${v}" aria-label="${v} من 5" aria-pressed="false">★</button>`);
        openDialog('شارك التطبيق', html`<div class="ft-share">
<div class="ft-share-head"><span class="ft-heart" aria-hidden="true">♥</span><b>التطبيق نفعك؟ شاركه مع زميلك</b></div>
<label class="sj-field"><span>رسالة الدعوة</span><textarea id="ft-share-text" rows="6">${SHARE_TEXT}</textarea></label>
<button type="button" class="sj-btn gold wide" data-ft="share-wa">مشاركة على واتساب</button>
<button type="button" class="sj-btn wide" data-ft="share-any">مشاركة بتطبيق آخر</button>
<hr class="ft-rule">
<h3 class="ft-rate-title">قيّم التطبيق</h3>
<div class="ft-stars" role="group" aria-label="قيّم التطبيق">${starButtons}</div>
<label class="sj-field"><span>رأيك أو اقتراحك (اختياري)</span><textarea id="ft-rate-text" rows="3"></textarea></label>
<button type="button" class="sj-btn wide" data-ft="rate-send">ابعت تقييمك على واتساب</button>
<p class="sj-hint">التقييم بيتفتح كرسالة جاهزة لمكتب تالوريم وإنت اللي تبعتها.</p>
</div>`);
    }

    actions.share = () => sharePage();
    actions['share-wa'] = () => openOutside(waLink('', valueOf('ft-share-text')));
    actions['share-any'] = () => {
        const text = valueOf('ft-share-text');
        if (typeof navigator.share !== 'function') {
            openOutside(waLink('', text));
            return;
        }
        // A cancelled share is the user's choice; a refused one falls back to WhatsApp.
        navigator.share({ text }).catch((err) => {
            if (!err || err.name !== 'AbortError') openOutside(waLink('', text));
        });
    };
    actions.star = (el) => {
        stars = Number(el.getAttribute('data-v')) || 0;
        document.querySelectorAll('#dlg-body [data-ft="star"]').forEach((b) => {
            const on = Number(b.getAttribute('data-v')) <= stars;
            b.classList.toggle('on', on);
            b.setAttribute('aria-pressed', String(on));
        });
    };
    actions['rate-send'] = () => {
        if (!stars) {
            alert('اختار عدد النجوم الأول.');
            return;
        }
        const comment = valueOf('ft-rate-text').trim();
        openOutside(waLink(OWNER_WHATSAPP, 'تقييم تطبيق مكتب سجيلون: ' + stars + ' من 5 نجوم.' + (comment ? '\n' + comment : '')));
    };

    // The about tab's card.
    decorators.push(function aboutCard() {
        if (document.getElementById('ft-about') || !accountTabIs('about')) return;
        view.insertAdjacentHTML('beforeend', String(html`<section id="ft-about" class="sj-bkcard ft-card"><h3>انشر التطبيق</h3>
<div class="sj-actions"><button type="button" class="sj-btn gold" data-ft="share">شارك التطبيق</button><button type="button" class="sj-btn" data-ft="share">قيّمه</button></div></section>`));
    });

    /* --------------------------------------------------------------- wiring */

    document.addEventListener('click', (ev) => {
        if (!(ev.target instanceof Element)) return;
        // The microphone keeps the attribute of the voice feature's family
        // (data-fm), whose listening lives here beside the search it fills.
        if (ev.target.closest('#fm-mic')) {
            voice();
            return;
        }
        const waCase = ev.target.closest('[data-ex-wa]');
        if (waCase) {
            wa(waCase.getAttribute('data-ex-wa') || '');
            return;
        }
        const el = ev.target.closest('[data-ft]');
        if (!el) return;
        const handler = actions[el.getAttribute('data-ft')];
        if (handler) handler(el, ev);
    });

    document.addEventListener('change', (ev) => {
        if (!(ev.target instanceof Element) || !dlgBody.contains(ev.target)) return;
        const handler = waChanges[ev.target.id];
        if (handler) handler();
    });

    applyTheme();
    if (darkQuery) {
        if (darkQuery.addEventListener) darkQuery.addEventListener('change', applyTheme);
        else if (darkQuery.addListener) darkQuery.addListener(applyTheme);
    }
    // A theme picked in another window of the application follows here too.
    window.addEventListener('storage', (ev) => {
        if (ev.key === SETTINGS_KEY || ev.key === null) {
            unsavedTheme = null;
            applyTheme();
        }
    });

    onViewChange(decorate);

    const armWelcome = () => setTimeout(() => welcome(false), WELCOME_DELAY_MS);
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', armWelcome);
    else armWelcome();

    window.renderSearch = search;

    window.SijilonFeatures = {
        setTheme,
        welcome,
        search,
        scan,
        normalize,
        wa,
        sharePage,
    };
    // Voice input belongs to SijilonMore's family of operations; its script
    // runs later and keeps the members that are already there.
    window.SijilonMore = Object.assign(window.SijilonMore || {}, { voice });
})();
