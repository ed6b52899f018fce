// OpenTelemetry metrics of this machine on a meter of the caller's (@opentelemetry/api is an
// optional peer dependency of norvane: whoever makes the meter has it).
import type { Meter, MeterProvider } from '@opentelemetry/api';
import type { Monitor, SamplePart } from './monitor';

export interface RegisterHostMetricsOptions {
  /** The monitor to sample (norvane/monitor), which must give PARTS; one of this module's own, made for them, when left out. */
  monitor?: Pick<Monitor, 'sample'>;
  /** The Promise API (norvane/promises) for the host and CPU records, read once. */
  api?: { getHostInfo(): Promise<object>; getCpuInfo(): Promise<object> };
  /** Milliseconds a collection waits for its reading; instruments of a late reading observe nothing. Default 5000. */
  deadline?: number;
  /** Also `norvane.service.state`: 1 for each Win32 service's state, 0 for the six others. */
  services?: boolean;
}

export interface HostMetrics {
  /** Takes no further readings (the instruments observe nothing more) and closes the monitor made here. */
  close(): void;
}

/** The names of the instruments, by the semantic conventions for system and process metrics. */
export declare const INSTRUMENTS: readonly string[];
/** The instruments the `services` option adds. */
export declare const SERVICE_INSTRUMENTS: readonly string[];

/** The sample parts the instruments read: what the monitor made here is made for. */
export declare const PARTS: readonly SamplePart[];

/**
 * Creates observable instruments on `meterProviderOrMeter` (a meter named `norvane` when given a
 * provider), observed by one batch callback: one monitor reading per collection. Cumulative
 * figures are counters (`system.cpu.time` with `cpu.mode` and `cpu.logical_number`,
 * `system.network.io`, `system.disk.io`, `process.cpu.time`, ...), present ones up-down
 * counters or gauges (`system.memory.usage` with `system.memory.state`,
 * `system.filesystem.usage`, `system.cpu.utilization`, ...), in seconds, bytes (`By`) and
 * ratios (`1`). A figure the system does not give is not observed.
 *
 * @throws {TypeError} with code `ERR_INVALID_ARG_TYPE` when the first argument is neither.
 * @throws {TypeError | RangeError} with code `ERR_NORVANE_INVALID_OPTION` for an unknown option or a bad value.
 */
export declare function registerHostMetrics(
  meterProviderOrMeter: MeterProvider | Meter,
  options?: RegisterHostMetricsOptions,
): HostMetrics;
