// node crosscheck.mjs FILE.mdb
// Prints every user table of the file as read by mdb-reader (an
// independent reader of Jet files), as JSON: per table its name, columns
// and rows; dates as milliseconds from 1970 (UTC), binary values as the
// SHA-256 of their bytes.
import { readFileSync } from "node:fs";
import { createHash } from "node:crypto";
import MDBReader from "mdb-reader";

const reader = new MDBReader(readFileSync(process.argv[2]));
const out = [];
for (const name of reader.getTableNames()) {
  const table = reader.getTable(name);
  const columns = table.getColumns().map((c) => ({ name: c.name, type: c.type }));
  const rows = table.getData().map((row) =>
    columns.map((c) => {
      const v = row[c.name];
      if (v === null || v === undefined) return null;
      if (v instanceof Date) return { date: v.getTime() };
      if (Buffer.isBuffer(v)) return { sha256: createHash("sha256").update(v).digest("hex") };
      return v;
    })
  );
  out.push({ name, columns, rows });
}
process.stdout.write(JSON.stringify(out));
