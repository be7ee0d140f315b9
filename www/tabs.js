// Screen decorations: today's and past marks on hearing lines; the state
// colour, the client's initial and the next hearing on case cards. They add
// classes, attributes and elements to whatever the core drew, and run again
// after every redraw.
(function () {
    'use strict';

    const TITLES = ['شركة', 'الأستاذ', 'السيد', 'م.'];
    const STATES = ['live', 'held', 'done', 'over'];

    /**
     * The letter shown in a case card's circle: the client's name without a
     * leading title, or "⚖" for an empty name.
     */
    function initial(name) {
        const n = asText(name).trim();
        if (n === '') return '⚖';
        let rest = n;
        for (const t of TITLES) {
            // A title is a word of its own ("السيدة" is a name, not "السيد"); "م." ends in its dot.
            if (n.startsWith(t) && (t.endsWith('.') || n.length === t.length || /\s/.test(n[t.length]))) {
                rest = n.slice(t.length).replace(/^\s+/, '');
                break;
            }
        }
        return Array.from(rest || n)[0];
    }

    function nextText(h) {
        if (!h) return 'لا جلسة قادمة';
        return 'الجلسة القادمة: ' + dateWords(h.date) + (asText(h.time) ? ' — ' + timeWords(h.time) : '');
    }

    function decorate() {
        const view = document.getElementById('view');
        if (!view) return;
        const lines = view.querySelectorAll('.sj-hline[data-edit-hearing]');
        const heads = view.querySelectorAll('.sj-card-head[data-toggle-case]:not([data-dec])');
        if (!lines.length && !heads.length) return;
        let today = '';
        try { today = todayStr(); } catch (e) { today = ''; }

        const byId = new Map();
        const all = hearings();
        for (const h of all) {
            const id = asText(h.id);
            if (!byId.has(id)) byId.set(id, h);
        }
        lines.forEach((el) => {
            const h = byId.get(el.getAttribute('data-edit-hearing'));
            if (!h) return;
            const d = asText(h.date);
            el.classList.toggle('is-today', today !== '' && d === today);
            el.classList.toggle('is-past', today !== '' && d < today);
        });

        if (!heads.length) return;
        // The next hearing of every case in one pass: the first by date and
        // time among those dated today or later.
        const next = new Map();
        for (const h of all) {
            const d = asText(h.date);
            if (today === '' || d < today) continue;
            const key = d + asText(h.time);
            const cid = asText(h.caseId);
            const seen = next.get(cid);
            if (!seen || key < seen.key) next.set(cid, { key, h });
        }
        heads.forEach((head) => {
            const c = caseById(head.getAttribute('data-toggle-case'));
            if (!c) return;
            head.setAttribute('data-dec', '1');
            const b = head.querySelector('.sj-badge');
            const state = (b && STATES.find((s) => b.classList.contains(s))) || 'over';
            const card = head.closest('.sj-card');
            if (card) card.classList.add('st-' + state);
            head.setAttribute('data-init', initial(clientName(c.clientId)));
            const row = document.createElement('span');
            row.className = 'sj-nextrow';
            const icon = document.createElement('i');
            icon.setAttribute('aria-hidden', 'true');
            icon.textContent = '◷';
            const found = next.get(asText(c.id));
            row.append(icon, nextText(found && found.h));
            head.appendChild(row);
        });
    }

    decorate();
    const view = document.getElementById('view');
    if (view) new MutationObserver(decorate).observe(view, { childList: true, subtree: true });
})();
