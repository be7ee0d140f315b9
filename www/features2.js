/*
 * More everyday features: the WhatsApp backup card on the account screen's
 * backup tab.
 *
 * One module object, window.SijilonMore. It decorates the current screen once
 * at start and after every redraw of #view, and handles clicks on its own
 * elements (data-fm) through one document-level listener. Sections join
 * through the two tables below: a routine in `decorators`, a handler per
 * data-fm value in `actions`.
 */
(function () {
    'use strict';

    /* ------------------------------------------------------------ extension */

    /** Routines run on every decoration pass; each checks for its own mark first. */
    const decorators = [];
    /** Click handlers keyed by the data-fm value: handler(element, event). */
    const actions = {};

    /** One decoration pass: every routine, in order. */
    function decorate() {
        runEach(decorators);
    }

    /* ------------------------------------------------------- WhatsApp backup */

    // Clients, cases, hearings and the ledger: small enough for a chat attachment.
    const WA_BACKUP_KEYS = [CLIENTS_KEY, CASES_KEY, HEARINGS_KEY, 'sijilon.ledger.v1'];

    function backupCardHtml() {
        return html`<section class="sj-bkcard fm-card" id="fm-wabk"><h3>ابعت نسخة على واتساب</h3>
<p class="sj-hint">ملف نسختك الاحتياطية يتبعت بضغطة واحدة لنفسك أو لأي محادثة. احتفظ به في مكان آمن.</p>
<button type="button" class="sj-btn wide fm-wabtn" data-fm="wabk">ابعت نسخة احتياطية على واتساب</button></section>`;
    }

    decorators.push(function backupCard() {
        if (document.getElementById('fm-wabk') || !accountTabIs('backup')) return;
        document.getElementById('view').insertAdjacentHTML('beforeend', String(backupCardHtml()));
    });

    /**
     * Sends the quick backup through the host's share sheet, else the
     * browser's, else saves it for the user to attach by hand. The backup is
     * recorded by SijilonV5 before this runs (its listener captures the click).
     */
    function sendBackup() {
        const f = quickBackupFile(WA_BACKUP_KEYS, true);
        if (hostHas('SijilonFiles', 'shareFile')) {
            callHost('SijilonFiles', 'shareFile', f.name, f.type, base64Utf8(f.text));
            return;
        }
        let file = null;
        try {
            file = new File([f.text], f.name, { type: f.type });
            if (!(navigator.canShare && navigator.share && navigator.canShare({ files: [file] }))) file = null;
        } catch (e) {
            file = null;
        }
        if (file) {
            // A cancelled or failed share is the user's choice, not an error.
            navigator.share({ files: [file], title: 'نسخة احتياطية — مكتب سجيلون' }).catch(() => {});
            return;
        }
        downloadFile(f.name, f.text, f.type);
        toast('اتحفظ الملف. افتح واتساب وارفقه في أي محادثة.');
    }

    actions.wabk = sendBackup;

    /* --------------------------------------------------------------- wiring */

    document.addEventListener('click', (ev) => {
        const el = ev.target instanceof Element ? ev.target.closest('[data-fm]') : null;
        if (!el) return;
        const handler = actions[el.getAttribute('data-fm')];
        if (handler) handler(el, ev);
    });

    onViewChange(decorate);

    window.SijilonMore = {
        backupCard: backupCardHtml,
    };
})();
