// Long lists and everyday screens: the place kept across a redraw of the same
// screen, sideways rows with a mouse, long text, dates in words, the look of
// actions and small text in both themes, and the accessibility basics.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp, readStorage, seedStorage } from './harness.mjs';
import { CLIENTS, CASES, HEARINGS, client, kase, hearing, openOffice } from './records.mjs';
import { office as styleOffice } from './fixtures/style-office.mjs';

const app = useApp();
const open = (storage, o) => openOffice(app, storage, o);

// Sixty cases: a list many screens long. Listed by number descending, so
// case 10 is near the end.
const longList = {
    [CLIENTS]: [client('c1', 'سعاد حسن')],
    [CASES]: Array.from({ length: 60 }, (_, i) => kase('k' + (i + 10), String(i + 10), '2026', 'c1', { subject: 'دعوى رقم ' + (i + 10) })),
    [HEARINGS]: [hearing('h1', 'k12', '2026-12-20', '09:30'), hearing('h2', 'k12', '2026-11-20')],
};

const tab = (page, name) => page.locator('#nav').getByRole('button', { name, exact: true }).click();
const scrollY = (page) => page.evaluate(() => window.scrollY);
const topOf = (locator) => locator.evaluate((el) => Math.round(el.getBoundingClientRect().top));
const focused = (page) => page.evaluate(() => {
    const a = document.activeElement;
    return a ? a.getAttribute('data-toggle-case') || a.getAttribute('data-edit-case') || a.getAttribute('data-filter') || a.tagName : null;
});
/** Waits until `fn()` (in Node) returns `want`, saying what it saw last. */
async function until(fn, want, what) {
    let seen;
    for (let i = 0; i < 100; i++) {
        seen = await fn();
        if (JSON.stringify(seen) === JSON.stringify(want)) return;
        await new Promise((r) => setTimeout(r, 50));
    }
    assert.deepEqual(seen, want, what);
}

test('a card opened near the end of a long list stays where it was, in view and focused; saving keeps the place; another screen starts at the top', async () => {
    const { page, context, errors } = await open(longList, { viewport: { width: 1180, height: 760 } });
    await tab(page, 'القضايا');
    const head = page.getByRole('button', { name: /^رقم 12 لسنة 2026/ });
    await head.scrollIntoViewIfNeeded();
    const before = await topOf(head);
    const yBefore = await scrollY(page);
    assert.ok(yBefore > 2000, `the list is long (scrolled to ${yBefore})`);

    await head.click();
    const edit = page.getByRole('button', { name: 'تعديل القضية' });
    await edit.waitFor();
    assert.equal(await head.getAttribute('aria-expanded'), 'true');
    await until(() => focused(page), 'k12', 'focus on the opened card head');
    const after = await topOf(head);
    // The head stays put, or rises only so far as to show the opened card.
    assert.ok(after <= before + 1 && after > 120, `head moved from ${before} to ${after}`);
    const body = await page.locator('.sj-card-body').evaluate((el) => el.getBoundingClientRect().bottom);
    assert.ok(body <= 760, `the opened card ends at ${body}, inside the window`);

    // Save from the card's form: the same place, focus back on the edit button.
    const y = await scrollY(page);
    await edit.click();
    await page.getByLabel('الموضوع').fill('دعوى معدلة');
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('[data-toggle-case="k12"]').getByText('دعوى معدلة').waitFor();
    await until(() => focused(page), 'k12', 'focus back on the edit button of the saved case');
    assert.ok(Math.abs((await scrollY(page)) - y) <= 1, 'the list stays where it was after saving');

    // A filter chip redraws the same screen: the place is kept, the chip focused.
    await page.evaluate(() => window.scrollTo(0, 40));
    await page.getByRole('button', { name: 'جارية', exact: true }).click();
    await until(() => focused(page), 'جارية', 'focus on the chosen chip');
    assert.equal(await scrollY(page), 40);

    // Another screen starts at the top, and so does coming back.
    await page.evaluate(() => window.scrollTo(0, 3000));
    await tab(page, 'الموكلون');
    await until(() => scrollY(page), 0, 'another screen starts at the top');
    await tab(page, 'القضايا');
    assert.equal(await scrollY(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

test('a page reloaded while scrolled down opens at the top of the home screen', async () => {
    // Forty hearings today: a home screen several windows long.
    const today = Array.from({ length: 40 }, (_, i) => hearing('t' + i, 'k' + (10 + (i % 60)), '2026-12-16', '09:' + String(10 + i)));
    const { page, context, errors } = await open({ ...longList, [HEARINGS]: today }, { viewport: { width: 400, height: 760 } });
    await tab(page, 'الجلسات');
    await page.evaluate(() => window.scrollTo(0, 2500));
    assert.ok((await scrollY(page)) > 2000);
    await page.reload();
    await page.locator('#view .sj-hero').waitFor();
    await page.waitForLoadState('load');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.ok(await page.evaluate(() => document.documentElement.scrollHeight > 2 * innerHeight), 'the home screen is long');
    assert.equal(await scrollY(page), 0);
    assert.deepEqual(errors, []);
    await context.close();
});

// Rows that scroll sideways, at a narrow desktop window with a mouse.
for (const [name, screen, row] of [
    ['the governorate chips', 'المحاكم', '[role="group"][aria-label="المحافظة"]'],
    ['the court type chips', 'المحاكم', '[role="group"][aria-label="نوع المحكمة"]'],
    ['the case filter chips', 'القضايا', '[role="group"][aria-label="حالة القضية"]'],
    ['the navigation', 'الرئيسية', '#nav'],
]) {
    test(`${name} scroll with the mouse wheel and fade at the edge with more beyond`, async () => {
        // The avatar hint, once per profile, would lie over the navigation.
        const { page, context } = await open({ ...longList, 'sijilon.avatarHint.v1': '1' }, { viewport: { width: 360, height: 700 } });
        await tab(page, screen);
        const r = page.locator(row);
        await until(() => r.getAttribute('data-more'), 'left', 'more chips beyond the left edge at first');
        assert.notEqual(await r.evaluate((el) => getComputedStyle(el).maskImage), 'none');
        const box = await r.boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        await page.mouse.wheel(0, 24);
        await until(() => r.getAttribute('data-more'), 'both', 'more on both sides after a wheel turn');
        assert.equal(await scrollY(page), 0, 'the page did not scroll');
        for (let i = 0; i < 40 && (await r.getAttribute('data-more')) !== 'right'; i++) await page.mouse.wheel(0, 240);
        assert.equal(await r.getAttribute('data-more'), 'right', 'the far end reached');
        await context.close();
    });
}

test('on a touch screen the sideways rows keep their plain look', async () => {
    const context = await app.browser.newContext({ viewport: { width: 360, height: 700 }, hasTouch: true, isMobile: true, locale: 'ar-EG' });
    await seedStorage(context, { 'sijilon.features.v1': { welcomed: true }, 'sijilon.avatarHint.v1': '1' });
    const page = await context.newPage();
    await page.goto(app.url);
    await tab(page, 'المحاكم');
    const r = page.locator('[role="group"][aria-label="المحافظة"]');
    await until(() => r.getAttribute('data-more'), 'left', 'the row knows there is more');
    assert.equal(await r.evaluate((el) => getComputedStyle(el).maskImage), 'none');
    await context.close();
});

const WORD = 'ب'.repeat(30000);
const DIGITS = '9'.repeat(30000);

test('overlong stored values are capped on the cards and stay inside them; fields refuse to grow past their limits', async () => {
    const odd = {
        [CLIENTS]: [client('c1', 'سعاد ' + WORD, { address: 'شارع ' + DIGITS, notes: WORD, phone: DIGITS })],
        [CASES]: [kase('k1', DIGITS, '2026', 'c1', { subject: WORD, notes: 'ملاحظة ' + WORD, fees: DIGITS, court: WORD })],
        [HEARINGS]: [hearing('h1', 'k1', '2026-12-20', '09:30', { decision: WORD })],
    };
    const { page, context } = await open(odd, { viewport: { width: 400, height: 800 } });
    const noSideways = () => page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth);
    // Hearing lines cut the same way.
    await tab(page, 'الجلسات');
    const lineWords = await page.locator('.sj-hline').first().evaluate((l) =>
        Array.from(l.querySelectorAll('b, span')).flatMap((el) => el.textContent.split(/\s+/)).map((w) => w.length));
    assert.ok(Math.max(...lineWords) <= 301, `hearing line: the longest word shown has ${Math.max(...lineWords)} characters`);
    assert.equal(await noSideways(), true, 'hearings: nothing sticks out sideways');
    for (const [screen, head] of [['القضايا', '[data-toggle-case="k1"]'], ['الموكلون', '[data-toggle-client="c1"]']]) {
        await tab(page, screen);
        await page.locator(head).click();
        await page.locator('.sj-card-body').waitFor();
        assert.equal(await noSideways(), true, `${screen}: nothing sticks out sideways`);
        const words = await page.locator('.sj-card').first().evaluate((card) =>
            Array.from(card.querySelectorAll('b, .sj-sub, p')).flatMap((el) => el.textContent.split(/\s+/)).map((w) => w.length));
        assert.ok(Math.max(...words) <= 301, `${screen}: the longest word shown has ${Math.max(...words)} characters`);
        const right = await page.locator('.sj-card').first().evaluate((c) => c.getBoundingClientRect().right);
        assert.ok(right <= 400, `${screen}: the card ends at ${right}`);
    }

    // The stored value is kept whole by a form that does not touch it.
    await page.getByRole('button', { name: 'تعديل', exact: true }).click();
    await page.getByRole('button', { name: 'حفظ' }).click();
    await page.locator('#dlg').waitFor({ state: 'hidden' });
    assert.equal((await readStorage(page, CLIENTS))[0].notes.length, 30000);

    // A paste into a new client's fields stops at each field's limit.
    await page.getByRole('button', { name: 'إضافة موكل' }).click();
    for (const [label, limit] of [['الاسم', 200], ['رقم الهاتف', 40], ['الرقم القومي', 40], ['العنوان', 1000], ['ملاحظات', 5000]]) {
        await page.getByLabel(label).focus();
        await page.keyboard.insertText(DIGITS);
        assert.equal((await page.getByLabel(label).inputValue()).length, limit, label);
    }
    await context.close();
});

test('a date field shows the chosen date in words as it changes', async () => {
    const { page, context } = await open(longList);
    await page.locator('[data-edit-hearing="h1"]').first().click();
    const words = page.locator('#f-date-words');
    assert.equal(await words.textContent(), 'الأحد، ٢٠ ديسمبر ٢٠٢٦');
    assert.equal(await page.getByLabel('التاريخ', { exact: true }).getAttribute('aria-describedby'), 'f-date-words');
    await page.getByLabel('التاريخ', { exact: true }).fill('2027-05-12');
    assert.equal(await words.textContent(), 'الأربعاء، ١٢ مايو ٢٠٢٧');
    await page.getByLabel('التاريخ', { exact: true }).fill('');
    await words.waitFor({ state: 'hidden' });
    await context.close();
});

// Contrast of a text element as seen: its colour over the background behind
// it (the darkest end of a gradient), both faded by the opacity of its
// ancestors over the page.
function seenContrast(el) {
    const rgba = (s) => { const m = s.match(/[\d.]+/g).map(Number); return [m[0], m[1], m[2], m.length > 3 ? m[3] : 1]; };
    const over = (fg, bg) => [0, 1, 2].map((i) => fg[i] * fg[3] + bg[i] * (1 - fg[3])).concat(1);
    const lum = (c) => { const l = c.slice(0, 3).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }); return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2]; };
    const ratio = (a, b) => { const x = lum(a); const y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
    const page = rgba(getComputedStyle(document.body).backgroundColor);
    let bgs = null;
    let opacity = 1;
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
        const s = getComputedStyle(n);
        opacity *= Number(s.opacity);
        if (bgs) continue;
        const grad = s.backgroundImage.match(/rgba?\([^)]*\)/g);
        if (grad) bgs = grad.map(rgba);
        else if (rgba(s.backgroundColor)[3] > 0) bgs = [rgba(s.backgroundColor)];
    }
    bgs = (bgs || [page]).map((b) => over(b, page));
    const fg = rgba(getComputedStyle(el).color);
    const faded = (c) => over([c[0], c[1], c[2], opacity], page);
    return Math.min(...bgs.map((bg) => ratio(faded(over(fg, bg)), faded(bg))));
}

for (const theme of ['light', 'dark']) {
    test(`in the ${theme} theme the small texts read at 4.5:1 and the main and danger actions stand apart from the plain ones`, async () => {
        const storage = {
            [CLIENTS]: styleOffice.clients, [CASES]: styleOffice.cases, [HEARINGS]: styleOffice.hearings,
            'sijilon.features.v1': { theme, welcomed: true },
        };
        const { page, context } = await app.open({ storage });
        const check = async (what, locator) => {
            await locator.first().waitFor();
            const worst = Math.min(...await locator.evaluateAll((els, f) => els.map(new Function('return ' + f)()), seenContrast.toString()));
            assert.ok(worst >= 4.5, `${what}: ${worst.toFixed(2)}:1`);
        };
        await check('the footer link', page.locator('#sj-privacy'));
        await tab(page, 'الجلسات');
        for (const part of ['.sj-hl-main > b', '.sj-hl-main > span', '.sj-date', '.sj-time']) {
            await check(`past lines: ${part}`, page.locator(`.sj-hline.is-past ${part}`));
        }
        await tab(page, 'القضايا');
        await check('the held badge', page.locator('.sj-badge.held'));
        await tab(page, 'المحاكم');
        await check('the governorate on court cards', page.locator('.sj-court .sj-sub'));

        // The hearing form's three actions, and a case card's, each look different.
        await tab(page, 'الجلسات');
        await page.locator('[data-edit-hearing="h1"]').click();
        const look = (name) => page.getByRole('button', { name, exact: true }).evaluate((b) => {
            const s = getComputedStyle(b);
            return [s.backgroundImage, s.backgroundColor, s.borderTopColor, s.color].join(' ');
        });
        const form = [await look('حفظ'), await look('حذف الجلسة'), await look('إلغاء')];
        assert.equal(new Set(form).size, 3, form.join('\n'));
        await context.close();
    });
}

test('the current screen is marked for assistive technology: navigation and chips', async () => {
    const { page, context } = await open(longList);
    const current = () => page.locator('#nav [aria-current="page"]').allTextContents();
    assert.deepEqual(await current(), ['الرئيسية']);
    await tab(page, 'القضايا');
    assert.deepEqual(await current(), ['القضايا']);
    const pressed = (sel) => page.locator(`${sel} [aria-pressed="true"]`).allTextContents();
    assert.deepEqual(await pressed('[aria-label="حالة القضية"]'), ['الكل']);
    await page.getByRole('button', { name: 'محجوزة للحكم', exact: true }).click();
    await until(() => pressed('[aria-label="حالة القضية"]'), ['محجوزة للحكم'], 'the chosen filter is pressed');
    await page.getByRole('button', { name: 'إضافة قضية' }).click();
    await page.getByRole('button', { name: 'نقض', exact: true }).click();
    assert.deepEqual(await pressed('#f-level'), ['نقض']);
    await page.getByRole('button', { name: 'إلغاء' }).click();
    await tab(page, 'المحاكم');
    await page.getByRole('button', { name: 'أسرة', exact: true }).click();
    assert.deepEqual(await pressed('[aria-label="نوع المحكمة"]'), ['أسرة']);
    await page.locator('#sj-avatar').click();
    assert.deepEqual(await current(), []);
    await context.close();
});

test('the welcome card keeps focus inside while shown and closes on Escape without counting as welcomed', async () => {
    const { page, context } = await app.open();
    const card = page.getByRole('dialog', { name: 'أهلًا بيك في مكتب سجيلون' });
    await card.waitFor();
    const inside = () => page.evaluate(() => !!document.activeElement && !!document.activeElement.closest('#ft-welcome'));
    for (let i = 0; i < 3; i++) {
        await page.keyboard.press(i === 1 ? 'Shift+Tab' : 'Tab');
        assert.equal(await inside(), true, `focus inside after key ${i + 1}`);
    }
    await page.locator('#nav [data-tab="cases"]').focus();
    assert.equal(await inside(), true, 'focus sent to the page beneath comes back');
    await page.keyboard.press('Escape');
    await card.waitFor({ state: 'detached' });
    assert.equal((await readStorage(page, 'sijilon.features.v1') || {}).welcomed, undefined);
    await context.close();
});
