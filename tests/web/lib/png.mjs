// Reads the PNG files a browser's screenshot gives (8 bits a channel, gray, RGB
// or RGBA, with or without alpha, not interlaced) into { width, height, pixel(x, y) }.
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

function paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

export function decodePng(buffer) {
    if (buffer.length < 8 || !buffer.subarray(0, 8).equals(SIGNATURE)) throw new Error('png: not a PNG file');
    let width = 0, height = 0, depth = 0, colour = 0, interlace = 0;
    const data = [];
    for (let at = 8; at + 8 <= buffer.length;) {
        const length = buffer.readUInt32BE(at);
        const type = buffer.toString('latin1', at + 4, at + 8);
        const body = buffer.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            depth = body[8];
            colour = body[9];
            interlace = body[12];
        } else if (type === 'IDAT') data.push(body);
        else if (type === 'IEND') break;
        at += 12 + length;
    }
    const channels = CHANNELS[colour];
    if (!width || depth !== 8 || !channels || interlace)
        throw new Error(`png: only 8-bit, non-interlaced gray/RGB/RGBA is read (depth ${depth}, colour type ${colour}, interlace ${interlace})`);
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels;
    if (raw.length < height * (stride + 1)) throw new Error('png: the image data is cut short');
    const out = Buffer.alloc(height * stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const row = y * stride;
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? out[row + i - channels] : 0;
            const up = y > 0 ? out[row - stride + i] : 0;
            const upLeft = y > 0 && i >= channels ? out[row - stride + i - channels] : 0;
            let v = src[i];
            switch (filter) {
                case 0: break;
                case 1: v += left; break;
                case 2: v += up; break;
                case 3: v += (left + up) >> 1; break;
                case 4: v += paeth(left, up, upLeft); break;
                default: throw new Error(`png: row ${y} has an unknown filter ${filter}`);
            }
            out[row + i] = v & 255;
        }
    }
    return {
        width,
        height,
        // [r, g, b] at integer pixel (x, y), clamped to the image.
        pixel(x, y) {
            const cx = Math.min(width - 1, Math.max(0, Math.round(x)));
            const cy = Math.min(height - 1, Math.max(0, Math.round(y)));
            const at = cy * stride + cx * channels;
            return channels < 3 ? [out[at], out[at], out[at]] : [out[at], out[at + 1], out[at + 2]];
        },
    };
}
