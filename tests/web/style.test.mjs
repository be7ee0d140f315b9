import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { office } from './fixtures/style-office.mjs';

const app = useApp();

const officeStorage = (settings = { welcomed: true }) => ({
    'sijilon.clients.v1': office.clients,
    'sijilon.cases.v1': office.cases,
    'sijilon.hearings.v1': office.hearings,
    'sijilon.features.v1': settings,
    'sijilon.avatarHint.v1': '1',
});

const DARK_SURFACE = 'rgb(21, 32, 45)';
const LIGHT_TEXT = 'rgb(232, 237, 242)';
const GOLD = 'rgb(199, 164, 105)';
const RED = 'rgb(192, 57, 43)';

async function openCaseCard(page, label) {
    await page.locator('#nav').getByRole('button', { name: 'القضايا', exact: true }).click();
    await page.getByRole('button', { name: label }).click();
    await page.locator('.sj-card-body').waitFor();
}

for (const [width, columns] of [[400, 2], [420, 2], [421, 4], [1180, 4]]) {
    test(`a window ${width}px wide shows the home statistics in ${columns} columns`, async () => {
        const { page, context } = await app.open({ storage: officeStorage(), viewport: { width, height: 800 } });
        const tiles = page.getByRole('navigation', { name: 'إحصائيات المكتب' }).getByRole('link');
        await tiles.first().waitFor();
        const tops = await tiles.evaluateAll((links) => links.map((a) => Math.round(a.getBoundingClientRect().top)));
        assert.equal(tops.length, 4);
        assert.equal(tops.filter((t) => t === tops[0]).length, columns);
        await context.close();
    });
}

for (const [theme, gold, error] of [
    ['light', { background: GOLD, border: GOLD }, RED],
    ['dark', { background: DARK_SURFACE, border: GOLD }, LIGHT_TEXT],
]) {
    test(`in the ${theme} theme a gold button and an error line take the theme's colours`, async () => {
        const { page, context, errors } = await app.open({ storage: officeStorage({ theme, welcomed: true }) });
        await page.waitForFunction((t) => document.documentElement.getAttribute('data-theme') === t, theme);
        await openCaseCard(page, /^رقم 1245 لسنة 2026/);
        const add = page.locator('.sj-card-body').getByRole('button', { name: 'إضافة جلسة' });
        const look = await add.evaluate((b) => {
            const s = getComputedStyle(b);
            return { background: s.backgroundColor, border: s.borderTopColor };
        });
        assert.deepEqual(look, gold);
        // An error line as the dialogs write it.
        const color = await page.evaluate(() => {
            const p = document.createElement('p');
            p.className = 'sj-err';
            p.setAttribute('role', 'alert');
            p.textContent = 'الكود غير صحيح.';
            document.getElementById('view').append(p);
            return getComputedStyle(p).color;
        });
        assert.equal(color, error);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

for (const [theme, memo] of [['light', GOLD], ['dark', 'rgba(199, 164, 105, 0.6)']]) {
    test(`in the ${theme} theme the gold marks stay: a focused field and search box, the share pill, the due popup and the memo card`, async () => {
        const { page, context, errors } = await app.open({ storage: officeStorage({ theme, welcomed: true }) });
        await page.waitForFunction((t) => document.documentElement.getAttribute('data-theme') === t, theme);
        const border = (loc) => loc.evaluate((el) => getComputedStyle(el).borderTopColor);
        const pill = page.locator('.v5-share > button');
        assert.deepEqual(await pill.evaluate((b) => [getComputedStyle(b).borderTopColor, getComputedStyle(b).backgroundColor]), [GOLD, 'rgba(0, 0, 0, 0)']);
        // The popup and the card as their modules draw them.
        await page.evaluate(() => {
            const due = document.createElement('aside');
            due.id = 'task-due';
            due.className = 'ex-due';
            due.textContent = 'مهمة مستحقة — اليوم: تقديم مذكرة';
            document.body.append(due);
            document.getElementById('view').insertAdjacentHTML('afterbegin', '<section class="sj-bkcard v5-memo" id="memo-look"><h3>مذكرة الجلسة</h3></section>');
        });
        assert.equal(await border(page.locator('#task-due')), GOLD);
        assert.equal(await border(page.locator('#memo-look')), memo);
        await page.evaluate(() => document.getElementById('task-due').remove());
        await page.locator('#nav').getByRole('button', { name: 'بحث', exact: true }).click();
        const search = page.locator('.sj-search');
        await search.focus();
        assert.equal(await border(search), GOLD);
        await page.evaluate(() => clientForm());
        const field = page.locator('#dlg .sj-field input').first();
        await field.focus();
        assert.equal(await border(field), GOLD);
        assert.deepEqual(errors, []);
        await context.close();
    });
}

test('the light theme looks the same with data-theme "light" as with no theme attribute, and unlike the dark one', async () => {
    const { page, context } = await app.open({ storage: officeStorage({ theme: 'light', welcomed: true }) });
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
    await page.locator('.sj-hline').first().waitFor();
    const look = () => page.evaluate(() => {
        const probes = ['body', '.sj-top', '#nav .on', '.sj-stats a', '.sj-stats a.accent', '.sj-qa-btn',
            '.sj-qa-btn.primary', '.sj-section > h2', '.sj-count', '.sj-hline', '.sj-hline .sj-hl-side', '.sj-foot'];
        return probes.map((sel) => {
            const el = document.querySelector(sel);
            if (!el) return [sel, 'missing'];
            const s = getComputedStyle(el);
            return [sel, s.color, s.backgroundColor, s.backgroundImage, s.borderTopColor, s.boxShadow];
        });
    });
    const withLight = await look();
    assert.ok(withLight.every((row) => row[1] !== 'missing'), JSON.stringify(withLight));
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    assert.deepEqual(await look(), withLight);
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    assert.notDeepEqual(await look(), withLight);
    await context.close();
});

test('the toast stands above the welcome card, and the lock screen above the toast', async () => {
    const { page, context } = await app.open();
    const welcome = page.getByRole('dialog', { name: 'أهلًا بيك في مكتب سجيلون' });
    await welcome.waitFor();
    // What a pointer at the toast's centre would hit, read in one go: a toast
    // lives 2.6 s, which a loaded machine can spend between two steps.
    const hits = await page.evaluate(() => {
        const t = toast('تم حفظ موعد التنبيه');
        t.style.pointerEvents = 'auto';
        const hit = () => {
            const r = t.getBoundingClientRect();
            const el = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return el.closest('.fm-toast') ? 'toast' : el.closest('#ex-lock') ? 'lock' : el.closest('#ft-welcome') ? 'welcome' : el.tagName;
        };
        const first = hit();
        document.body.insertAdjacentHTML('beforeend', '<div id="ex-lock"><div><h2>مكتب سجيلون</h2><p>التطبيق مقفول</p></div></div>');
        return [first, hit()];
    });
    assert.deepEqual(hits, ['toast', 'lock']);
    await context.close();
});

test('date and time inputs read left to right inside the right-to-left forms', async () => {
    const { page, context } = await app.open({ storage: officeStorage() });
    await page.getByRole('button', { name: 'جلسة جديدة' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    const direction = (loc) => loc.evaluate((el) => getComputedStyle(el).direction);
    assert.equal(await direction(dialog), 'rtl');
    assert.equal(await direction(dialog.getByLabel('التاريخ')), 'ltr');
    assert.equal(await direction(dialog.getByLabel('الساعة')), 'ltr');
    // Also where the markup gives no direction of its own (a module's memo row, a month field).
    const bare = await page.evaluate(() => {
        const field = document.createElement('label');
        field.className = 'sj-field';
        field.innerHTML = '<span>الجلسة القادمة</span><input type="date"><input type="time"><input type="month">';
        document.getElementById('view').append(field);
        return [...field.querySelectorAll('input')].map((i) => getComputedStyle(i).direction);
    });
    assert.deepEqual(bare, ['ltr', 'ltr', 'ltr']);
    await context.close();
});

test('Arabic and Latin text are set in the Cairo typeface, both of its files loaded', async () => {
    const { page, context } = await app.open({ storage: officeStorage() });
    // The fonts fetched by a fresh load of the page.
    const fetched = [];
    page.on('response', (r) => {
        const p = new URL(r.url()).pathname;
        if (p.startsWith('/fonts/')) fetched.push(`${p} ${r.status()}`);
    });
    await page.reload();
    await page.locator('.sj-time').first().waitFor();
    await page.evaluate(() => document.fonts.ready);
    const faces = await page.evaluate(() => [...document.fonts]
        .filter((f) => f.family.replace(/["']/g, '') === 'Cairo')
        .map((f) => f.status));
    assert.deepEqual(faces, ['loaded', 'loaded']);
    assert.deepEqual(fetched.sort(), ['/fonts/Cairo-Latin.ttf 200', '/fonts/Cairo.ttf 200']);
    // Text in the page's font measures differently from the same text in the
    // fallback faces alone, for each script.
    const widths = await page.evaluate(() => {
        const measure = (text, family) => {
            const s = document.createElement('span');
            s.style.cssText = 'position:absolute;white-space:nowrap;font-size:40px;font-weight:700';
            if (family) s.style.fontFamily = family;
            s.textContent = text;
            document.body.append(s);
            const w = s.getBoundingClientRect().width;
            s.remove();
            return w;
        };
        const fallback = 'system-ui, "Segoe UI", Tahoma, sans-serif';
        return {
            family: getComputedStyle(document.body).fontFamily,
            arabic: [measure('مكتب سجيلون للمحاماة'), measure('مكتب سجيلون للمحاماة', fallback)],
            latin: [measure('Google Drive 2026 — 09:30'), measure('Google Drive 2026 — 09:30', fallback)],
        };
    });
    assert.match(widths.family, /^"?Cairo"?,/);
    assert.notEqual(widths.arabic[0], widths.arabic[1]);
    assert.notEqual(widths.latin[0], widths.latin[1]);
    assert.equal(await page.evaluate(() => document.fonts.check('16px Cairo', 'مكتب 2026')), true);
    await context.close();
});

test('a long case title wraps inside its card head and leaves the badge in the card', async () => {
    const long = { ...office.cases[0], id: 'long', number: '12345 مستعجل مدني كلي تظلم من أمر أداء مع طلب وقف التنفيذ' };
    const storage = { ...officeStorage(), 'sijilon.cases.v1': [long] };
    const { page, context } = await app.open({ storage, viewport: { width: 400, height: 800 } });
    await page.locator('#nav').getByRole('button', { name: 'القضايا', exact: true }).click();
    const card = page.locator('.sj-card').first();
    await card.locator('.sj-nextrow').waitFor();
    const box = await card.evaluate((c) => {
        const r = (el) => el.getBoundingClientRect();
        const head = c.querySelector('.sj-card-head');
        return { card: r(c), title: r(head.querySelector('b')), badge: r(head.querySelector('.sj-badge')), overflow: head.scrollWidth - head.clientWidth };
    });
    assert.ok(box.badge.left >= box.card.left && box.badge.right <= box.card.right, JSON.stringify(box));
    assert.ok(box.title.left >= box.badge.right, 'the title stays beside the badge, not under it');
    assert.ok(box.title.height > 40, 'the title wraps onto several lines');
    assert.equal(box.overflow, 0);
    await context.close();
});
