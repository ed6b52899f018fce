// Prometheus metrics of this machine for a prom-client registry (prom-client is an optional peer
// dependency of norvane: install it to use this module).
import type { Registry, RegistryContentType } from 'prom-client';
import type { Monitor, SamplePart } from './monitor';

/** The collectors, each a group of families (see the README for every name, type and label). */
export type CollectorName =
  | 'host' | 'cpu' | 'memory' | 'volume' | 'disk' | 'network' | 'gpu' | 'process' | 'connections' | 'services' | 'processes';

export interface RegisterMetricsOptions {
  /** Put before every metric name; `'norvane_'` when left out. `''` is refused with the `process` collector. */
  prefix?: string;
  /** Labels put on every series, e.g. `{ site: 'lab' }`. */
  labels?: Record<string, string>;
  /** The collectors to run; all but `processes` and `services` when left out (each too when its option is given). */
  collectors?: readonly CollectorName[];
  /** Per-process series (`processes_*{process,pid}`): the `top` busiest since the previous scrape, and those whose name matches `name`. */
  processes?: { top?: number; name?: RegExp | string };
  /** Each Win32 service's state and info (`service_state{service,state}`, `service_info`): seven series per service. */
  services?: boolean;
  /** Milliseconds a scrape waits for its figures; a collector not ready by then is marked failed. Default 5000. */
  deadline?: number;
  /**
   * The monitor to sample (norvane/monitor), which must give the parts the collectors read
   * (partsOfCollectors); one of the exporter's own, made for those parts, when left out.
   */
  monitor?: Pick<Monitor, 'sample'>;
  /** The Promise API (norvane/promises) for the host and CPU records, read once. */
  api?: { getHostInfo(): Promise<object>; getCpuInfo(): Promise<object> };
}

/** The names `collectors` accepts. */
export declare const COLLECTORS: readonly CollectorName[];

/** The sample parts the collectors' families read: what the exporter's own monitor is made for. */
export declare function partsOfCollectors(collectors: readonly CollectorName[]): SamplePart[];

/**
 * Adds norvane's families to `registry`, filled when the registry is read: each scrape takes one
 * monitor sample (shared by the scrapes that arrive while it runs) and serves counters as
 * counters (`cpu_seconds_total{cpu,mode}`, `network_receive_bytes_total{interface}`, ...), present
 * figures as gauges in base units (bytes, seconds, hertz, ratios 0-1), descriptive text as labels
 * of `_info` series of value 1, and its own account in `scrape_collector_duration_seconds` and
 * `scrape_collector_success` (labelled `collector`). A figure the system did not give has no series.
 *
 * @throws {TypeError} with code `ERR_INVALID_ARG_TYPE` when `registry` is not a registry.
 * @throws {TypeError | RangeError} with code `ERR_NORVANE_INVALID_OPTION` for an unknown option,
 *   collector or a value that breaks Prometheus's name rules.
 * @throws an `Error` with code `ERR_NORVANE_PROM_CLIENT_MISSING` when prom-client is not installed,
 *   and prom-client's error when a name is already registered there (nothing is then added).
 */
export declare function registerMetrics(
  registry: Registry<RegistryContentType>,
  options?: RegisterMetricsOptions,
): void;
