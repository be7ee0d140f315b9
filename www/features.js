/*
 * Everyday extras: the colour theme (light, dark or following the system),
 * the theme and welcome card on the account screen's settings tab, and the
 * welcome card of an empty office.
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

    /* --------------------------------------------------------------- wiring */

    document.addEventListener('click', (ev) => {
        const el = ev.target instanceof Element ? ev.target.closest('[data-ft]') : null;
        if (!el) return;
        const handler = actions[el.getAttribute('data-ft')];
        if (handler) handler(el, ev);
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

    window.SijilonFeatures = {
        setTheme,
        welcome,
    };
})();
