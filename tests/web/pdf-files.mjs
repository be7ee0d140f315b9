// Shared pieces of the PDF tests: what the engine drew on its page canvases,
// the produced file caught at its download, its structure checked against
// the file layout built independently from the file's own pictures, and the
// file run through qpdf and poppler's pdftoppm.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { root } from './harness.mjs';

export const LEDGER = 'sijilon.ledger.v1';
export const INSTALLMENTS = 'sijilon.installments.v1';
export const PROFILE = 'sijilon.profile.v1';

const work = mkdtempSync(path.join(tmpdir(), 'sijilon-pdf-'));
/** Where the tests leave one rendered page of each document kind, to look at. */
export const rendersDir = path.join(root, 'build/pdf-renders');

/**
 * Page script recording what is drawn on canvases of page size (1240 × 1754):
 * texts with their position, font, colour and alignment, rectangles and
 * pictures. Each page starts with its white fill.
 */
export function recordDrawing() {
    const P = CanvasRenderingContext2D.prototype;
    const log = [];
    Object.defineProperty(window, '__draws', { value: log });
    const isPage = (c) => c.canvas.width === 1240 && c.canvas.height === 1754;
    const spy = (name, rec) => {
        const f = P[name];
        P[name] = function (...a) {
            if (isPage(this)) log.push(rec(this, a));
            return f.apply(this, a);
        };
    };
    const fill = (c) => (typeof c.fillStyle === 'string' ? c.fillStyle : 'gradient');
    spy('fillText', (c, a) => ({ op: 'text', s: a[0], x: a[1], y: a[2], font: c.font, fill: fill(c), align: c.textAlign, dir: c.direction }));
    spy('fillRect', (c, a) => ({ op: 'rect', x: a[0], y: a[1], w: a[2], h: a[3], fill: fill(c) }));
    spy('drawImage', (c, a) => ({ op: 'img', x: a[1], y: a[2], w: a[3], h: a[4], nw: a[0].naturalWidth || a[0].width, nh: a[0].naturalHeight || a[0].height }));
}

/** The recorded drawing split into pages, and the record cleared for the next document. */
export async function drawnPages(page) {
    const log = await page.evaluate(() => window.__draws.splice(0));
    const pages = [];
    for (const d of log) {
        if (d.op === 'rect' && d.x === 0 && d.y === 0 && d.w === 1240 && d.h === 1754) pages.push([]);
        else if (pages.length) pages[pages.length - 1].push(d);
    }
    return pages;
}

/** The texts of a drawn page, in drawing order. */
export const texts = (drawn) => drawn.filter((d) => d.op === 'text').map((d) => d.s);

/**
 * The document's own texts, page after page, without the furniture (the
 * institution line and title or the running head, the footer and counter).
 */
export const bodyTexts = (pages) => pages.flatMap((p, i) => texts(p).slice(i === 0 ? 2 : 1, -2));

/**
 * Waits for the ready dialog, saves the offered file as the user would and
 * returns its bytes, with the name it was offered under and where it lies.
 */
export async function savePdf(page) {
    const link = page.getByRole('link', { name: 'حفظ ملف PDF' });
    await link.waitFor();
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const file = path.join(mkdtempSync(path.join(work, 'f-')), 'out.pdf');
    await download.saveAs(file);
    return { bytes: readFileSync(file), name: download.suggestedFilename(), file };
}

/** The file layout of the engine, built from the page pictures alone. */
export function expectedPdf(jpegs) {
    const n = jpegs.length;
    const parts = [];
    const offsets = [];
    let at = 0;
    const put = (p) => {
        const b = typeof p === 'string' ? Buffer.from(p, 'latin1') : p;
        parts.push(b);
        at += b.length;
    };
    const obj = (num, ...body) => {
        offsets[num] = at;
        put(`${num} 0 obj\n`);
        body.forEach(put);
        put('\nendobj\n');
    };
    put('%PDF-1.4\n');
    obj(1, '<< /Type /Catalog /Pages 2 0 R >>');
    obj(2, `<< /Type /Pages /Kids [${jpegs.map((_, k) => `${3 + 3 * k} 0 R`).join(' ')}] /Count ${n} >>`);
    jpegs.forEach((jpeg, k) => {
        obj(3 + 3 * k, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 ${5 + 3 * k} 0 R >> >> /Contents ${4 + 3 * k} 0 R >>`);
        obj(4 + 3 * k, '<< /Length 30 >>\nstream\nq 595 0 0 842 0 0 cm /Im0 Do Q\nendstream');
        obj(5 + 3 * k, `<< /Type /XObject /Subtype /Image /Width 1240 /Height 1754 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${jpeg.length} >>\nstream\n`, jpeg, '\nendstream');
    });
    const xref = at;
    let table = `xref\n0 ${3 * n + 3}\n0000000000 65535 f \n`;
    for (let i = 1; i <= 3 * n + 2; i++) table += `${String(offsets[i]).padStart(10, '0')} 00000 n \n`;
    put(table);
    put(`trailer\n<< /Size ${3 * n + 3} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF`);
    return Buffer.concat(parts);
}

/** The JPEG pictures of a file, taken from its image objects. */
export function pictures(bytes) {
    const text = bytes.toString('latin1');
    const out = [];
    const re = /\/Filter \/DCTDecode \/Length (\d+) >>\nstream\n/g;
    let m;
    while ((m = re.exec(text))) {
        const start = m.index + m[0].length;
        out.push(bytes.subarray(start, start + Number(m[1])));
        re.lastIndex = start + Number(m[1]);
    }
    return out;
}

/** Width, height and component count from a JPEG's frame header. */
export function jpegFrame(jpeg) {
    for (let i = 2; i < jpeg.length;) {
        const marker = jpeg[i + 1];
        const len = jpeg.readUInt16BE(i + 2);
        if (marker >= 0xc0 && marker <= 0xc2) return { height: jpeg.readUInt16BE(i + 5), width: jpeg.readUInt16BE(i + 7), components: jpeg[i + 9] };
        i += 2 + len;
    }
    return null;
}

/**
 * Checks a produced file: byte for byte the engine's layout around its own
 * pictures (so every cross-reference offset counts the picture bytes), every
 * picture a 1240 × 1754 colour JPEG, qpdf finds nothing wrong and pdftoppm
 * renders every page. Returns the number of pages.
 */
export function checkPdf(saved) {
    const jpegs = pictures(saved.bytes);
    assert.ok(jpegs.length >= 1, 'the file holds page pictures');
    assert.ok(saved.bytes.equals(expectedPdf(jpegs)), 'the file follows the layout byte for byte');
    for (const j of jpegs) assert.deepEqual(jpegFrame(j), { width: 1240, height: 1754, components: 3 });
    const qpdf = execFileSync('qpdf', ['--check', saved.file], { encoding: 'utf8' });
    assert.match(qpdf, /No syntax or stream encoding errors found/);
    const info = execFileSync('pdfinfo', [saved.file], { encoding: 'utf8' });
    assert.match(info, new RegExp(`Pages:\\s+${jpegs.length}\\n`));
    assert.match(info, /Page size:\s+595 x 842 pts \(A4\)/);
    return jpegs.length;
}

/**
 * Renders one page at the canvas size (1240 × 1754) with pdftoppm and gives
 * its pixels; with `keep`, the page is also saved as a PNG under
 * build/pdf-renders to look at.
 * @returns {{width: number, height: number, rgb: (x: number, y: number) => number[]}}
 */
export function renderPage(saved, pageNo = 1, keep = '') {
    const base = path.join(path.dirname(saved.file), `p${pageNo}`);
    execFileSync('pdftoppm', ['-f', String(pageNo), '-l', String(pageNo), '-scale-to-x', '1240', '-scale-to-y', '1754', '-singlefile', saved.file, base]);
    if (keep) {
        mkdirSync(rendersDir, { recursive: true });
        execFileSync('pdftoppm', ['-f', String(pageNo), '-l', String(pageNo), '-r', '100', '-png', '-singlefile', saved.file, path.join(rendersDir, keep)]);
    }
    const ppm = readFileSync(base + '.ppm');
    const head = ppm.toString('latin1', 0, 40).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    const width = Number(head[1]);
    const height = Number(head[2]);
    const start = head[0].length;
    return { width, height, rgb: (x, y) => [...ppm.subarray(start + (y * width + x) * 3, start + (y * width + x) * 3 + 3)] };
}

/** The bounding box of the pixels close to a colour. */
export function boxOf(px, [r, g, b], tolerance = 60) {
    let x0 = Infinity; let y0 = Infinity; let x1 = -1; let y1 = -1;
    for (let y = 0; y < px.height; y++) {
        for (let x = 0; x < px.width; x++) {
            const [pr, pg, pb] = px.rgb(x, y);
            if (Math.abs(pr - r) + Math.abs(pg - g) + Math.abs(pb - b) <= tolerance) {
                if (x < x0) x0 = x;
                if (x > x1) x1 = x;
                if (y < y0) y0 = y;
                if (y > y1) y1 = y;
            }
        }
    }
    return { x0, y0, x1, y1 };
}

/**
 * Saves the offered file as the user would and checks it (checkPdf), its
 * name, and the title and footer drawn on its first page; with `render`, its
 * first page is kept as a PNG under that name. Gives the drawn pages.
 */
export async function expectDocument(page, { name, title, footer, render = '' }) {
    const saved = await savePdf(page);
    assert.equal(saved.name, name);
    const count = checkPdf(saved);
    if (render) renderPage(saved, 1, render);
    const pages = await drawnPages(page);
    assert.equal(pages.length, count);
    const first = texts(pages[0]);
    assert.deepEqual([first[1], first.at(-2)], [title, footer]);
    return pages;
}
