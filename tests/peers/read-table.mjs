// Prints one table of a Jet database as mdb-reader sees it, in the shape the tests
// also ask of mdb-export: records end with 0x1E, fields are separated by 0x1F, NULL
// is 0x02. The first record holds only the row count of the table definition.
//
//   node read-table.mjs FILE TABLE [PASSWORD]
//
// Text as is; numbers in JavaScript's shortest form; booleans 1/0; dates as
// YYYY-MM-DD HH:MM:SS (UTC); binary and OLE values as hex.
import MDBReader from "mdb-reader";
import { readFileSync } from "node:fs";

const [file, table, password] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file), password ? { password } : undefined);
const t = reader.getTable(table);
const names = t.getColumnNames();
const field = (v) => {
  if (v === null || v === undefined) return "\x02";
  if (v instanceof Date) return new Date(Math.round(v.getTime() / 1000) * 1000).toISOString().slice(0, 19).replace("T", " ");
  if (v instanceof Uint8Array) return Buffer.from(v).toString("hex");
  if (typeof v === "boolean") return v ? "1" : "0";
  return String(v);
};
let out = `${t.rowCount}\x1e`;
for (const row of t.getData())
  out += names.map((n) => field(row[n])).join("\x1f") + "\x1e";
process.stdout.write(out);
