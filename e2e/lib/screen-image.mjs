// Pictures of the app's window as a person sees it: the pixels come from the
// private Xvfb's screen file, not from WebDriver (whose screenshot can stall
// while the web view draws without compositing), and are written as PNG.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { crc32, deflateSync } from "node:zlib";

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An 8-bit RGB PNG of `pixels` (0xRRGGBB values, row by row). */
export function encodePng(pixels, width, height) {
  // Each row with the "sub" filter: flat areas of the interface become zeros.
  const raw = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y++) {
    const row = y * (1 + width * 3);
    raw[row] = 1;
    let [pr, pg, pb] = [0, 0, 0];
    for (let x = 0; x < width; x++) {
      const p = pixels[y * width + x];
      const [r, g, b] = [(p >>> 16) & 0xff, (p >>> 8) & 0xff, p & 0xff];
      const at = row + 1 + x * 3;
      raw[at] = (r - pr) & 0xff;
      raw[at + 1] = (g - pg) & 0xff;
      raw[at + 2] = (b - pb) & 0xff;
      [pr, pg, pb] = [r, g, b];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, standard filters, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** `pixels` scaled down to `width` (aspect kept), each new pixel the mean of the area it covers. */
export function shrink(pixels, width, height, toWidth) {
  if (toWidth >= width) return { pixels, width, height };
  const toHeight = Math.round((height * toWidth) / width);
  const out = new Uint32Array(toWidth * toHeight);
  for (let y = 0; y < toHeight; y++) {
    const [y0, y1] = [Math.floor((y * height) / toHeight), Math.max(Math.floor(((y + 1) * height) / toHeight), Math.floor((y * height) / toHeight) + 1)];
    for (let x = 0; x < toWidth; x++) {
      const [x0, x1] = [Math.floor((x * width) / toWidth), Math.max(Math.floor(((x + 1) * width) / toWidth), Math.floor((x * width) / toWidth) + 1)];
      let [r, g, b, n] = [0, 0, 0, 0];
      for (let sy = y0; sy < y1; sy++)
        for (let sx = x0; sx < x1; sx++) {
          const p = pixels[sy * width + sx];
          r += (p >>> 16) & 0xff;
          g += (p >>> 8) & 0xff;
          b += p & 0xff;
          n++;
        }
      out[y * toWidth + x] = (Math.round(r / n) << 16) | (Math.round(g / n) << 8) | Math.round(b / n);
    }
  }
  return { pixels: out, width: toWidth, height: toHeight };
}

/**
 * Saves the app's window (its rectangle on the private screen) as a PNG at
 * `file`; with `width`, scaled down to that many pixels across.
 */
export async function saveWindowPicture(env, app, file, { width } = {}) {
  const rect = await app.windowRect();
  const area = { x: Math.max(rect.x, 0), y: Math.max(rect.y, 0), width: rect.width, height: rect.height };
  let picture = { pixels: env.screenPixels(area), width: area.width, height: area.height };
  if (width) picture = shrink(picture.pixels, picture.width, picture.height, width);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, encodePng(picture.pixels, picture.width, picture.height));
  return file;
}
