// A private X display whose screen can be read back: Xvfb keeps its frame
// buffer in an XWD file (-fbdir), read here as RGB pixels and saved as PNG.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync, crc32 } from "node:zlib";

function freeDisplay() {
  for (let n = 400 + Math.floor(Math.random() * 200); n < 700; n++)
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  throw new Error("no free X display number");
}

export async function startScreen({ width = 1920, height = 1080 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "tvr-screen-"));
  const number = freeDisplay();
  const xvfb = spawn("Xvfb", [`:${number}`, "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-fbdir", dir], {
    stdio: "ignore",
  });
  const deadline = Date.now() + 15000;
  while (!existsSync(`/tmp/.X11-unix/X${number}`)) {
    if (Date.now() > deadline || xvfb.exitCode !== null) throw new Error("Xvfb did not start");
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    display: `:${number}`,
    capture: () => readXwd(join(dir, "Xvfb_screen0")),
    stop() {
      xvfb.kill("SIGTERM");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The frame buffer as { width, height, rgb } (3 bytes a pixel).
function readXwd(path) {
  const file = readFileSync(path);
  const field = (i) => file.readUInt32BE(i * 4); // the header is big-endian
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine] = [0, 4, 5, 7, 11, 12].map(field);
  const [redMask, greenMask, blueMask, colours] = [14, 15, 16, 19].map(field);
  if (bitsPerPixel !== 32) throw new Error(`unexpected ${bitsPerPixel} bits a pixel`);
  const start = headerSize + colours * 12;
  // 8-bit channels at the place of their mask's lowest bit.
  const channel = (pixel, mask) => ((pixel & mask) >>> (31 - Math.clz32(mask & -mask))) & 0xff;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * 4;
      const pixel = byteOrder === 0 ? file.readUInt32LE(at) : file.readUInt32BE(at);
      const out = (y * width + x) * 3;
      rgb[out] = channel(pixel, redMask);
      rgb[out + 1] = channel(pixel, greenMask);
      rgb[out + 2] = channel(pixel, blueMask);
    }
  }
  return { width, height, rgb };
}

export function crop(image, { x, y, width, height }) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let row = 0; row < height; row++) {
    const from = ((y + row) * image.width + x) * 3;
    image.rgb.copy(rgb, row * width * 3, from, from + width * 3);
  }
  return { width, height, rgb };
}

// How many pixels are within `tolerance` of the colour "#rrggbb" in every channel.
export function countColour(image, hex, tolerance = 12) {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let count = 0;
  for (let i = 0; i < image.rgb.length; i += 3) {
    if (want.every((value, c) => Math.abs(image.rgb[i + c] - value) <= tolerance)) count++;
  }
  return count;
}

export function writePng(path, { width, height, rgb }) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  const rows = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y++) rgb.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  writeFileSync(
    path,
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk("IHDR", header),
      chunk("IDAT", deflateSync(rows)),
      chunk("IEND", Buffer.alloc(0)),
    ]),
  );
}
