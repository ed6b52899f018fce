// The same user's script as an ES module: named imports from both entries.
import { getHostInfo, getMemoryInfo } from 'norvane';
import { getCpuInfo, getProcessInfo } from 'norvane/promises';

const cpu = await getCpuInfo();
const rejection = await getProcessInfo('x').catch((e) => ({ code: e.code }));
// Dates travel as { date: milliseconds }, as in use.js.
function dates(key, value) {
  return this[key] instanceof Date ? { date: this[key].getTime() } : value;
}
console.log(JSON.stringify({ ok: true, host: getHostInfo(), memory: getMemoryInfo(), cpu, rejection }, dates));
