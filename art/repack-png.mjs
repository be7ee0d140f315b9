// Rewrites PNG files smaller without changing a pixel: rsvg-convert writes
// them with one fixed row filter and light compression, so each row is
// re-filtered with the filter that suits it best and the whole image is
// deflated at the highest level. Colour images without any transparency lose
// their alpha channel.
//   node art/repack-png.mjs <image.png>...
import { readFileSync, writeFileSync } from 'node:fs';
import { deflateSync, inflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(buf) {
    let c = 0xffffffff;
    for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function chunks(buf) {
    const list = [];
    for (let o = 8; o < buf.length;) {
        const len = buf.readUInt32BE(o);
        list.push({ type: buf.toString('latin1', o + 4, o + 8), data: buf.subarray(o + 8, o + 8 + len) });
        o += 12 + len;
    }
    return list;
}

function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

const paeth = (a, b, c) => {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
};

/** Undoes the row filters: returns the raw rows, each without its filter byte. */
function unfilter(data, width, height, bpp) {
    const stride = width * bpp;
    const out = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const type = data[y * (stride + 1)];
        const src = y * (stride + 1) + 1, dst = y * stride;
        for (let x = 0; x < stride; x++) {
            const a = x >= bpp ? out[dst + x - bpp] : 0;
            const b = y > 0 ? out[dst - stride + x] : 0;
            const c = x >= bpp && y > 0 ? out[dst - stride + x - bpp] : 0;
            const v = data[src + x];
            out[dst + x] = (v + [0, a, b, (a + b) >> 1, paeth(a, b, c)][type]) & 255;
        }
    }
    return out;
}

/** Filters each row with the filter giving the smallest sum of absolute values. */
function filter(raw, width, height, bpp) {
    const stride = width * bpp;
    const out = Buffer.alloc((stride + 1) * height);
    const row = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        let best = null, bestType = 0, bestScore = Infinity;
        for (let type = 0; type < 5; type++) {
            let score = 0;
            for (let x = 0; x < stride; x++) {
                const i = y * stride + x;
                const a = x >= bpp ? raw[i - bpp] : 0;
                const b = y > 0 ? raw[i - stride] : 0;
                const c = x >= bpp && y > 0 ? raw[i - stride - bpp] : 0;
                const v = (raw[i] - [0, a, b, (a + b) >> 1, paeth(a, b, c)][type]) & 255;
                row[x] = v;
                score += v < 128 ? v : 256 - v;
            }
            if (score < bestScore) { bestScore = score; bestType = type; best = Buffer.from(row); }
        }
        out[y * (stride + 1)] = bestType;
        best.copy(out, y * (stride + 1) + 1);
    }
    return out;
}

for (const file of process.argv.slice(2)) {
    const buf = readFileSync(file);
    if (!buf.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${file} is not a PNG image`);
    const list = chunks(buf);
    const ihdr = Buffer.from(list[0].data);
    const width = ihdr.readUInt32BE(0), height = ihdr.readUInt32BE(4);
    const depth = ihdr[8], colour = ihdr[9], interlace = ihdr[12];
    if (depth !== 8 || (colour !== 6 && colour !== 2) || interlace !== 0) {
        console.log(`${file}: left as it is (not 8-bit RGB or RGBA)`);
        continue;
    }
    let bpp = colour === 6 ? 4 : 3;
    let raw = unfilter(inflateSync(Buffer.concat(list.filter((c) => c.type === 'IDAT').map((c) => c.data))), width, height, bpp);
    if (bpp === 4) {
        let opaque = true;
        for (let i = 3; i < raw.length && opaque; i += 4) opaque = raw[i] === 255;
        if (opaque) {
            const rgb = Buffer.alloc(width * height * 3);
            for (let i = 0, j = 0; i < raw.length; i += 4, j += 3) raw.copy(rgb, j, i, i + 3);
            raw = rgb;
            bpp = 3;
            ihdr[9] = 2;
        }
    }
    const idat = deflateSync(filter(raw, width, height, bpp), { level: 9, memLevel: 9 });
    const png = Buffer.concat([SIGNATURE, chunk('IHDR', ihdr), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]);
    if (png.length < buf.length) writeFileSync(file, png);
    console.log(`${file}: ${buf.length} -> ${Math.min(png.length, buf.length)} bytes`);
}
