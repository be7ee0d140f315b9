// The PDF engine: the file layout byte for byte, the page furniture, block
// geometry and page breaks, picture scaling, progress while pages are drawn,
// and outside text shown as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from './harness.mjs';
import { openOffice } from './records.mjs';
import { boxOf, checkPdf, drawnPages, recordDrawing, renderPage, savePdf, texts } from './pdf-files.mjs';

const app = useApp();
const open = (o = {}) => openOffice(app, o.storage, { init: recordDrawing, ...o });

/** Calls the engine as the page's modules do; settles once the ready dialog is open. */
function make(page, title, blocks, filename = 'doc.pdf', footer) {
    return page.evaluate(([t, b, f, foot]) => SijilonPro.makePdf(t, b, f, foot), [title, blocks, filename, footer]);
}

const gaps = (n) => Array.from({ length: n }, () => ({ t: 'gap' }));
const line = (i) => ({ t: 'p', v: 'سطر رقم ' + i });
const LONG = Array.from({ length: 30 }, (_, i) => (i % 2 ? 'شارع' : 'التحرير')).join(' ');

test('one- and two-page files follow the layout byte for byte, pass qpdf and render', async () => {
    const { page, context, errors } = await open();
    for (const [blocks, pages, kids] of [
        [[], 1, '/Kids [3 0 R] /Count 1'],
        [Array.from({ length: 40 }, (_, i) => line(i)), 2, '/Kids [3 0 R 6 0 R] /Count 2'],
    ]) {
        await make(page, 'ملف تجريبي', blocks, 'تجربة-أولى.pdf');
        const dialog = page.getByRole('dialog', { name: 'تم إنشاء الملف' });
        await dialog.getByText('ملف تجريبي', { exact: true }).waitFor();
        const saved = await savePdf(page);
        assert.equal(saved.name, 'تجربة-أولى.pdf');
        assert.equal(checkPdf(saved), pages);
        const text = saved.bytes.toString('latin1');
        assert.ok(text.startsWith('%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n'));
        assert.ok(text.includes(kids));
        assert.ok(text.includes(`xref\n0 ${3 * pages + 3}\n0000000000 65535 f \n`));
        assert.ok(text.endsWith(`trailer\n<< /Size ${3 * pages + 3} /Root 1 0 R >>\nstartxref\n${text.lastIndexOf('xref\n0 ')}\n%%EOF`));
        const kb = Math.round(saved.bytes.length / 1024);
        await dialog.getByText(`${pages === 1 ? '١' : '٢'} صفحة · ${kb} ك.ب`, { exact: true }).waitFor();
        assert.equal(await dialog.getByRole('img', { name: 'معاينة' }).evaluate((img) => img.naturalWidth), 1240);
        await drawnPages(page);
    }
    await page.getByRole('dialog').getByText('إغلاق', { exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'hidden' });
    assert.deepEqual(errors, []);
    await context.close();
});

test('every page carries its furniture; the footer falls back to the office name', async () => {
    const { page, context } = await open();
    for (const [footer, shown] of [[undefined, 'مكتب سجيلون'], ['', 'مكتب سجيلون'], ['ملف موكل — مكتب سجيلون', 'ملف موكل — مكتب سجيلون']]) {
        await make(page, 'عنوان المستند', Array.from({ length: 60 }, (_, i) => line(i)), 'x.pdf', footer);
        await page.getByRole('link', { name: 'حفظ ملف PDF' }).waitFor();
        const pages = await drawnPages(page);
        assert.equal(pages.length, 3);
        const [first, second] = pages;
        assert.deepEqual(first.slice(0, 4).map((d) => [d.op, d.x, d.y, d.w, d.h, d.fill, d.s, d.font]), [
            ['rect', 0, 0, 1240, 190, 'gradient', undefined, undefined],
            ['rect', 0, 190, 1240, 6, '#c7a469', undefined, undefined],
            ['text', 1144, 70, undefined, undefined, '#d4b77d', 'مؤسسة تالوريم', '600 28px Cairo, "Segoe UI", Tahoma, sans-serif'],
            ['text', 1144, 140, undefined, undefined, '#ffffff', 'عنوان المستند', '800 54px Cairo, "Segoe UI", Tahoma, sans-serif'],
        ]);
        assert.deepEqual(second.slice(0, 2).map((d) => [d.op, d.x, d.y, d.w, d.h, d.fill, d.s]), [
            ['rect', 96, 80, 1048, 3, '#c7a469', undefined],
            ['text', 1144, 64, undefined, undefined, '#5c6670', 'عنوان المستند'],
        ]);
        pages.forEach((p, i) => {
            assert.deepEqual(p.slice(-3).map((d) => [d.op, d.x, d.y, d.w, d.h, d.fill, d.s, d.align, d.font]), [
                ['rect', 96, 1654, 1048, 2, '#c7a469', undefined, undefined, undefined],
                ['text', 1144, 1692, undefined, undefined, '#5c6670', shown, 'right', '500 22px Cairo, "Segoe UI", Tahoma, sans-serif'],
                ['text', 96, 1692, undefined, undefined, '#5c6670', `${'١٢٣'[i]} / ٣`, 'left', '500 22px Cairo, "Segoe UI", Tahoma, sans-serif'],
            ]);
            assert.ok(p.every((d) => d.op !== 'text' || d.dir === 'rtl'));
        });
        // Content starts at 250 on the first page and at 130 on later ones, and stays above 1624.
        const body = (p) => p.filter((d) => d.op === 'text' && d.s.startsWith('سطر'));
        assert.equal(body(first)[0].y, 250);
        assert.equal(body(second)[0].y, 130);
        assert.ok(pages.every((p) => body(p).every((d) => d.y <= 1624)));
    }
    await context.close();
});

test('an empty document is one page with the banner, the title, the footer and ١ / ١', async () => {
    const { page, context } = await open();
    await make(page, 'مستند فارغ', []);
    const saved = await savePdf(page);
    assert.equal(checkPdf(saved), 1);
    const px = renderPage(saved);
    // Navy banner, gold stripe, white page, gold foot rule.
    const near = (x, y, rgb) => px.rgb(x, y).every((v, i) => Math.abs(v - rgb[i]) < 24);
    assert.ok(near(20, 20, [0x1d, 0x3a, 0x54]), `banner at its start: ${px.rgb(20, 20)}`);
    assert.ok(near(620, 192, [0xc7, 0xa4, 0x69]), `stripe: ${px.rgb(620, 192)}`);
    assert.ok(near(620, 900, [255, 255, 255]));
    assert.ok(near(620, 1655, [0xc7, 0xa4, 0x69]), `foot rule: ${px.rgb(620, 1655)}`);
    const [only] = await drawnPages(page);
    assert.deepEqual(texts(only), ['مؤسسة تالوريم', 'مستند فارغ', 'مكتب سجيلون', '١ / ١']);
    await context.close();
});

// Given blocks (after `lead` gaps from y = 250), the drawn elements that follow.
const geometry = [
    ['a paragraph of two words with an empty line between them moves 52, then 23', 0,
        [{ t: 'p', v: 'أولى\n\nثانية' }, { t: 'p', v: 'ثالثة' }],
        (d) => assert.deepEqual(d.filter((x) => x.op === 'text').map((x) => [x.s, x.y, x.x]), [['أولى', 250, 1144], ['ثانية', 325, 1144], ['ثالثة', 377, 1144]])],
    ['line heights follow the size: 22→38, 25→43, 26→45, 28→48', 0,
        [22, 25, 26, 28].map((size) => ({ t: 'p', v: 'أ\nب', size })),
        (d) => {
            const ys = d.filter((x) => x.op === 'text').map((x) => x.y);
            assert.deepEqual([1, 3, 5, 7].map((i) => ys[i] - ys[i - 1]), [38, 43, 45, 48]);
        }],
    ['bold paragraphs are weight 800 in their colour, others 500 in ink', 0,
        [{ t: 'p', v: 'عريض', bold: true, size: 26, color: '#1d3a54' }, { t: 'p', v: 'عادي' }],
        (d) => assert.deepEqual(d.filter((x) => x.op === 'text').map((x) => [x.font.split(' ').slice(0, 2).join(' '), x.fill]),
            [['800 26px', '#1d3a54'], ['500 30px', '#101f2c']])],
    ['white space collapses and a word wider than the column stays whole', 0,
        [{ t: 'p', v: '   كلمة    وكلمة   ' }, { t: 'p', v: 'ا'.repeat(400) }],
        (d) => assert.deepEqual(d.filter((x) => x.op === 'text').map((x) => x.s), ['كلمة وكلمة', 'ا'.repeat(400)])],
    ['a heading draws its band, its bar and its text, then moves 72', 0,
        [{ t: 'h', v: 'عنوان' }, { t: 'p', v: 'بعده' }],
        (d) => assert.deepEqual(d.map((x) => [x.op, x.x, x.y, x.w, x.h, x.fill]), [
            ['rect', 96, 232, 1048, 54, '#f7efdd'], ['rect', 1138, 232, 6, 54, '#c7a469'],
            ['text', 1122, 270, undefined, undefined, '#142737'], ['text', 1144, 322, undefined, undefined, '#101f2c']])],
    ['a rule is a line at y, then 26 further on', 0,
        [{ t: 'rule' }, { t: 'p', v: 'بعده' }],
        (d) => assert.deepEqual(d.map((x) => [x.op, x.x, x.y, x.w, x.h]), [['rect', 96, 250, 1048, 2], ['text', 1144, 276, undefined, undefined]])],
    ['a kv value wraps in its column; the next pair starts 44 a line plus 8 below; a missing value is a dash', 0,
        [{ t: 'kv', v: [['العنوان', LONG], ['الهاتف', ''], ['الملاحظات']] }],
        (d) => {
            const labels = d.filter((x) => x.x === 1144);
            assert.deepEqual(labels.map((x) => [x.s, x.font.split(' ').slice(0, 2).join(' '), x.fill]),
                [['العنوان', 'bold 27px', '#5c6670'], ['الهاتف', 'bold 27px', '#5c6670'], ['الملاحظات', 'bold 27px', '#5c6670']]);
            const values = d.filter((x) => x.x === 864 && x.y < labels[1].y);
            assert.ok(values.length >= 2);
            assert.equal(values.map((x) => x.s).join(' '), LONG);
            assert.deepEqual(values.map((x) => x.y), values.map((_, i) => 250 + 44 * i));
            assert.equal(labels[1].y, 250 + 44 * values.length + 8);
            assert.deepEqual(d.filter((x) => x.x === 864 && x.y >= labels[1].y).map((x) => [x.s, x.font.split(' ').slice(0, 2).join(' ')]),
                [['—', '500 29px'], ['—', '500 29px']]);
        }],
    ['a kv value of three lines moves y by 140', 0,
        [{ t: 'kv', v: [['أ', 'س\nص\nع'], ['ب', 'ق']] }],
        (d) => assert.deepEqual(d.filter((x) => x.x === 1144).map((x) => [x.s, x.y]), [['أ', 250], ['ب', 390]])],
    ['a label wider than its column wraps inside it, never under the value, and the pair takes its lines', 0,
        [{ t: 'kv', v: [['إجمالي الأتعاب المتفق عليها مع الموكل', '١٠٠ ج.م'], ['ب', 'ق']] }],
        (d) => {
            const labels = d.filter((x) => x.x === 1144);
            assert.ok(labels.length >= 3, 'the long label takes two lines or more');
            assert.equal(labels.slice(0, -1).map((x) => x.s).join(' '), 'إجمالي الأتعاب المتفق عليها مع الموكل');
            assert.deepEqual(labels.map((x) => x.y), labels.map((_, i) => (i < labels.length - 1 ? 250 + 44 * i : 250 + 44 * (labels.length - 1) + 8)));
        }],
    ['a three-line kv pair stays when y + 142 = 1624', 56,
        [{ t: 'kv', v: [['قيمة', 'سطر\nسطر\nسطر']] }],
        (d) => assert.deepEqual(d.filter((x) => x.op === 'text').map((x) => x.y), [1482, 1482, 1526, 1570])],
    ['a three-line kv pair goes whole to the next page when y + 142 > 1624', 57,
        [{ t: 'kv', v: [['قيمة', 'سطر\nسطر\nسطر']] }],
        (d, next) => {
            assert.equal(d.filter((x) => x.op === 'text' && x.s !== '').length, 0);
            assert.deepEqual(next.filter((x) => x.op === 'text' && x.y >= 130 && x.y < 1600).map((x) => [x.s, x.y]),
                [['قيمة', 130], ['سطر', 130], ['سطر', 174], ['سطر', 218]]);
        }],
    ['an unknown kind is drawn as a paragraph and numbers as text', 0,
        [{ t: 'zz', v: 42 }],
        (d) => assert.deepEqual(d.filter((x) => x.op === 'text').map((x) => [x.s, x.y]), [['42', 250]])],
];

test('blocks are laid out with the given spacing, wrapping and page breaks', async (t) => {
    const { page, context } = await open();
    for (const [name, lead, blocks, check] of geometry) {
        await make(page, 'هندسة', [...gaps(lead), ...blocks]);
        await page.getByRole('link', { name: 'حفظ ملف PDF' }).waitFor();
        const pages = await drawnPages(page);
        // Drop the furniture: the banner's four draws and the footer's three.
        const body = (p, i) => p.slice(i === 0 ? 4 : 2, -3);
        await t.test(name, () => check(body(pages[0], 0), pages[1] && body(pages[1], 1)));
    }
    await context.close();
});

test('pictures are scaled to the column and limited to a page, and drawn where laid out', async () => {
    const { page, context } = await open();
    // The tall one does not fit below the banner (250 + 1474 + 30 > 1624): it takes page 2.
    for (const [w, h, drawn, pageNo] of [[1000, 3000, { x: 653, y: 120, w: 491, h: 1474 }, 2], [3000, 1000, { x: 96, y: 240, w: 1048, h: 349 }, 1]]) {
        await page.evaluate(([w, h]) => new Promise((resolve) => {
            const c = document.createElement('canvas');
            c.width = w;
            c.height = h;
            const ctx = c.getContext('2d');
            ctx.fillStyle = '#e00000';
            ctx.fillRect(0, 0, w, h);
            const img = new Image();
            img.onload = () => resolve(SijilonPro.makePdf('صورة', [{ t: 'img', v: img }, { t: 'p', v: 'بعد الصورة' }], 'img.pdf'));
            img.src = c.toDataURL('image/png');
        }), [w, h]);
        const saved = await savePdf(page);
        const pages = await drawnPages(page);
        const img = pages.flat().find((d) => d.op === 'img');
        assert.deepEqual({ x: img.x, y: img.y, w: img.w, h: img.h }, drawn);
        const next = pages.flat().find((d) => d.s === 'بعد الصورة');
        // A picture as tall as a page sends what follows it to the next page.
        assert.equal(pages.findIndex((p) => p.some((d) => d.op === 'img')), pageNo - 1);
        assert.equal(next.y, pageNo === 2 ? 130 : 250 + 349 + 30);
        checkPdf(saved);
        const box = boxOf(renderPage(saved, pageNo, w > h ? '' : 'engine-tall-picture'), [224, 0, 0]);
        for (const [got, want] of [[box.x0, drawn.x], [box.y0, drawn.y], [box.x1 + 1, drawn.x + drawn.w], [box.y1 + 1, drawn.y + drawn.h]]) {
            assert.ok(Math.abs(got - want) <= 2, `red box ${JSON.stringify(box)} against ${JSON.stringify(drawn)}`);
        }
    }
    await context.close();
});

test('a long document counts its pages while the page stays responsive', async () => {
    const { page, context } = await open();
    const seen = await page.evaluate(async () => {
        const lines = new Set();
        let ticks = 0;
        let running = true;
        const body = document.getElementById('dlg-body');
        const watch = new MutationObserver(() => {
            const p = body.querySelector('.pro-work p');
            if (p) lines.add(p.textContent);
        });
        watch.observe(body, { subtree: true, childList: true, characterData: true });
        const tick = () => { if (running) { ticks++; setTimeout(tick, 0); } };
        tick();
        // 26 lines of 52 fit on the first page and 28 on each later one: 25 pages.
        const blocks = Array.from({ length: 26 + 24 * 28 }, (_, i) => ({ t: 'p', v: 'سطر ' + i }));
        await SijilonPro.makePdf('مستند طويل', blocks, 'long.pdf');
        running = false;
        watch.disconnect();
        return { lines: [...lines], ticks };
    });
    assert.ok(seen.lines.includes('جاري رسم الصفحة ١ من ٢٥'), seen.lines.join(' | '));
    assert.ok(seen.lines.includes('جاري رسم الصفحة ٢٥ من ٢٥'), seen.lines.join(' | '));
    assert.ok(seen.lines.length >= 10, seen.lines.join(' | '));
    // Other work of the page ran between the pages.
    assert.ok(seen.ticks > 25, `timer turns: ${seen.ticks}`);
    await page.getByText('٢٥ صفحة', { exact: false }).waitFor();
    await context.close();
});

test('outside text in the title and the file name stays text in the ready dialog', async () => {
    const { page, context, errors } = await open();
    const evil = '<img src=x onerror="window.__hit=1">"&\'';
    await make(page, evil, [{ t: 'p', v: evil }], evil + '.pdf');
    const dialog = page.getByRole('dialog', { name: 'تم إنشاء الملف' });
    await dialog.getByText(evil, { exact: true }).waitFor();
    assert.equal(await dialog.locator('img').count(), 1);
    assert.equal(await dialog.getByRole('link', { name: 'حفظ ملف PDF' }).getAttribute('download'), evil + '.pdf');
    const [drawn] = await drawnPages(page);
    assert.ok(texts(drawn).includes(evil));
    assert.equal(await page.evaluate(() => window.__hit), undefined);
    assert.deepEqual(errors, []);
    await context.close();
});
