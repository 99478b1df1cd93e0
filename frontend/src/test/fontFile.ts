// The characters a font file maps to glyphs, read from its character map
// ("cmap", formats 4 and 12), for the checks of the fonts the page embeds.
// Reads plain TrueType/OpenType files and both web wrappings: WOFF (each
// table on its own, zlib-packed when that is shorter) and WOFF2 (all tables
// in one Brotli stream; the character map is never transformed there).
import { brotliDecompressSync, inflateSync } from "node:zlib";

// The WOFF2 table directory names common tables by their index in this list.
const WOFF2_TAGS = [
  "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "cvt ", "fpgm", "glyf", "loca", "prep", "CFF ", "VORG",
  "EBDT", "EBLC", "gasp", "hdmx", "kern", "LTSH", "PCLT", "VDMX", "vhea", "vmtx", "BASE", "GDEF", "GPOS", "GSUB", "EBSC",
  "JSTF", "MATH", "CBDT", "CBLC", "COLR", "CPAL", "SVG ", "sbix", "acnt", "avar", "bdat", "bloc", "bsln", "cvar", "fdsc",
  "feat", "fmtx", "fvar", "gvar", "hsty", "just", "lcar", "mort", "morx", "opbd", "prop", "trak", "Zapf", "Silf", "Glat",
  "Gloc", "Feat", "Sill",
];

function tag(b: Buffer, at: number): string {
  return b.toString("latin1", at, at + 4);
}

function cmapOfWoff(b: Buffer): Buffer {
  const count = b.readUInt16BE(12);
  for (let i = 0; i < count; i++) {
    const at = 44 + i * 20;
    if (tag(b, at) !== "cmap") continue;
    const offset = b.readUInt32BE(at + 4), packed = b.readUInt32BE(at + 8), length = b.readUInt32BE(at + 12);
    const raw = b.subarray(offset, offset + packed);
    return packed < length ? inflateSync(raw) : raw;
  }
  throw new Error("the font has no character map");
}

function cmapOfWoff2(b: Buffer): Buffer {
  const count = b.readUInt16BE(12);
  const packed = b.readUInt32BE(20);
  let p = 48;
  const base128 = () => {
    let v = 0;
    for (let i = 0; i < 5; i++) {
      const c = b[p++];
      v = v * 128 + (c & 0x7f);
      if ((c & 0x80) === 0) return v;
    }
    throw new Error("a WOFF2 length runs past five bytes");
  };
  const tables: { tag: string; length: number }[] = [];
  for (let i = 0; i < count; i++) {
    const flags = b[p++];
    let name: string;
    if ((flags & 0x3f) === 0x3f) {
      name = tag(b, p);
      p += 4;
    } else {
      name = WOFF2_TAGS[flags & 0x3f];
    }
    const version = flags >> 6;
    const length = base128();
    // glyf and loca are transformed at version 0, every other table at any other version.
    const transformed = name === "glyf" || name === "loca" ? version === 0 : version !== 0;
    tables.push({ tag: name, length: transformed ? base128() : length });
  }
  const data = brotliDecompressSync(b.subarray(p, p + packed));
  let at = 0;
  for (const t of tables) {
    if (t.tag === "cmap") return data.subarray(at, at + t.length);
    at += t.length;
  }
  throw new Error("the font has no character map");
}

function cmapOfSfnt(b: Buffer): Buffer {
  const count = b.readUInt16BE(4);
  for (let i = 0; i < count; i++) {
    const at = 12 + i * 16;
    if (tag(b, at) === "cmap") return b.subarray(b.readUInt32BE(at + 8), b.readUInt32BE(at + 8) + b.readUInt32BE(at + 12));
  }
  throw new Error("the font has no character map");
}

/** Every code point the font's character map sends to a glyph other than the missing-glyph box. */
export function fontCodePoints(file: Buffer): Set<number> {
  const signature = tag(file, 0);
  const cmap = signature === "wOF2" ? cmapOfWoff2(file) : signature === "wOFF" ? cmapOfWoff(file) : cmapOfSfnt(file);
  const out = new Set<number>();
  const subtables = cmap.readUInt16BE(2);
  for (let i = 0; i < subtables; i++) {
    const at = cmap.readUInt32BE(4 + i * 8 + 4);
    const format = cmap.readUInt16BE(at);
    if (format === 4) {
      const segments = cmap.readUInt16BE(at + 6) / 2;
      const ends = at + 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2, ranges = deltas + segments * 2;
      for (let s = 0; s < segments; s++) {
        const end = cmap.readUInt16BE(ends + 2 * s), start = cmap.readUInt16BE(starts + 2 * s);
        const delta = cmap.readInt16BE(deltas + 2 * s), range = cmap.readUInt16BE(ranges + 2 * s);
        for (let c = start; c <= end && c !== 0xffff; c++) {
          let glyph = range === 0 ? c : cmap.readUInt16BE(ranges + 2 * s + range + 2 * (c - start));
          if (range !== 0 && glyph === 0) continue;
          glyph = (glyph + delta) & 0xffff;
          if (glyph !== 0) out.add(c);
        }
      }
    } else if (format === 12) {
      const groups = cmap.readUInt32BE(at + 12);
      for (let g = 0; g < groups; g++) {
        const start = cmap.readUInt32BE(at + 16 + g * 12), end = cmap.readUInt32BE(at + 20 + g * 12);
        const first = cmap.readUInt32BE(at + 24 + g * 12);
        for (let c = start; c <= end; c++) if (first + (c - start) !== 0) out.add(c);
      }
    }
  }
  return out;
}

/** Reads a CSS unicode-range ("U+0600-06FF,U+FB50-FDFF"); true when it holds `cp`. */
export function inUnicodeRange(range: string, cp: number): boolean {
  return range.split(",").some((part) => {
    const m = /U\+([0-9A-F?]+)(?:-([0-9A-F]+))?/i.exec(part.trim());
    if (!m) return false;
    const low = parseInt(m[1].replace(/\?/g, "0"), 16);
    const high = m[2] ? parseInt(m[2], 16) : parseInt(m[1].replace(/\?/g, "F"), 16);
    return cp >= low && cp <= high;
  });
}
