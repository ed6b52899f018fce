// The parts of a monitor sample a program can ask for (createMonitor({ parts })), named as the
// sample's own keys, in its key order. The extension keeps the same list
// (norvane_core/src/monitor/sample_parts.h), which the monitor suite checks against this one. A
// part not asked for is absent from the sample, and its platform calls are not made.
'use strict';

const SAMPLE_PARTS = Object.freeze(['cpu', 'memory', 'processes', 'interfaces', 'network', 'disks', 'volumes', 'gpus', 'gpuProcesses', 'temperatures', 'power']);

module.exports = { SAMPLE_PARTS };
