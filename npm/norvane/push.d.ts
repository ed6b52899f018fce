// Pushing this machine's metrics over OTLP/HTTP (protobuf) to a time-series receiver, with a
// bounded queue that keeps what the receiver did not take.
import type { Monitor } from './monitor';

export interface PushOptions {
  /** The receiver's OTLP/HTTP metrics address, e.g. `http://host:8428/opentelemetry/v1/metrics`. */
  url: string;
  /** Seconds between samples, 0.1 to 2147483. Default 10. */
  interval?: number;
  /** The `host.id` resource attribute: this machine's name in the fleet. Absent when left out. */
  id?: string;
  /** More resource attributes, all strings; they win over `service.name`, `host.name` and `host.id`. */
  attributes?: Record<string, string>;
  /** Bytes of encoded points the queue holds at most (default 64 MiB); beyond it the oldest are dropped and counted. */
  maxQueueBytes?: number;
  /**
   * A file that keeps what waits (written every 10 s while anything waits, and by stop()), sent
   * first by the next pusher started with it; removed once empty.
   * @throws {Error} with code `ERR_NORVANE_INVALID_QUEUE_FILE` at start when the file is not one of a queue.
   */
  queueFile?: string;
  /** Milliseconds stop() tries to send what is left, 0 to 600000. Default 5000. */
  grace?: number;
  /** The monitor to sample (norvane/monitor); one of this module's own when left out. */
  monitor?: Pick<Monitor, 'sample'>;
  /** The Promise API (norvane/promises) for the host and CPU records, read once. */
  api?: { getHostInfo(): Promise<object>; getCpuInfo(): Promise<object> };
  /** Called with each failed request (the points stay queued) or refused one (they are dropped and counted). */
  onError?: (error: Error) => void;
}

export interface PushStats {
  /** Samples taken. */
  samples: number;
  /** Points the receiver took. */
  sent: number;
  /** Points dropped, the oldest first, when the queue was full. */
  dropped: number;
  /** Points the receiver refused for good (a 4xx answer other than 408 and 429). */
  rejected: number;
  /** Requests that failed and were tried again later. */
  failures: number;
  queuedBatches: number;
  queuedPoints: number;
  queuedBytes: number;
  /** Whether the last request failed and the next waits its back-off. */
  backingOff: boolean;
}

export interface Push {
  stats(): PushStats;
  /** Sends what waits now, whatever the back-off; true when the queue is empty afterwards. */
  flush(): Promise<boolean>;
  /** Takes no more samples and sends what is left for up to `grace` ms; the final stats. */
  stop(options?: { grace?: number }): Promise<PushStats>;
}

/**
 * Samples every `interval` seconds and pushes the instruments of norvane/opentelemetry, each
 * point stamped with the time its sample was taken, under the resource attributes
 * `service.name` ("norvane"), `host.name` and `host.id`.
 *
 * @throws {TypeError | RangeError} with code `ERR_NORVANE_INVALID_OPTION` for an unknown option or a bad value.
 */
export declare function startPush(options: PushOptions): Push;
/** Seconds between samples when `interval` is left out. */
export declare const DEFAULT_INTERVAL: number;
/** Milliseconds stop() tries when `grace` is left out. */
export declare const DEFAULT_GRACE: number;
