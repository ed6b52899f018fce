// A user's script in a fresh project that installed the package's tarball: prints, as one JSON
// line, what require('norvane') and require('norvane/promises') give, or the error they throw.
'use strict';
// Dates travel as { date: milliseconds }, so that the checks can tell a Date from a string.
function dates(key, value) {
  return this[key] instanceof Date ? { date: this[key].getTime() } : value;
}
function failure(e) {
  return { ok: false, code: e.code, message: e.message };
}
let norvane;
let promises;
try {
  norvane = require('norvane');
} catch (e) {
  let promisesError;
  try {
    require('norvane/promises');
  } catch (e2) {
    promisesError = failure(e2);
  }
  console.log(JSON.stringify({ ...failure(e), promises: promisesError, version: require('norvane/package.json').version }));
  process.exit(0);
}
promises = require('norvane/promises');
const names = Object.keys(norvane);
const args = (name) => (name === 'getProcessInfo' ? [process.pid] : []);
const sync = names.map((name) => norvane[name](...args(name)));
Promise.all(names.map((name) => promises[name](...args(name)))).then(async (promised) => {
  let rejection;
  await promises.getProcessInfo('x').catch((e) => (rejection = failure(e)));
  console.log(
    JSON.stringify({
      ok: true,
      version: require('norvane/package.json').version,
      names,
      promiseNames: Object.keys(promises),
      sync,
      promised,
      rejection,
      resolved: [require.resolve('norvane'), require.resolve('norvane/promises')],
    }, dates),
  );
});
