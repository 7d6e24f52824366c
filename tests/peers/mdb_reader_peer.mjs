// Every table of every Access-made fixture must read in taolin-db as the npm package
// mdb-reader reads it, cell by cell. Usage: node mdb_reader_peer.mjs TAOLIN_DB_BINARY
// The fixtures or node_modules missing fail the test.
import { execFileSync } from "node:child_process";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { parseCsv } from "./csv.mjs";

const fixtures = [
  ["jackcess-empty-v2000.mdb", ""],
  ["jackcess-empty-v2003.mdb", ""],
  ["mdbreader-V2003_with-password.mdb", "password"],
  ["jackcessencrypt-db-enc.mdb", ""],
  ["jackcess-test2V2003.mdb", ""],
  ["jackcess-testUnicodeCompV2003.mdb", ""],
  ["jackcess-fixedNumericTestV2003.mdb", ""],
  ["jackcess-overflowTestV2003.mdb", ""],
  ["jackcess-indexTestV2003.mdb", ""],
  ["jackcess-testV1997.mdb", ""],
  ["jackcessencrypt-db97-enc.mdb", ""],
];

const tool = process.argv[2];
const dir = process.env.TAOLIN_FIXTURES ? join(process.env.TAOLIN_FIXTURES, "mdb") : "";
if (!dir || !existsSync(dir)) {
  console.log("FAIL TAOLIN_FIXTURES/mdb not found");
  process.exit(1);
}
let MDBReader;
try {
  MDBReader = (await import("mdb-reader")).default;
} catch (e) {
  console.log("FAIL mdb-reader is not installed (run npm ci at the repository root)");
  process.exit(1);
}

const pad = (n, w = 2) => String(n).padStart(w, "0");
function dateText(d) {
  const t = new Date(Math.round(d.getTime() / 1000) * 1000);
  return `${pad(t.getUTCFullYear(), 4)}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())} ` +
         `${pad(t.getUTCHours())}:${pad(t.getUTCMinutes())}:${pad(t.getUTCSeconds())}`;
}

// Only formatting may differ: mdb-reader gives numbers and decimal strings, so those
// compare by value (float columns to float precision); text, dates and bytes exactly.
function same(cell, value, type) {
  if (value === null || value === undefined) return cell.text === "" && !cell.quoted;
  if (typeof value === "boolean") return cell.text === (value ? "1" : "0");
  if (value instanceof Date) return cell.text === dateText(value);
  if (Buffer.isBuffer(value) || value instanceof Uint8Array)
    return cell.text === Buffer.from(value).toString("hex").toUpperCase();
  if (type === "text" || type === "memo") return cell.quoted && cell.text === value;
  if (type === "repid") return cell.text.toUpperCase() === String(value).toUpperCase();
  const a = Number(cell.text), b = Number(value);
  if (cell.text === "" || Number.isNaN(a) || Number.isNaN(b)) return cell.text === String(value);
  const tolerance = type === "float" ? 1e-6 : 1e-12;
  return Math.abs(a - b) <= tolerance * Math.max(1, Math.abs(a));
}

let failures = 0, tables = 0;
for (const [file, password] of fixtures) {
  const path = join(dir, file);
  let reader;
  try {
    reader = new MDBReader(readFileSync(path), password ? { password } : {});
  } catch (e) {
    console.log(`note: mdb-reader cannot open ${file} (${e.message}); not compared`);
    continue;
  }
  for (const name of reader.getTableNames()) {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    const data = table.getData();
    const csv = parseCsv(execFileSync(tool, ["export", path, name], {
      env: { ...process.env, TAOLIN_DB_PASSWORD: password }, maxBuffer: 1 << 28,
    }).toString("utf8"));
    tables++;
    const where = `${file} ${name}`;
    const header = csv[0].map((c) => c.text);
    if (csv.length - 1 !== data.length) {
      console.log(`FAIL ${where}: ${csv.length - 1} rows, mdb-reader ${data.length}`); failures++; continue;
    }
    // mdb-reader lists columns in the same column-number order; match by name anyway.
    for (const col of columns) {
      const c = header.indexOf(col.name);
      if (c < 0) { console.log(`FAIL ${where}: no column ${col.name}`); failures++; continue; }
      data.forEach((row, r) => {
        const cell = csv[r + 1][c];
        if (!same(cell, row[col.name], col.type)) {
          failures++;
          console.log(`FAIL ${where} row ${r} ${col.name}: ours [${cell.text.slice(0, 80)}] ` +
                      `mdb-reader [${String(row[col.name]).slice(0, 80)}]`);
        }
      });
    }
  }
}
console.log(`${tables} tables compared, ${failures} differences`);
process.exit(failures === 0 && tables > 0 ? 0 : 1);
