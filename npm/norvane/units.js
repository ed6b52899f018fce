// The units the records are given in, turned into base units: the report and the metrics both
// start from these, so that a figure is converted in one place only.
//
// The records count in binary units: MB is 2^20 bytes, GiB 2^30 and KiB 2^10. Sizes in MB and GiB
// were rounded down to whole units by the collector (memory, volumes); the GPU's MB, the process's
// MB and the network's KiB carry two decimals or more, so their bytes are rounded to a whole byte.
'use strict';

const KIB = 1024;
const MIB = 1024 * 1024;
const GIB = 1024 * 1024 * 1024;

function bytesFromKiB(kib) {
  return Math.round(kib * KIB);
}

function bytesFromMB(mb) {
  return Math.round(mb * MIB);
}

function bytesFromGiB(gib) {
  return gib * GIB;
}

// Percentages (0-100) as ratios (0-1).
function ratioFromPercent(percent) {
  return percent / 100;
}

// The clock is read in whole MHz and given in GHz in single precision (3600 MHz arrives as
// 3.5999999046325684): rounding back to whole MHz gives the exact figure that was read.
function hertzFromGHz(ghz) {
  return Math.round(ghz * 1000) * 1e6;
}

module.exports = { bytesFromKiB, bytesFromMB, bytesFromGiB, ratioFromPercent, hertzFromGHz };
