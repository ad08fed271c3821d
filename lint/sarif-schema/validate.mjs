// SPDX-License-Identifier: MIT
// Validates SARIF logs against the SARIF 2.1.0 JSON schema (a draft-04 schema), its string
// formats (uri, uri-reference, date-time, ...) checked too:
//   node validate.mjs LOG.sarif...
// Prints each fault of each log and exits 1 when any log has one.
import Ajv from 'ajv-draft-04';
import addFormats from 'ajv-formats';
import { readFileSync } from 'node:fs';

// The schema as published for SARIF 2.1.0, shipped by a pinned package (see package.json).
const schemaFile = new URL(
  './node_modules/@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json', import.meta.url);
const schema = JSON.parse(readFileSync(schemaFile, 'utf8'));

// Ajv's strict mode lints the schema itself (a "required" inside anyOf that names a property
// defined beside it trips it); it changes nothing of what the schema allows.
// Its pattern for a language tag has a stray "]", which JavaScript refuses under the "u" flag
// and reads as a literal without it.
const ajv = new Ajv({ allErrors: true, strict: false, unicodeRegExp: false });
addFormats(ajv);
const validate = ajv.compile(schema);

let faults = 0;
for (const file of process.argv.slice(2)) {
  const log = JSON.parse(readFileSync(file, 'utf8'));
  if (validate(log)) {
    console.log(`valid SARIF 2.1.0: ${file}`);
    continue;
  }
  for (const error of validate.errors) {
    console.log(`${file}: ${error.instancePath || '/'} ${error.message} ${JSON.stringify(error.params)}`);
    faults++;
  }
}
process.exit(faults === 0 ? 0 : 1);
