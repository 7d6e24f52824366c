// CSV as taolin-db and mdb-export write it, shared by the peer scripts.
// RFC 4180 with a flag per cell telling a quoted value (so NULL and "" differ).
export function parseCsv(s) {
  const rows = [];
  let row = [], text = "", quoted = false, i = 0, started = false;
  const endCell = () => { row.push({ text, quoted }); text = ""; quoted = false; };
  while (i < s.length) {
    const c = s[i];
    started = true;
    if (c === '"' && text === "" && !quoted) {
      quoted = true;
      for (i++; i < s.length; i++) {
        if (s[i] === '"') {
          if (s[i + 1] === '"') { text += '"'; i++; } else { i++; break; }
        } else text += s[i];
      }
    } else if (c === ",") { endCell(); i++; }
    else if (c === "\r" || c === "\n") {
      i += c === "\r" && s[i + 1] === "\n" ? 2 : 1;
      endCell(); rows.push(row); row = []; started = false;
    } else { text += c; i++; }
  }
  if (started) { endCell(); rows.push(row); }
  return rows;
}
