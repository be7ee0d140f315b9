// The files the launcher serves beside the scripts: the manifest and its
// icons, the images, the typeface and the version record, and the Windows icon.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { startLauncher, root } from './harness.mjs';

// Plain HTTP is enough here: the launcher without a browser.
const app = { url: '', launcher: null };
before(async () => {
    app.launcher = await startLauncher();
    app.url = app.launcher.url;
});
after(() => app.launcher?.stop());

async function get(rel) {
    const res = await fetch(new URL(rel, app.url));
    assert.equal(res.status, 200, rel);
    return { type: res.headers.get('content-type'), body: Buffer.from(await res.arrayBuffer()) };
}

/** Width and height from a PNG's header. */
function pngSize(buf) {
    assert.equal(buf.toString('latin1', 1, 4), 'PNG');
    assert.equal(buf.toString('latin1', 12, 16), 'IHDR');
    return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

/** The tables of a TrueType font, by tag. */
function fontTables(buf) {
    const tables = {};
    for (let i = 0; i < buf.readUInt16BE(4); i++) {
        const o = 12 + 16 * i;
        tables[buf.toString('latin1', o, o + 4)] = buf.subarray(buf.readUInt32BE(o + 8), buf.readUInt32BE(o + 8) + buf.readUInt32BE(o + 12));
    }
    return tables;
}

/** The variation axes of a font: tag, minimum, default, maximum. */
function fontAxes(fvar) {
    const axes = [];
    const first = fvar.readUInt16BE(4), count = fvar.readUInt16BE(8), size = fvar.readUInt16BE(10);
    for (let i = 0; i < count; i++) {
        const a = first + i * size;
        axes.push([fvar.toString('latin1', a, a + 4), fvar.readInt32BE(a + 4) / 65536,
            fvar.readInt32BE(a + 8) / 65536, fvar.readInt32BE(a + 12) / 65536]);
    }
    return axes;
}

/** Whether the font's Unicode character map (format 4 or 12) has a glyph for the code point. */
function fontHas(cmap, cp) {
    for (let i = 0; i < cmap.readUInt16BE(2); i++) {
        const platform = cmap.readUInt16BE(4 + 8 * i), encoding = cmap.readUInt16BE(6 + 8 * i);
        if (platform !== 3 && platform !== 0) continue;
        const t = cmap.subarray(cmap.readUInt32BE(8 + 8 * i));
        const format = t.readUInt16BE(0);
        if (format === 12) {
            for (let g = 0; g < t.readUInt32BE(12); g++) {
                const o = 16 + 12 * g;
                if (cp >= t.readUInt32BE(o) && cp <= t.readUInt32BE(o + 4)) return true;
            }
        } else if (format === 4 && cp <= 0xffff && (platform === 0 || encoding === 1)) {
            const n = t.readUInt16BE(6) / 2;
            for (let s = 0; s < n; s++) {
                const end = t.readUInt16BE(14 + 2 * s), start = t.readUInt16BE(16 + 2 * n + 2 * s);
                if (cp >= start && cp <= end && start !== 0xffff) {
                    const delta = t.readUInt16BE(16 + 4 * n + 2 * s);
                    const rangeOffsetAt = 16 + 6 * n + 2 * s;
                    const rangeOffset = t.readUInt16BE(rangeOffsetAt);
                    if (rangeOffset === 0) return ((cp + delta) & 0xffff) !== 0;
                    const glyph = t.readUInt16BE(rangeOffsetAt + rangeOffset + 2 * (cp - start));
                    return glyph !== 0;
                }
            }
        }
    }
    return false;
}

/** The build settings from settings.cmake. */
function buildSettings() {
    const text = readFileSync(path.join(root, 'settings.cmake'), 'utf8');
    const out = {};
    for (const m of text.matchAll(/^set\((SIJILON_\w+)\s+"?([^")]*)"?\)/gm)) out[m[1]] = m[2];
    return out;
}

test('the manifest is served as JSON with its members in order, and its icons have their stated sizes', async () => {
    const { type, body } = await get('manifest.webmanifest');
    assert.equal(type, 'application/json; charset=utf-8');
    const manifest = JSON.parse(body.toString('utf8'));
    assert.deepEqual(Object.entries(manifest).slice(0, -1), [
        ['name', 'مكتب سجيلون'],
        ['short_name', 'مكتب سجيلون'],
        ['description', 'إدارة الموكلين والقضايا والجلسات ودليل المحاكم — مؤسسة تالوريم'],
        ['lang', 'ar'],
        ['dir', 'rtl'],
        ['start_url', './'],
        ['scope', './'],
        ['display', 'standalone'],
        ['background_color', '#faf8f3'],
        ['theme_color', '#101f2c'],
    ]);
    assert.deepEqual(Object.keys(manifest).at(-1), 'icons');
    assert.deepEqual(manifest.icons, [
        { src: 'icons/icon-192.png', sizes: '192x192', type: 'image/png' },
        { src: 'icons/icon-512.png', sizes: '512x512', type: 'image/png' },
    ]);
    for (const icon of manifest.icons) {
        const png = await get(icon.src);
        assert.equal(png.type, 'image/png');
        assert.equal(pngSize(png.body).join('x'), icon.sizes);
    }
});

test('the logo and the home picture are served at their sizes', async () => {
    for (const [file, side] of [['logo.png', 256], ['hero.png', 432]]) {
        const png = await get(file);
        assert.equal(png.type, 'image/png');
        assert.deepEqual(pngSize(png.body), [side, side], file);
    }
});

test('the Cairo typeface is served as variable TrueType, Arabic and Latin in two files', async () => {
    const cases = [
        // file, characters it must have, characters left to the other file
        ['fonts/Cairo.ttf', ['ا', 'ج', '١', '،'], []],
        ['fonts/Cairo-Latin.ttf', ['0', '9', 'A', 'z', ':'], ['ا']],
    ];
    for (const [file, has, lacks] of cases) {
        const { type, body } = await get(file);
        assert.equal(type, 'font/ttf');
        assert.equal(body.readUInt32BE(0), 0x00010000, `${file} is TrueType`);
        const tables = fontTables(body);
        assert.ok(tables.glyf && tables.gvar, `${file} has outlines and their variations`);
        assert.deepEqual(fontAxes(tables.fvar), [['wght', 200, 400, 1000]]);
        for (const ch of has) assert.ok(fontHas(tables.cmap, ch.codePointAt(0)), `${file} has ${ch}`);
        for (const ch of lacks) assert.ok(!fontHas(tables.cmap, ch.codePointAt(0)), `${file} lacks ${ch}`);
    }
});

test('the version record is one line that agrees with the build settings and the page', async () => {
    const { type, body } = await get('version.json');
    assert.equal(type, 'application/json; charset=utf-8');
    const text = body.toString('utf8').replace(/\n$/, '');
    assert.ok(!text.includes('\n'), 'one line');
    const record = JSON.parse(text);
    const s = buildSettings();
    assert.deepEqual(record, {
        versionCode: Number(s.SIJILON_VERSION_CODE),
        versionName: s.SIJILON_VERSION_NAME,
        url: s.SIJILON_SITE_URL + '/download',
    });
    assert.equal(s.SIJILON_VERSION_CODE, '25');
    assert.equal(s.SIJILON_VERSION_NAME, '1.5.0');

    // The page's own constants, as served.
    const js = (await get('app.js')).body.toString('utf8');
    const constant = (name) => js.match(new RegExp(`\\b${name}\\s*=\\s*['"]?([^'";\\s]+)`))?.[1];
    assert.equal(Number(constant('APP_VERSION_CODE')), record.versionCode);
    assert.equal(constant('APP_VERSION_NAME'), record.versionName);
    assert.equal(constant('SITE_URL'), s.SIJILON_SITE_URL);
});

test('the Windows icon holds the 16, 32, 48 and 256 pixel images', () => {
    const ico = readFileSync(path.join(root, 'art/sijilon.ico'));
    assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1]);
    const sizes = [];
    for (let i = 0; i < ico.readUInt16LE(4); i++) {
        const e = 6 + 16 * i;
        const side = ico[e] || 256;
        const image = ico.subarray(ico.readUInt32LE(e + 12), ico.readUInt32LE(e + 12) + ico.readUInt32LE(e + 8));
        assert.deepEqual(pngSize(image), [side, side]);
        sizes.push(side);
    }
    assert.deepEqual(sizes, [16, 32, 48, 256]);
});
