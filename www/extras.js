/*
 * The office tools module: the case documents store and its dialog, the
 * buttons that open it from the cases and archive screens and from the tools
 * tab of the account screen.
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
        if (line) line.textContent = text;
        else alert(text);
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
        const options = all.map((c) => html`<option value="${c.id}"${raw(c === k ? ' selected' : '')}>رقم ${c.number} لسنة ${c.year}</option>`);
        const docs = (await allDocs()).filter((d) => d && asText(d.caseId) === kid);
        if (turn !== docsTurn) return;
        openDialog('أرشيف مستندات القضية', html`<label class="sj-field"><span>القضية</span><select id="ex-case">${options}</select></label>
<p class="sj-hint">على جهازك، وبتدخل النسخة الاحتياطية على درايف مع باقي بيانات المكتب. حد الملف 5 ميجابايت، PDF وصور JPG/PNG فقط.</p>
<label class="sj-btn gold wide ex-pick">${raw(ICON('<path d="M12 5v14M5 12h14"/>'))}<span>إضافة مستند</span><input type="file" id="ex-doc" accept="application/pdf,image/jpeg,image/png"></label>
${docs.length ? html`<ul class="ex-list ex-docs">${docs.map(docRow)}</ul>` : ''}
<p class="sj-err" id="ex-error" role="alert"></p>`);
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

    /** Changes inside the documents dialog: another case, or a picked file. */
    function onDocsChange(target) {
        if (target.id === 'ex-case') {
            run(() => openDocs(target.value));
        } else if (target.id === 'ex-doc') {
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
        }
    }

    /* --------------------------------------------------------------- wiring */

    document.addEventListener('click', (ev) => {
        const el = ev.target instanceof Element ? ev.target.closest(CLICK_SELECTOR) : null;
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
        if (ev.target instanceof Element && dlgBody.contains(ev.target)) onDocsChange(ev.target);
    });

    onViewChange(decorate);

    window.SijilonExtras = {
        decorate,
        openDocs,
    };
})();
