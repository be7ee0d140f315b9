// Screen decorations: today's and past marks on hearing lines; the state
// colour, the client's initial and the next hearing on case cards. The core
// draws its own lines and cards already marked; this pass marks whatever else
// appears in the view and keeps the day marks right after every change. It
// adds classes, attributes and elements only.
(function () {
    'use strict';

    const STATES = ['live', 'held', 'done', 'over'];

    // The next-hearing strip, cloned for every card: <span><i>◷</i>text</span>.
    const strip = document.createElement('span');
    strip.className = 'sj-nextrow';
    const icon = document.createElement('i');
    icon.setAttribute('aria-hidden', 'true');
    icon.textContent = '◷';
    strip.append(icon, document.createTextNode(''));

    function decorate() {
        const view = document.getElementById('view');
        if (!view) return;
        let today = '';
        try { today = todayStr(); } catch (e) { today = ''; }
        // Lines the core drew today carry their marks already (data-marked):
        // the selector skips them without a look from script, so a pass over
        // a screen of thousands of lines costs next to nothing.
        const stale = view.querySelectorAll(today === ''
            ? '.sj-hline[data-edit-hearing]'
            : '.sj-hline[data-edit-hearing]:not([data-marked="' + CSS.escape(today) + '"])');
        if (stale.length) {
            // Only the hearings needed, from the shared read-only records.
            const byId = new Map();
            for (const el of stale) byId.set(el.getAttribute('data-edit-hearing'), null);
            for (const h of peekRecords(HEARINGS_KEY)) {
                const id = asText(h.id);
                if (byId.get(id) === null) byId.set(id, h);
            }
            for (const el of stale) {
                const h = byId.get(el.getAttribute('data-edit-hearing'));
                if (!h) continue;
                const d = asText(h.date);
                el.classList.toggle('is-today', today !== '' && d === today);
                el.classList.toggle('is-past', today !== '' && d < today);
                if (today !== '') el.setAttribute('data-marked', today);
            }
        }
        view.querySelectorAll('.sj-card-head[data-toggle-case]:not([data-dec])').forEach((head) => {
            const c = caseById(head.getAttribute('data-toggle-case'));
            if (!c) return;
            head.setAttribute('data-dec', '1');
            const b = head.querySelector('.sj-badge');
            const state = (b && STATES.find((s) => b.classList.contains(s))) || 'over';
            const card = head.closest('.sj-card');
            if (card) card.classList.add('st-' + state);
            head.setAttribute('data-init', clientInitial(clientName(c.clientId)));
            const row = strip.cloneNode(true);
            /** @type {Text} */ (row.lastChild).data = nextHearingText(c.id);
            head.appendChild(row);
        });
    }

    onViewChange(decorate);
})();
