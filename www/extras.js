/*
 * The office tools module: the case documents store and its dialog, the fee
 * ledger with its instalment schedules, the office tools panel (the tool
 * tiles of the account screen's tools tab and the buttons on the rows of the
 * clients, cases and archive screens), and the app lock.
 *
 * One module object, window.SijilonExtras. It decorates the current screen
 * once at start and after every redraw of #view, and dispatches clicks on its
 * own elements through one document-level listener. Sections join through
 * the tables below: a routine in `decorators`, a handler per attribute in
 * `attrActions`, a handler per data-ex value in `actions`, a tile in `tools`,
 * a row button in `rowButtons`. An action that fails throws (or rejects with)
 * an Error whose message is shown in the open dialog's error line #ex-error,
 * or in an alert when no dialog is open.
 */
(function () {
    'use strict';

    /* ------------------------------------------------------------ extension */

    /** Routines run on every decoration pass; each checks for its own mark first. */
    const decorators = [];
    /** Click handlers keyed by attribute: handler(value, element, event). */
    const attrActions = {};
    /** Click handlers keyed by the data-ex value: handler(element, event). */
    const actions = {};
    /** Tool tiles of the account screen's tools tab, keyed by their data-ex value. */
    const tools = {};
    /** Buttons put before the edit button of open cards: { cases: [...], clients: [...] }. */
    const rowButtons = { cases: [], clients: [] };
    /** Buttons drawn here for other modules' listeners: [selector, module, operation, title]. */
    const borrowed = [];
    /** Change handlers inside the dialog, keyed by the changed element's id: handler(element). */
    const changeActions = {};

    // Dispatch order: an element carrying several of these acts on the first.
    const ATTR_ORDER = [
        'data-ex-client-pdf', 'data-ex-case-pdf', 'data-ex-ledger', 'data-ex-debt', 'data-ex-inst-pay', 'data-ex-inst-del',
        'data-ex-case-doc', 'data-ex-del', 'data-ex-file', 'data-ex-file-del',
    ];
    const TOOL_ORDER = ['ledger', 'debts', 'docs', 'lock', 'wa', 'report', 'wafee'];
    const CLICK_SELECTOR = ATTR_ORDER.concat('data-ex').map((a) => '[' + a + ']').join(',');

    /** One decoration pass: every routine, in order. */
    function decorate() {
        runEach(decorators);
    }

    /** Shows an action's message in the dialog's error line, or in an alert without one. */
    function report(err) {
        const text = err && err.message ? err.message : asText(err);
        if (!text) return;
        const line = dlg.open ? document.getElementById('ex-error') : null;
        if (line) {
            line.textContent = text;
            // Long dialogs end with the line: bring it to where the user looks.
            if (typeof line.scrollIntoView === 'function') line.scrollIntoView({ block: 'nearest' });
        } else {
            alert(text);
        }
    }

    /** Runs an action, reporting what it throws or rejects with. */
    function run(fn) {
        try {
            const out = fn();
            if (out && typeof out.then === 'function') out.then(null, report);
        } catch (err) {
            report(err);
        }
    }

    function clearError() {
        const line = document.getElementById('ex-error');
        if (line) line.textContent = '';
    }

    const ICON = (d) => `<svg viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">${d}</svg>`;

    // The tool tiles that exist, in their fixed order, at the top of the tools tab.
    decorators.push(function toolTiles() {
        if (document.getElementById('ex-tools') || !accountTabIs('tools')) return;
        const keys = TOOL_ORDER.filter((k) => tools[k]);
        if (!keys.length) return;
        const tiles = keys.map((k) => html`<button type="button" class="sj-bk-tile" data-ex="${k}">${raw(ICON(tools[k].icon))}<b>${tools[k].title}</b><small>${tools[k].sub}</small></button>`);
        const section = String(html`<section id="ex-tools" class="ex-tools"><h2 class="ex-title">أدوات مكتبك</h2><div class="sj-bk-grid two ex-tools">${tiles}</div></section>`);
        const v = document.getElementById('view');
        const grid = v.querySelector('.pro-grid');
        const bar = v.querySelector('.sj-tabs');
        if (grid) grid.insertAdjacentHTML('beforebegin', section);
        else if (bar) bar.insertAdjacentHTML('afterend', section);
        else v.insertAdjacentHTML('beforeend', section);
    });

    // Row buttons before each open card's edit button; each is added when missing.
    decorators.push(function cardButtons() {
        const kind = currentTab === 'cases' || currentTab === 'archive' ? 'cases' : currentTab === 'clients' ? 'clients' : null;
        if (!kind || !rowButtons[kind].length) return;
        const editAttr = kind === 'cases' ? 'data-edit-case' : 'data-edit-client';
        document.querySelectorAll('#view [' + editAttr + ']').forEach((edit) => {
            const id = edit.getAttribute(editAttr);
            for (const b of rowButtons[kind]) {
                if (edit.parentNode.querySelector(':scope > [' + b.attr + ']')) continue;
                edit.insertAdjacentHTML('beforebegin', String(html`<button type="button" class="sj-btn" ${raw(b.attr)}="${id}">${b.label}</button>`));
            }
        });
    });

    /* ------------------------------------------------------------ documents */

    const DOC_MAX_BYTES = 5 * 1024 * 1024;
    const DOC_TYPES = ['application/pdf', 'image/jpeg', 'image/png'];
    const MSG_OPEN = 'تعذر فتح مخزن الملفات.';
    const MSG_WRITE = 'تعذر حفظ الملف. راجع مساحة الجهاز.';
    const DOC_ICON = '<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6M8 13h8M8 17h5"/>';

    /**
     * One request in one transaction on the documents store, on a connection
     * of its own that closes with the transaction. Resolves with the request's
     * result once the transaction has completed, so a write is durable.
     * @param {'readonly'|'readwrite'} mode
     * @param {(store: IDBObjectStore) => IDBRequest} makeRequest
     * @returns {Promise<*>}
     */
    async function docsRequest(mode, makeRequest) {
        let db;
        try {
            db = await openDocsDb();
        } catch (e) {
            throw new Error(MSG_OPEN);
        }
        return new Promise((resolve, reject) => {
            const fail = () => {
                try { db.close(); } catch (e) { /* already closed */ }
                reject(new Error(MSG_WRITE));
            };
            try {
                const tx = db.transaction('files', mode);
                const req = makeRequest(tx.objectStore('files'));
                tx.oncomplete = () => {
                    db.close();
                    resolve(req.result);
                };
                tx.onerror = fail;
                tx.onabort = fail;
            } catch (e) {
                fail();
            }
        });
    }

    /** @returns {Promise<Array<Object>>} every document record, in key order */
    function allDocs() {
        return docsRequest('readonly', (s) => s.getAll());
    }

    function docSize(blob) {
        const bytes = blob && typeof blob.size === 'number' ? blob.size : 0;
        return num(Math.ceil(bytes / 1024)) + ' ك.ب';
    }

    function docRow(d) {
        const id = asText(d.id);
        return html`<li class="ex-doc">${raw(ICON(DOC_ICON))}<div class="ex-doc-name"><b><bdi>${d.name}</bdi></b><small>${docSize(d.blob)}</small></div><div class="ex-doc-act"><button type="button" class="sj-btn" data-ex-file="${id}">تنزيل</button><button type="button" class="sj-btn danger" data-ex-file-del="${id}">حذف</button></div></li>`;
    }

    // Only the latest opening draws, so quick switching between cases never
    // leaves an older list on screen.
    let docsTurn = 0;

    /**
     * Opens the documents dialog for a case, or for the first case when the
     * identifier is missing or names no case.
     * @param {string} [caseId]
     * @returns {Promise<void>}
     */
    async function openDocs(caseId) {
        const turn = ++docsTurn;
        const all = peekRecords(CASES_KEY);
        if (!all.length) {
            openDialog('مستندات القضية', html`<p>أضف قضية أولًا.</p>`);
            return;
        }
        const want = asText(caseId);
        const k = all.find((c) => asText(c.id) === want && want !== '') || all[0];
        const kid = asText(k.id);
        const options = soonOptions(all.map((c) => html`<option value="${c.id}"${raw(c === k ? ' selected' : '')}>رقم ${c.number} لسنة ${c.year}</option>`), all.indexOf(k));
        const docs = (await allDocs()).filter((d) => d && asText(d.caseId) === kid);
        if (turn !== docsTurn) return;
        openDialog('أرشيف مستندات القضية', html`<label class="sj-field"><span>القضية</span><select id="ex-case">${options.shown}</select></label>
<p class="sj-hint">على جهازك، وبتدخل النسخة الاحتياطية على درايف مع باقي بيانات المكتب. حد الملف 5 ميجابايت، PDF وصور JPG/PNG فقط.</p>
<label class="sj-btn gold wide ex-pick">${raw(ICON('<path d="M12 5v14M5 12h14"/>'))}<span>إضافة مستند</span><input type="file" id="ex-doc" accept="application/pdf,image/jpeg,image/png"></label>
${docs.length ? html`<ul class="ex-list ex-docs">${docs.map(docRow)}</ul>` : ''}
<p class="sj-err" id="ex-error" role="alert"></p>`);
        optionsSoon('ex-case', options.later);
    }

    /** The case the open documents dialog shows. */
    function dialogCase() {
        const sel = document.getElementById('ex-case');
        return sel ? sel.value : '';
    }

    /**
     * Stores a picked file for a case after the size and type tests (size first).
     * @param {File} file
     * @param {string} caseId
     * @returns {Promise<void>}
     */
    async function addDoc(file, caseId) {
        if (file.size > DOC_MAX_BYTES) throw new Error('الحد الأقصى 5 ميجابايت.');
        if (!DOC_TYPES.includes(file.type)) throw new Error('اختار PDF أو صورة JPG/PNG.');
        await docsRequest('readwrite', (s) => s.put({ id: newId(), caseId, name: file.name, blob: file }));
    }

    async function saveDoc(id) {
        const d = await docsRequest('readonly', (s) => s.get(id));
        // A record deleted in another window: nothing to save, the list is stale.
        if (!d || !(d.blob instanceof Blob)) return openDocs(dialogCase());
        downloadFile(asText(d.name), d.blob);
    }

    async function deleteDoc(id) {
        if (!confirm('حذف هذا المستند من الجهاز؟')) return;
        await docsRequest('readwrite', (s) => s.delete(id));
        await openDocs(dialogCase());
    }

    attrActions['data-ex-case-doc'] = (id) => openDocs(id);
    attrActions['data-ex-file'] = (id) => saveDoc(id);
    attrActions['data-ex-file-del'] = (id) => deleteDoc(id);
    actions.docs = () => openDocs();
    tools.docs = { title: 'مستندات القضية', sub: 'صور وPDF على جهازك', icon: DOC_ICON };
    rowButtons.cases.push({ attr: 'data-ex-case-doc', label: 'مستندات' });

    changeActions['ex-case'] = (target) => run(() => openDocs(target.value));
    changeActions['ex-doc'] = (target) => {
        const file = target.files && target.files[0];
        if (!file) return;
        clearError();
        const caseId = dialogCase();
        run(async () => {
            try {
                await addDoc(file, caseId);
            } finally {
                // The same file may be picked again after a refusal.
                target.value = '';
            }
            await openDocs(caseId);
        });
    };

    /* --------------------------------------------------------------- ledger */

    const LEDGER_KEY = 'sijilon.ledger.v1';
    const INST_KEY = 'sijilon.installments.v1';
    const MSG_AMOUNT = 'اكتب مبلغًا موجبًا بالجنيه، وبحد أقصى رقمين بعد العلامة.';
    const MSG_AMOUNT_BAD = 'المبلغ غير صالح.';
    const AMOUNT_FORM = /^([0-9]+)(?:\.([0-9]{1,2}))?$/;

    /**
     * Reads an amount field's text as whole piastres.
     * @param {string} text pounds, ASCII digits with at most two decimals
     * @returns {number} piastres, a safe integer above 0
     * @throws {Error} with the message to show
     */
    function parseAmount(text) {
        const m = AMOUNT_FORM.exec(asText(text).trim());
        if (!m) throw new Error(MSG_AMOUNT);
        // From the digits themselves: a product of floats can miss a piastre
        // on large amounts.
        const cents = Number(m[1] + (m[2] || '').padEnd(2, '0'));
        if (!Number.isSafeInteger(cents) || cents <= 0) throw new Error(MSG_AMOUNT_BAD);
        return cents;
    }

    function centsOf(x) {
        const n = Number(x && x.cents);
        return isFinite(n) ? n : 0;
    }

    /** Writes a collection; a refusal (already told by an alert) stops the action with its text. */
    function storeOrStop(key, list) {
        if (store(key, list)) return;
        let long = false;
        try { long = JSON.stringify(list).length > LIMIT; } catch (e) { long = false; }
        throw new Error(long ? MSG_FULL : MSG_REFUSED);
    }

    const ofClient = (cid) => (x) => isRecord(x) && asText(x.client) === cid;

    // Paying an instalment writes the payment first, carrying the instalment's
    // id in `inst`, and marks the instalment paid after. An instalment whose
    // payment is in the ledger therefore counts as paid even when the second
    // write failed, and the payment is never written twice.
    function paymentsByInstalment(ledger) {
        const by = new Map();
        for (const e of ledger) {
            if (isRecord(e) && e.kind === 'payment' && asText(e.inst) !== '' && !by.has(asText(e.inst))) by.set(asText(e.inst), e);
        }
        return by;
    }

    /** Marks paid, in place, the instalments whose payment the ledger holds; says whether any changed. */
    function settle(list, ledger) {
        const by = paymentsByInstalment(ledger);
        let changed = false;
        for (const i of list) {
            if (!isRecord(i) || i.paid === true) continue;
            const pay = by.get(asText(i.id));
            if (!pay) continue;
            i.paid = true;
            i.paidAt = asText(pay.date) || todayStr();
            changed = true;
        }
        return changed;
    }

    /**
     * The stored instalments, those whose payment is in the ledger shown as paid.
     * @returns {Array<Object>}
     */
    function installments() {
        const list = load(INST_KEY).filter(isRecord);
        settle(list, peekRecords(LEDGER_KEY));
        return list;
    }

    /** Instalments as read for a change: already settled against the ledger, so any write also repairs. */
    function instalmentsForWrite() {
        const list = load(INST_KEY);
        settle(list, peekRecords(LEDGER_KEY));
        return list;
    }

    function instalmentStatus(i, today) {
        const d = asText(i.date);
        if (i.paid === true) return ['مسدد', 'done'];
        if (d < today) return ['متأخر', 'over'];
        if (d === today) return ['مستحق اليوم', 'live'];
        return ['قادم', 'held'];
    }

    function moneyHtml(cents) {
        return html`<bdi>${formatMoney(cents)}</bdi>`;
    }

    function rowHtml(main, sub, buttons) {
        return html`<li class="ex-row"><div class="ex-row-main"><b>${main}</b><small>${sub}</small></div>${buttons.length ? html`<div class="ex-row-act">${buttons}</div>` : ''}</li>`;
    }

    function entryRow(e) {
        const id = asText(e.id);
        const payment = e.kind === 'payment';
        const note = asText(e.note);
        const buttons = [];
        if (payment) buttons.push(html`<button type="button" class="sj-btn" data-fm="receipt" data-id="${id}">إيصال PDF</button>`);
        buttons.push(html`<button type="button" class="sj-btn danger" data-ex-del="${id}">حذف</button>`);
        return rowHtml(html`${payment ? 'دفعة' : 'مستحق'} · ${moneyHtml(centsOf(e))}`, html`<bdi>${e.date}</bdi>${note ? ' · ' + note : ''}`, buttons);
    }

    function instalmentRow(i, today) {
        const id = asText(i.id);
        const [text, cls] = instalmentStatus(i, today);
        const buttons = [];
        if (i.paid !== true) buttons.push(html`<button type="button" class="sj-btn gold" data-ex-inst-pay="${id}">سدّد</button>`);
        buttons.push(html`<button type="button" class="sj-btn danger" data-ex-inst-del="${id}">حذف</button>`);
        return rowHtml(html`${moneyHtml(centsOf(i))} <span class="sj-badge ${cls}">${text}</span>`, html`<bdi>${i.date}</bdi> · ${asText(i.note) || 'قسط أتعاب'}`, buttons);
    }

    function textField(id, label, extra) {
        return html`<label class="sj-field"><span>${label}</span><input type="text" id="${id}" autocomplete="off" ${raw(extra || '')}></label>`;
    }

    const AMOUNT_ATTRS = 'dir="ltr" inputmode="decimal" placeholder="0.00"';

    /** The all-clients summary of the receipts module, when that module offers it. */
    function summaryHtml() {
        const more = window.SijilonMore;
        if (!more || typeof more.ledgerExtra !== 'function') return '';
        return raw(asText(more.ledgerExtra()));
    }

    /**
     * Opens the ledger dialog for a client, or for the first client when the
     * identifier is missing or names no client.
     * @param {string} [clientId]
     */
    function openLedger(clientId) {
        const people = peekRecords(CLIENTS_KEY);
        if (!people.length) {
            openDialog('دفتر الأتعاب', html`<p>أضف موكلًا أولًا.</p>`);
            return;
        }
        const want = asText(clientId);
        const c = people.find((p) => want !== '' && asText(p.id) === want) || people[0];
        const cid = asText(c.id);
        const today = todayStr();
        const entries = peekRecords(LEDGER_KEY).filter(ofClient(cid));
        let charges = 0;
        let payments = 0;
        for (const e of entries) {
            if (e.kind === 'charge') charges += centsOf(e);
            else if (e.kind === 'payment') payments += centsOf(e);
        }
        const balance = charges - payments;
        const plan = installments().filter(ofClient(cid));
        plan.sort((a, b) => { const x = asText(a.date); const y = asText(b.date); return x < y ? -1 : x > y ? 1 : 0; });
        const unpaid = plan.reduce((sum, i) => sum + (i.paid === true ? 0 : centsOf(i)), 0);
        const options = soonOptions(people.map((p) => html`<option value="${p.id}"${raw(p === c ? ' selected' : '')}>${p.name}</option>`), people.indexOf(c));
        openDialog('الأتعاب والمدفوعات', html`<label class="sj-field"><span>الموكل</span><select id="ex-client">${options.shown}</select></label>
<div class="ex-totals"><div><small>إجمالي المتفق عليه</small><b>${moneyHtml(charges)}</b></div><div><small>مدفوع</small><b>${moneyHtml(payments)}</b></div><div><small>${balance >= 0 ? 'متبقي' : 'رصيد دائن للموكل'}</small><b>${moneyHtml(Math.abs(balance))}</b></div></div>
<p class="sj-hint">الدفتر مستقل عن خانة أتعاب القضية القديمة، لا تُرحّل تلقائيًا منعًا للتكرار.</p>
<div class="sj-duo"><label class="sj-field"><span>نوع الحركة</span><select id="ex-kind"><option value="charge">أتعاب / مصروفات مستحقة</option><option value="payment">دفعة مستلمة</option></select></label>${textField('ex-amount', 'المبلغ بالجنيه', AMOUNT_ATTRS)}</div>
<div class="sj-duo"><label class="sj-field"><span>تاريخ الحركة</span><input type="date" id="ex-date" dir="ltr" value="${today}"></label>${textField('ex-note', 'البيان')}</div>
<button type="button" class="sj-btn primary wide" data-ex="ledger-save">تسجيل الحركة</button>
${entries.length ? html`<ul class="ex-list ex-rows">${entries.slice().reverse().map(entryRow)}</ul>` : ''}
<h3 class="ex-sub">جدول الأقساط</h3>
<p class="sj-hint">${plan.length ? html`أقساط غير مسددة: ${moneyHtml(unpaid)} — التطبيق يفكرك يوم استحقاق كل قسط.` : 'اتفقت على أقساط؟ سجلها هنا والتطبيق يفكرك يوم استحقاق كل قسط.'}</p>
<div class="sj-duo">${textField('ex-inst-amount', 'مبلغ القسط بالجنيه', AMOUNT_ATTRS)}<label class="sj-field"><span>تاريخ الاستحقاق</span><input type="date" id="ex-inst-date" dir="ltr"></label></div>
${textField('ex-inst-note', 'البيان (اختياري)')}
<button type="button" class="sj-btn gold wide" data-ex="inst-save">أضف القسط</button>
${plan.length ? html`<ul class="ex-list ex-rows">${plan.map((i) => instalmentRow(i, today))}</ul>` : ''}
${summaryHtml()}
<p class="sj-err" id="ex-error" role="alert"></p>`);
        optionsSoon('ex-client', options.later);
    }

    /** The client the open ledger dialog shows. */
    function dialogClient() {
        return val('ex-client');
    }

    function saveEntry() {
        const cents = parseAmount(val('ex-amount'));
        const date = val('ex-date');
        if (!date) throw new Error('اختار تاريخ الحركة.');
        const client = dialogClient();
        const kind = val('ex-kind') === 'payment' ? 'payment' : 'charge';
        const ledger = load(LEDGER_KEY);
        ledger.push({ id: newId(), client, kind, cents, date, note: val('ex-note') });
        storeOrStop(LEDGER_KEY, ledger);
        openLedger(client);
    }

    function deleteEntry(id) {
        if (!confirm('حذف هذه الحركة فقط؟')) return;
        const ledger = load(LEDGER_KEY);
        const entry = ledger.find((e) => isRecord(e) && asText(e.id) === id);
        if (entry) {
            // An instalment counted as paid through this payment keeps being
            // paid: its own mark is written before the payment goes.
            const list = load(INST_KEY);
            if (settle(list, [entry])) storeOrStop(INST_KEY, list);
            storeOrStop(LEDGER_KEY, ledger.filter((e) => e !== entry));
        }
        openLedger(dialogClient());
    }

    function saveInstalment() {
        const cents = parseAmount(val('ex-inst-amount'));
        const date = val('ex-inst-date');
        if (!date) throw new Error('اختار تاريخ استحقاق القسط.');
        const client = dialogClient();
        const list = instalmentsForWrite();
        list.push({ id: newId(), client, cents, date, note: val('ex-inst-note'), paid: false });
        storeOrStop(INST_KEY, list);
        openLedger(client);
    }

    function payInstalment(id) {
        const list = instalmentsForWrite();
        const inst = list.find((i) => isRecord(i) && asText(i.id) === id);
        if (!inst) return;
        const client = asText(inst.client);
        if (inst.paid !== true) {
            const today = todayStr();
            const note = asText(inst.note).trim();
            const ledger = load(LEDGER_KEY);
            ledger.push({
                id: newId(), client, kind: 'payment', cents: centsOf(inst), date: today,
                note: note ? 'سداد قسط: ' + note : 'سداد قسط', inst: asText(inst.id),
            });
            storeOrStop(LEDGER_KEY, ledger);
            inst.paid = true;
            inst.paidAt = today;
        }
        // The payment is recorded; should this write fail the instalment still
        // reads as paid, and the next write of the schedule marks it.
        store(INST_KEY, list);
        openLedger(client);
    }

    function deleteInstalment(id) {
        if (!confirm('حذف هذا القسط من الجدول؟')) return;
        const list = instalmentsForWrite();
        const kept = list.filter((i) => !(isRecord(i) && asText(i.id) === id));
        if (kept.length !== list.length) storeOrStop(INST_KEY, kept);
        openLedger(dialogClient());
    }

    attrActions['data-ex-ledger'] = (id) => openLedger(id);
    attrActions['data-ex-debt'] = (id) => openLedger(id);
    attrActions['data-ex-del'] = (id) => deleteEntry(id);
    attrActions['data-ex-inst-pay'] = (id) => payInstalment(id);
    attrActions['data-ex-inst-del'] = (id) => deleteInstalment(id);
    actions.ledger = () => openLedger();
    actions['ledger-save'] = saveEntry;
    actions['inst-save'] = saveInstalment;
    changeActions['ex-client'] = (target) => run(() => openLedger(target.value));

    /* ---------------------------------------------- debts and monthly report */
    // Two read-only views over the ledger: who still owes and how much, and
    // one month's hearings and money with its PDF.

    /**
     * Charges and payments of ledger entries, in piastres; other kinds count in neither.
     * @param {ReadonlyArray<Object>} entries
     * @returns {{charged: number, paid: number}}
     */
    function ledgerSums(entries) {
        let charged = 0;
        let paid = 0;
        for (const e of entries) {
            if (e.kind === 'charge') charged += centsOf(e);
            else if (e.kind === 'payment') paid += centsOf(e);
        }
        return { charged, paid };
    }

    /**
     * The ledger entries by client id, each client's in stored order; read
     * afresh at every call.
     * @returns {Map<string, Array<Object>>}
     */
    function ledgerByClient() {
        const byClient = new Map();
        for (const e of peekRecords(LEDGER_KEY)) {
            const id = asText(e.client);
            if (!byClient.has(id)) byClient.set(id, []);
            byClient.get(id).push(e);
        }
        return byClient;
    }

    /** Stored clients that still owe, largest balance first, equal balances in stored order. */
    function debtors() {
        const byClient = ledgerByClient();
        const list = [];
        const seen = new Set();
        for (const c of peekRecords(CLIENTS_KEY)) {
            const id = asText(c.id);
            // A repeated identifier shares one ledger: it is counted once.
            if (seen.has(id)) continue;
            seen.add(id);
            const { charged, paid } = ledgerSums(byClient.get(id) || []);
            if (charged - paid > 0) list.push({ c, owes: charged - paid });
        }
        return list.sort((a, b) => b.owes - a.owes);
    }

    function openDebts() {
        const list = debtors();
        const total = list.reduce((sum, d) => sum + d.owes, 0);
        const rows = list.map((d) => html`<li class="ex-row"><div class="ex-row-main"><b>${d.c.name}</b><small class="ex-owes">${formatMoney(d.owes)}</small></div><div class="ex-row-act"><button type="button" class="sj-btn" data-ex-debt="${d.c.id}">فتح الدفتر</button></div></li>`);
        openDialog('مديونيات المكتب', html`${list.length
            ? html`<div class="ex-totals ex-two"><div><small>إجمالي المتبقي على الموكلين</small><b>${moneyHtml(total)}</b></div><div><small>موكل عليه متبقي</small><b>${String(list.length)}</b></div></div>
<ul class="ex-list ex-rows">${rows}</ul>`
            : html`<p class="ex-empty">مفيش متبقي على أي موكل. كل المستحقات محصلة.</p>`}
<p class="sj-err" id="ex-error" role="alert"></p>`);
    }

    const MONTH_FORM = /^[0-9]{4}-[0-9]{2}$/;

    /** The month in the report's field; anything not in month form stops the action. */
    function reportMonth() {
        const m = val('ex-month');
        if (!MONTH_FORM.test(m)) throw new Error('اختار شهرًا.');
        return m;
    }

    /**
     * A month's ledger movements and hearings, in stored order, with its sums.
     * Dates are compared by their text, so the last day of a month is in it
     * and the first of the next is not.
     * @param {string} month YYYY-MM
     */
    function monthData(month) {
        const inMonth = (x) => asText(x.date).startsWith(month);
        // Other kinds would be listed without counting in either figure.
        const entries = peekRecords(LEDGER_KEY).filter((e) => inMonth(e) && (e.kind === 'charge' || e.kind === 'payment'));
        const { charged, paid } = ledgerSums(entries);
        return { entries, hearings: peekRecords(HEARINGS_KEY).filter(inMonth), charged, received: paid };
    }

    function drawReport() {
        const d = monthData(reportMonth());
        const all = peekRecords(CASES_KEY);
        const running = all.filter((k) => asText(k.status) !== ARCHIVED).length;
        const numbers = new Map();
        for (const k of all) if (!numbers.has(asText(k.id))) numbers.set(asText(k.id), asText(k.number));
        const rows = d.hearings.map((h) => rowHtml(html`<bdi>${h.date}</bdi> · <bdi>${numbers.get(asText(h.caseId)) || ''}</bdi>`, asText(h.decision) || 'بدون قرار', []));
        document.getElementById('ex-report').innerHTML = String(html`<div class="ex-totals"><div><small>جلسات الشهر</small><b>${String(d.hearings.length)}</b></div><div><small>مستحق خلال الشهر</small><b>${moneyHtml(d.charged)}</b></div><div><small>مقبوض خلال الشهر</small><b>${moneyHtml(d.received)}</b></div></div>
<p class="ex-line">إجمالي القضايا المسجلة حاليًا: ${String(all.length)} · الجارية: ${String(running)}</p>
<p class="sj-hint">عدد القضايا لقطة حالية، ليس عدد القضايا المضافة في هذا الشهر لأن السجلات القديمة لا تحمل تاريخ إضافة.</p>
${rows.length ? html`<ul class="ex-list ex-rows">${rows}</ul>` : ''}
<button type="button" class="sj-btn gold wide" data-ex="report-pdf">تصدير التقرير PDF</button>`);
    }

    /**
     * Opens the monthly report dialog and draws the month at once.
     * @param {string} [month] YYYY-MM; the current month when missing
     */
    function openReport(month) {
        const m = MONTH_FORM.test(asText(month)) ? asText(month) : todayStr().slice(0, 7);
        openDialog('التقرير الشهري', html`<div class="ex-month"><label class="sj-field"><span>الشهر</span><input type="month" id="ex-month" dir="ltr" value="${m}"></label><button type="button" class="sj-btn primary" data-ex="report-run">عرض التقرير</button></div>
<div id="ex-report"></div>
<p class="sj-err" id="ex-error" role="alert"></p>`);
        drawReport();
    }

    /** Exports the month now in the field, drawn or not. */
    async function exportReport() {
        const m = reportMonth();
        const d = monthData(m);
        /** @type {PdfBlock[]} */
        const blocks = [
            {
                t: 'kv', v: [
                    ['جلسات الشهر', String(d.hearings.length)],
                    ['مستحق خلال الشهر', formatMoney(d.charged)],
                    ['مقبوض خلال الشهر', formatMoney(d.received)],
                    ['القضايا المسجلة حاليًا', String(peekRecords(CASES_KEY).length)],
                ],
            },
            { t: 'p', v: 'أعداد القضايا لقطة حالية، وليست أعداد القضايا الجديدة خلال الشهر.', size: 24 },
            { t: 'h', v: 'الحركات المالية' },
        ];
        for (const e of d.entries) {
            const kind = e.kind === 'payment' ? 'دفعة' : 'مستحق';
            blocks.push({ t: 'p', size: 25, v: asText(e.date) + ' · ' + clientName(e.client) + ' · ' + kind + ' · ' + formatMoney(centsOf(e)) + ' · ' + asText(e.note) });
        }
        try {
            // The month isolated left to right: after Arabic words its digits
            // would otherwise read backwards ("12-2026").
            await callModule('SijilonPro', 'makePdf', 'تصدير التقرير PDF', 'تقرير شهر \u2066' + m + '\u2069', blocks, 'تقرير-' + m + '.pdf');
        } catch (err) {
            // The engine's progress took the dialog's place: bring the report
            // back so that the message has its line.
            openReport(m);
            throw new Error(err && err.message && err.message.startsWith('«') ? err.message : 'تعذر إنشاء ملف PDF للتقرير.');
        }
    }

    actions.debts = openDebts;
    actions.report = () => openReport();
    actions['report-run'] = drawReport;
    actions['report-pdf'] = exportReport;

    /* ---------------------------------------------------------- tools panel */

    /** A module's operation, or a plain message while that module is not in this version. */
    function callModule(name, op, title, ...args) {
        const m = /** @type {Record<string, any>} */ (window[name]);
        if (!m || typeof m[op] !== 'function') throw notReady(title);
        return m[op](...args);
    }

    function notReady(title) {
        return new Error('«' + title + '» لسه مش متاحة في النسخة دي.');
    }

    const TILES = {
        ledger: ['دفتر الأتعاب', 'مستحق ومدفوع ومتبقي', '<path d="M5 4h11a3 3 0 0 1 3 3v13H8a3 3 0 0 1-3-3z"/><path d="M5 17a3 3 0 0 1 3-3h11M9 8h6"/>'],
        debts: ['مديونيات المكتب', 'مين عليه متبقي عليه وقد إيه', '<rect x="3" y="6" width="18" height="13" rx="2"/><path d="M3 10h18M16 15h2M7 6l2-3h6l2 3"/>'],
        lock: ['قفل بكود', 'قفل شاشة، بدون تشفير', '<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V8a4 4 0 0 1 8 0v3M12 15v2"/>'],
        wa: ['رسالة واتساب للموكل', 'ملخص جاهز، بدون إرسال تلقائي', '<path d="M20 12a8 8 0 0 1-11.8 7L4 20l1.1-4A8 8 0 1 1 20 12z"/><path d="M9 10h6M9 13.5h4"/>'],
        report: ['تقرير شهري', 'جلسات ومدفوعات وPDF', '<path d="M4 20h16M7 17v-5M12 17V7M17 17v-8"/>'],
        wafee: ['تذكير بالأتعاب على واتساب', 'رسالة جاهزة للموكل المتأخر', '<path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 21h4"/>'],
    };
    for (const [key, [title, sub, icon]] of Object.entries(TILES)) tools[key] = { title, sub, icon };

    actions.wa = () => callModule('SijilonFeatures', 'wa', tools.wa.title);
    actions.wafee = () => callModule('SijilonV5', 'feeReminder', tools.wafee.title);

    attrActions['data-ex-client-pdf'] = (id) => callModule('SijilonPro', 'exportClient', 'ملف الموكل PDF', id);
    attrActions['data-ex-case-pdf'] = (id) => callModule('SijilonPro', 'exportCase', 'ملف القضية PDF', id);
    // Buttons drawn here that other modules answer: [selector, module, operation, title].
    // Until that module is in this version, the click says so instead of nothing.
    borrowed.push(['[data-v5-fee]', 'SijilonV5', 'feeReminder', 'تذكير بالأتعاب'], ['[data-fm="receipt"]', 'SijilonMore', 'receipt', 'إيصال PDF']);

    rowButtons.clients.push(
        { attr: 'data-ex-client-pdf', label: 'ملف PDF' },
        { attr: 'data-ex-ledger', label: 'دفتر الأتعاب' },
        { attr: 'data-v5-fee', label: 'تذكير بالأتعاب' },
    );
    rowButtons.cases.push({ attr: 'data-ex-case-pdf', label: 'ملف PDF' });

    /* ------------------------------------------------------------- app lock */
    // A numeric code over the screen, kept as a salted PBKDF2 digest in the
    // tools settings object. It guards the screen only: the data in storage
    // stays readable to anyone with the browser's files.

    const TOOLS_KEY = 'sijilon.extras.v1';
    // Stored locks were made with this count: changing it locks their owners out.
    const LOCK_ITERATIONS = 120000;
    const PIN_RULE = /^[0-9]{6,}$/;
    const LOCKED_CLASS = 'sj-locked';
    const HIDDEN_LOCK_MS = 60000;
    const BIO_WAIT_MS = 60000;
    const MSG_OLD_PIN = 'الكود الحالي غير صحيح.';
    const MSG_NEW_PIN = 'اكتب 6 أرقام أو أكثر، وتأكد من تطابق الكودين.';

    /** The tools settings object; absent or unreadable reads as empty. */
    const readTools = () => readStoredObject(TOOLS_KEY);

    /** Writes the tools settings object whole; a refusal stops the action with its message. */
    function writeTools(o) {
        try {
            localStorage.setItem(TOOLS_KEY, JSON.stringify(o));
        } catch (e) {
            throw new Error(MSG_REFUSED);
        }
    }

    /**
     * The lock record when one is set. A record whose salt or digest is not
     * of its form cannot be checked, and counts as none.
     * @returns {{salt: string, hash: string, bio?: boolean}|null}
     */
    function currentLock() {
        const l = readTools().lock;
        if (!isRecord(l) || !/^[0-9a-f]{32}$/.test(asText(l.salt)) || !/^[0-9a-f]{64}$/.test(asText(l.hash))) return null;
        return /** @type {{salt: string, hash: string, bio?: boolean}} */ (l);
    }

    function hex(bytes) {
        return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
    }

    /**
     * The code digest: PBKDF2-SHA-256 of the PIN's UTF-8 bytes, salted with
     * the UTF-8 bytes of the salt's hexadecimal text, 256 bits in hexadecimal.
     * @param {string} pin
     * @param {string} salt
     * @returns {Promise<string>}
     */
    async function codeDigest(pin, salt) {
        const enc = new TextEncoder();
        const key = await crypto.subtle.importKey('raw', enc.encode(pin), 'PBKDF2', false, ['deriveBits']);
        const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: enc.encode(salt), iterations: LOCK_ITERATIONS }, key, 256);
        return hex(bits);
    }

    /** @param {string} pin @param {{salt: string, hash: string}} lock */
    async function pinMatches(pin, lock) {
        return (await codeDigest(pin, lock.salt)) === lock.hash;
    }

    /** @param {string} id @returns {string} a field's text as typed, not trimmed */
    function typed(id) {
        const el = /** @type {HTMLInputElement|null} */ (document.getElementById(id));
        return el ? el.value : '';
    }

    /** Whether the device can check a fingerprint; a missing or failing bridge cannot. */
    function bioAvailable() {
        try {
            return hostHas('SijilonBio', 'canAuth') && window.SijilonBio.canAuth() === true;
        } catch (e) {
            return false;
        }
    }

    let bioTurn = 0;
    /**
     * Asks the device for a fingerprint. The host answers once through
     * window.__sjBio; no answer within 60 s, or a newer attempt, counts as a
     * failure, and a late answer then finds no callback.
     * @returns {Promise<boolean>}
     */
    function bioCheck() {
        const turn = ++bioTurn;
        return new Promise((resolve) => {
            if (!hostHas('SijilonBio', 'authenticate')) return resolve(false);
            let timer = 0;
            const done = (ok) => {
                clearTimeout(timer);
                if (window.__sjBio === answer) window.__sjBio = undefined;
                resolve(ok);
            };
            const answer = (ok) => done(turn === bioTurn && ok === true);
            window.__sjBio = answer;
            timer = setTimeout(() => done(false), BIO_WAIT_MS);
            try {
                window.SijilonBio.authenticate();
            } catch (e) {
                done(false);
            }
        });
    }

    // One lock action at a time: a digest takes a moment, and a second press
    // meanwhile must not act on what the first one is changing.
    let lockBusy = false;
    async function lockAction(fn) {
        if (lockBusy) return;
        lockBusy = true;
        try {
            await fn();
        } finally {
            lockBusy = false;
        }
    }

    function passField(id, label) {
        return html`<label class="sj-field"><span>${label}</span><input type="password" id="${id}" inputmode="numeric" autocomplete="off" dir="ltr"></label>`;
    }

    function openLockSettings() {
        const lock = currentLock();
        const bio = bioAvailable()
            ? html`<button type="button" class="sj-btn wide" data-ex="bio-toggle">${lock && lock.bio === true ? 'إيقاف فتح البصمة' : 'تفعيل فتح البصمة'}</button>`
            : '';
        openDialog('قفل التطبيق بكود', html`<p class="ex-warn">قفل للشاشة فقط، لا يشفر البيانات ولا يحمي من شخص يعدّل ملفات المتصفح. نسيان الكود يتطلب استعادة وصول محلية مدروسة، لا تمسح بياناتك.</p>
<p class="sj-hint">${lock ? 'القفل مفعّل الآن.' : 'القفل غير مفعّل.'}</p>
${passField('ex-old', 'الكود الحالي إن كان مفعّلًا')}
${passField('ex-pin', 'الكود الجديد (6 أرقام أو أكثر)')}
${passField('ex-pin2', 'تأكيد الكود')}
<div class="ex-lock-acts"><button type="button" class="sj-btn primary wide" data-ex="lock-save">حفظ القفل</button>
<button type="button" class="sj-btn wide" data-ex="lock-off">إيقاف القفل بالكود الحالي</button>
<button type="button" class="sj-btn wide" data-ex="lock-now">قفل الآن</button>
${bio}</div>
<p class="sj-err" id="ex-error" role="alert"></p>`);
        // The first code to type: the current one when a lock is set.
        focusField(lock ? 'ex-old' : 'ex-pin');
    }

    async function saveLock() {
        const old = currentLock();
        if (old && !(await pinMatches(typed('ex-old'), old))) throw new Error(MSG_OLD_PIN);
        const pin = typed('ex-pin');
        if (!PIN_RULE.test(pin) || pin !== typed('ex-pin2')) throw new Error(MSG_NEW_PIN);
        const salt = hex(crypto.getRandomValues(new Uint8Array(16)));
        const hash = await codeDigest(pin, salt);
        const o = readTools();
        // A new code starts without fingerprint unlock.
        o.lock = { salt, hash };
        writeTools(o);
        closeDialog();
        showLock();
    }

    async function removeLock() {
        const old = currentLock();
        if (old) {
            if (!(await pinMatches(typed('ex-old'), old))) throw new Error(MSG_OLD_PIN);
            const o = readTools();
            delete o.lock;
            writeTools(o);
            toast('تم إيقاف القفل');
        }
        closeDialog();
    }

    function lockNow() {
        if (!currentLock()) return;
        closeDialog();
        showLock();
    }

    async function toggleBio() {
        const lock = currentLock();
        if (!lock) throw new Error('فعّل قفل الكود أولًا ثم أضف البصمة.');
        if (lock.bio === true) {
            const o = readTools();
            delete o.lock.bio;
            writeTools(o);
            closeDialog();
            toast('تم إيقاف فتح البصمة');
            return;
        }
        if (!bioAvailable()) throw new Error('البصمة غير متاحة على هذا الجهاز. تأكد أن بصمة مسجلة في إعدادات الهاتف.');
        if (!(await bioCheck())) throw new Error('لم يتم التحقق من البصمة.');
        const o = readTools();
        // The lock may have changed while the device was asking.
        if (!currentLock() || o.lock.hash !== lock.hash) throw new Error('فعّل قفل الكود أولًا ثم أضف البصمة.');
        o.lock.bio = true;
        writeTools(o);
        closeDialog();
        toast('تم تفعيل فتح البصمة');
    }

    actions.lock = () => openLockSettings();
    actions['lock-save'] = () => lockAction(saveLock);
    actions['lock-off'] = () => lockAction(removeLock);
    actions['lock-now'] = lockNow;
    actions['bio-toggle'] = () => lockAction(toggleBio);

    // The lock screen. While it shows, every other child of the body is inert
    // (no pointer, keyboard, focus or screen reader), those added later too,
    // and the application dialog, which would stand above it in the top
    // layer, is closed and opened again as it was after unlocking.
    const lockState = {
        /** @type {Set<Element>} */ inerted: new Set(),
        /** @type {MutationObserver|null} */ watcher: null,
        reopen: false,
        /** @type {Element|null} */ focus: null,
    };

    // The notice of another working window holds no office data and must stay
    // usable, or neither it nor the lock could be reached.
    const LOCK_SPARED = new Set(['ex-lock', 'sj-away']);

    function muteBehind(el) {
        if (!(el instanceof HTMLElement) || LOCK_SPARED.has(el.id) || el.inert) return;
        el.inert = true;
        lockState.inerted.add(el);
    }

    function hideDialog() {
        if (!dlg.open) return;
        lockState.reopen = true;
        dlg.close();
    }

    /** Shows the lock screen when a lock is set and it is not already showing. */
    function showLock() {
        const lock = currentLock();
        if (!lock) {
            document.documentElement.classList.remove(LOCKED_CLASS);
            return;
        }
        if (document.getElementById('ex-lock')) return;
        lockState.focus = document.activeElement;
        hideDialog();
        const withBio = lock.bio === true && bioAvailable();
        const screen = document.createElement('div');
        screen.id = 'ex-lock';
        screen.setAttribute('role', 'dialog');
        screen.setAttribute('aria-modal', 'true');
        screen.setAttribute('aria-labelledby', 'ex-lock-title');
        screen.innerHTML = String(html`<div class="ex-lock-card"><img class="ex-lock-logo" src="logo.png" alt="">
<h1 id="ex-lock-title">مكتب سجيلون</h1>
<p>التطبيق مقفول</p>
<form id="ex-unlock" novalidate>
<label for="ex-unlock-pin">كود القفل</label>
<input type="password" id="ex-unlock-pin" inputmode="numeric" autocomplete="off" dir="ltr" aria-describedby="ex-unlock-error">
<button type="submit">فتح التطبيق</button>
${withBio ? html`<button type="button" id="ex-bio-btn">☝ فتح بالبصمة</button>` : ''}
<p id="ex-unlock-error" role="alert"></p>
</form></div>`);
        document.body.appendChild(screen);
        document.documentElement.classList.add(LOCKED_CLASS);
        for (const el of Array.from(document.body.children)) muteBehind(el);
        lockState.watcher = new MutationObserver((records) => {
            for (const r of records) {
                if (r.type === 'childList') r.addedNodes.forEach(muteBehind);
                else if (r.target === dlg) hideDialog();
            }
        });
        lockState.watcher.observe(document.body, { childList: true });
        lockState.watcher.observe(dlg, { attributes: true, attributeFilter: ['open'] });

        const form = /** @type {HTMLFormElement} */ (screen.querySelector('#ex-unlock'));
        const pin = /** @type {HTMLInputElement} */ (screen.querySelector('#ex-unlock-pin'));
        const error = screen.querySelector('#ex-unlock-error');
        let checking = false;
        form.addEventListener('submit', async (ev) => {
            ev.preventDefault();
            if (checking) return;
            checking = true;
            error.textContent = '';
            try {
                const now = currentLock();
                // A lock removed meanwhile (in another window) has nothing left to guard.
                if (!now || await pinMatches(pin.value, now)) return void unlock();
                error.textContent = 'الكود غير صحيح.';
                pin.value = '';
                pin.focus();
            } catch (e) {
                error.textContent = e && e.message ? e.message : asText(e);
            } finally {
                checking = false;
            }
        });
        const bioBtn = screen.querySelector('#ex-bio-btn');
        if (bioBtn) {
            const tryBio = () => bioCheck().then((ok) => { if (ok && screen.isConnected) unlock(); });
            bioBtn.addEventListener('click', tryBio);
            setTimeout(() => { if (screen.isConnected) tryBio(); }, 400);
        }
        pin.focus();
    }

    function unlock() {
        const screen = document.getElementById('ex-lock');
        if (!screen) return;
        if (lockState.watcher) lockState.watcher.disconnect();
        lockState.watcher = null;
        bioTurn++;
        for (const el of lockState.inerted) /** @type {HTMLElement} */ (el).inert = false;
        lockState.inerted.clear();
        screen.remove();
        document.documentElement.classList.remove(LOCKED_CLASS);
        // Unless the dialog was emptied meanwhile (the office taken over in another window).
        if (lockState.reopen && !dlg.open && dlgBody.firstChild) dlg.showModal();
        lockState.reopen = false;
        const back = lockState.focus;
        lockState.focus = null;
        if (back instanceof HTMLElement && back.isConnected && back !== document.body) back.focus({ preventScroll: true });
    }

    // Back after more than a minute away: locked again.
    let hiddenAt = 0;
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden') {
            hiddenAt = Date.now();
        } else if (hiddenAt) {
            const away = Date.now() - hiddenAt;
            hiddenAt = 0;
            if (away > HIDDEN_LOCK_MS) showLock();
        }
    });

    /* --------------------------------------------------------------- wiring */

    document.addEventListener('click', (ev) => {
        if (!(ev.target instanceof Element)) return;
        for (const [selector, name, op, title] of borrowed) {
            const m = window[name];
            if (ev.target.closest(selector) && !(m && typeof m[op] === 'function')) return report(notReady(title));
        }
        const el = ev.target.closest(CLICK_SELECTOR);
        if (!el) return;
        for (const attr of ATTR_ORDER) {
            if (!el.hasAttribute(attr)) continue;
            const handler = attrActions[attr];
            if (handler) {
                clearError();
                run(() => handler(el.getAttribute(attr) || '', el, ev));
            }
            return;
        }
        const handler = actions[el.getAttribute('data-ex')];
        if (handler) {
            clearError();
            run(() => handler(el, ev));
        }
    });

    document.addEventListener('change', (ev) => {
        if (!(ev.target instanceof Element) || !dlgBody.contains(ev.target)) return;
        const handler = changeActions[ev.target.id];
        if (handler) handler(ev.target);
    });

    onViewChange(decorate);
    // Every start of the page begins on the lock screen while a lock is set.
    showLock();

    window.SijilonExtras = {
        decorate,
        openDocs,
        openLedger,
        parseAmount,
        installments,
        ledgerSums,
        ledgerByClient,
        lock: showLock,
    };
})();
