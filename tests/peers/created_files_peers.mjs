// Files written by taolin-db (create, import, clear) must read the same in mdb-export,
// in the npm package mdb-reader and in taolin-db export, and pass taolin-db check; with
// and without a database password (a wrong password must be refused).
//   node created_files_peers.mjs TAOLIN_DB_BINARY SOURCE_DIR
// ./test.sh installs mdb-reader and mdb-export: either missing fails the test.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseCsv } from "./csv.mjs";

const [tool, source] = process.argv.slice(2);
let MDBReader;
try {
  MDBReader = (await import("mdb-reader")).default;
} catch {
  console.log("FAIL mdb-reader is not installed (run npm ci at the repository root)");
  process.exit(1);
}
if (spawnSync("mdb-export", ["--version"]).error) {
  console.log("FAIL mdb-export (mdbtools) is not installed");
  process.exit(1);
}

// The database password of the build's settings (client.ini, TAOLIN_BUILD_DIR/src):
// the locked file carries the password the client's own data.mdb has. Never printed.
function databasePassword() {
  const ini = readFileSync(join(process.env.TAOLIN_BUILD_DIR ?? "", "src", "client.ini"), "utf8");
  let section = "";
  for (const raw of ini.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith("[")) section = line.slice(1, line.indexOf("]")).trim().toLowerCase();
    else if (section === "database" && /^password\s*=/i.test(line))
      return line.slice(line.indexOf("=") + 1).trim().replace(/^"(.*)"$/, "$1");
  }
  throw new Error("client.ini has no database password");
}

const dir = mkdtempSync(join(tmpdir(), "taolin-created-"));
let failures = 0;
const fail = (msg) => { failures++; console.log("FAIL " + msg); };

function tool_(args, password, expectFail = false) {
  const r = spawnSync(tool, args, { env: { ...process.env, TAOLIN_DB_PASSWORD: password ?? "" }, maxBuffer: 1 << 28 });
  if ((r.status !== 0) !== expectFail)
    fail(`taolin-db ${args.join(" ")} exited ${r.status}: ${r.stdout}${r.stderr}`);
  return r.stdout.toString("utf8");
}

const pad = (n, w = 2) => String(n).padStart(w, "0");
const dateText = (d) => {
  const t = new Date(Math.round(d.getTime() / 1000) * 1000);
  return `${pad(t.getUTCFullYear(), 4)}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())} ` +
         `${pad(t.getUTCHours())}:${pad(t.getUTCMinutes())}:${pad(t.getUTCSeconds())}`;
};
const near = (a, b, type) => {
  const x = Number(a), y = Number(b);
  return !Number.isNaN(x) && !Number.isNaN(y) && Math.abs(x - y) <= (type === "float" ? 1e-6 : 1e-12) * Math.max(1, Math.abs(x));
};

// Our cell against mdb-reader's value.
function sameAsReader(cell, v, type) {
  if (v === null || v === undefined) return cell.text === "" && !cell.quoted;
  if (typeof v === "boolean") return cell.text === (v ? "1" : "0");
  if (v instanceof Date) return cell.text === dateText(v);
  if (v instanceof Uint8Array) return cell.text === Buffer.from(v).toString("hex").toUpperCase();
  if (typeof v === "string" && (type === "text" || type === "memo")) return cell.quoted && cell.text === v;
  return cell.text === String(v) || near(cell.text, v, type);
}

// Our cell against mdb-export's (dates in the same form, binary as hex).
function sameAsMdbExport(ours, theirs, type) {
  if (ours.text === theirs.text) return true;
  if (type === "memo" && ours.quoted && ours.text === "" && !theirs.quoted) return true; // mdbtools prints an empty memo as NULL
  if (type === "binary") return theirs.text === "" && ours.text.startsWith("00"); // mdbtools stops at a leading zero byte
  return near(ours.text, theirs.text, type);
}

function compare(file, table, password) {
  const where = `${file.split("/").pop()} ${table}`;
  const ours = parseCsv(tool_(["export", file, table], password));
  const reader = new MDBReader(readFileSync(file), password ? { password } : {});
  const t = reader.getTable(table);
  const data = t.getData();
  const columns = t.getColumns();
  if (ours.length - 1 !== data.length || t.rowCount !== data.length)
    fail(`${where}: ${ours.length - 1} rows, mdb-reader ${data.length} (row count ${t.rowCount})`);
  const mdb = parseCsv(execFileSync("mdb-export", ["-T", "%Y-%m-%d %H:%M:%S", "-b", "hex", file, table],
                                    { maxBuffer: 1 << 28 }).toString("utf8"));
  if (mdb.length !== ours.length) fail(`${where}: mdb-export gives ${mdb.length - 1} rows`);
  columns.forEach((col, c) => {
    if (ours[0][c].text !== col.name) fail(`${where}: column ${c} is ${ours[0][c].text}, mdb-reader ${col.name}`);
    data.forEach((row, r) => {
      const cell = ours[r + 1][c];
      if (!sameAsReader(cell, row[col.name], col.type))
        fail(`${where} row ${r} ${col.name}: ours [${cell.text.slice(0, 60)}] mdb-reader [${String(row[col.name]).slice(0, 60)}]`);
      if (mdb[r + 1] && !sameAsMdbExport(cell, mdb[r + 1][c], col.type))
        fail(`${where} row ${r} ${col.name}: ours [${cell.text.slice(0, 60)}] mdb-export [${mdb[r + 1][c].text.slice(0, 60)}]`);
    });
  });
  const check = tool_(["check", file], password);
  if (!check.includes("consistent")) fail(`${where}: check: ${check}`);
}

const demo = join(source, "tools/demo");
const data = join(source, "tests/peers/data");
// Long memos: over 8 KB of Chinese (a chain of LVAL rows) and a Latin one of one LVAL row.
// Then texts that start with U+FEFF, whose UCS-2 bytes FF FE mark a compressed value.
const memoRows = `名称,备注,日期\r\n"long memo","${"详细说明。".repeat(1800)}",2026-01-02 03:04:05\r\n` +
                 `"latin","${"abc".repeat(900)}",\r\n` +
                 `"\uFEFF标记","\uFEFF${"长".repeat(1500)}",2026-01-03 00:00:00\r\n` +
                 `"\uFEFFabc","\uFEFF",2026-01-04 00:00:00\r\n`;
writeFileSync(join(dir, "memo.csv"), memoRows);

for (const password of ["", databasePassword()]) {
  const file = join(dir, password ? "locked.mdb" : "open.mdb");
  tool_(["create", file, "--schema", join(demo, "schema.sql")], password);
  for (const t of ["MirtUser", "ansa", "ansb"]) tool_(["import", file, t, join(demo, `${t}.csv`)], password);
  rmSync(file);
  // The same schema plus a table with every type, built up with imports and a clear.
  writeFileSync(join(dir, "schema.sql"), readFileSync(join(demo, "schema.sql"), "utf8") + ";\n" +
                readFileSync(join(data, "every_type.sql"), "utf8"));
  tool_(["create", file, "--schema", join(dir, "schema.sql")], password);
  for (const t of ["MirtUser", "ansa", "ansb"]) tool_(["import", file, t, join(demo, `${t}.csv`)], password);
  // every_type has a primary key, a text index and a unique descending index.
  for (const csv of [join(data, "every_type.csv"), join(dir, "memo.csv")]) tool_(["import", file, "every_type", csv], password);
  tool_(["import", file, "every_type", join(data, "every_type.csv")], password, true); // 按长整 is unique
  tool_(["clear", file, "ansb"], password);
  tool_(["import", file, "ansb", join(demo, "ansb.csv")], password);
  for (const t of ["MirtUser", "ansa", "ansb", "every_type"]) compare(file, t, password);
  if (password) {
    tool_(["export", file, "MirtUser"], "wrong", true);
    // mdb-reader does not enforce a Jet 4 password, but it decodes the stored one.
    const stored = new MDBReader(readFileSync(file)).getPassword();
    if (stored !== password) fail("mdb-reader decodes another password than the one written");
  }
}
rmSync(dir, { recursive: true, force: true });
console.log(failures === 0 ? "all created files agree" : `${failures} differences`);
process.exit(failures === 0 ? 0 : 1);
