// Packs PNG images into one Windows icon file (.ico). Each image is stored as
// a PNG entry, which Windows reads for every size since Vista.
//   node art/make-ico.mjs <out.ico> <image.png>...
import { readFileSync, writeFileSync } from 'node:fs';

const [out, ...inputs] = process.argv.slice(2);
if (!out || inputs.length === 0) {
    console.error('usage: node art/make-ico.mjs <out.ico> <image.png>...');
    process.exit(2);
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const images = inputs.map((file) => {
    const data = readFileSync(file);
    if (!data.subarray(0, 8).equals(PNG_SIGNATURE) || data.toString('latin1', 12, 16) !== 'IHDR') {
        throw new Error(`${file} is not a PNG image`);
    }
    const width = data.readUInt32BE(16);
    const height = data.readUInt32BE(20);
    if (width > 256 || height > 256) throw new Error(`${file} is larger than 256 pixels`);
    return { data, width, height };
}).sort((a, b) => a.width - b.width);

const header = Buffer.alloc(6);
header.writeUInt16LE(0, 0); // reserved
header.writeUInt16LE(1, 2); // type: icon
header.writeUInt16LE(images.length, 4);

let offset = 6 + 16 * images.length;
const entries = images.map(({ data, width, height }) => {
    const e = Buffer.alloc(16);
    e.writeUInt8(width === 256 ? 0 : width, 0); // 0 stands for 256
    e.writeUInt8(height === 256 ? 0 : height, 1);
    e.writeUInt8(0, 2); // no palette
    e.writeUInt8(0, 3); // reserved
    e.writeUInt16LE(1, 4); // colour planes
    e.writeUInt16LE(32, 6); // bits per pixel
    e.writeUInt32LE(data.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += data.length;
    return e;
});

writeFileSync(out, Buffer.concat([header, ...entries, ...images.map((i) => i.data)]));
