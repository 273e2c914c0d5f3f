/**
 * The one typed client of the object the desktop shell injects into the page.
 * Every other part of the client reaches native features through this module,
 * so that the page still runs in an ordinary browser where the object is absent.
 */
import { z } from 'zod/mini';
import type * as core from 'zod/v4/core';

export type HostPlatform = 'linux' | 'windows' | 'macos';

interface RawChannel<M> {
  readonly id: number;
  onmessage: (message: M) => void;
}

interface RawBridge {
  platform: HostPlatform;
  app: { name: string; version: string };
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new <M = unknown>() => RawChannel<M>;
  window: Record<WindowOperation, (...args: never[]) => Promise<unknown>>;
  http?: { fetch(input: string, init?: RequestInit): Promise<Response> };
  process?: { restart(): Promise<unknown>; exit(): Promise<unknown> };
}

type WindowOperation =
  | 'startDragging'
  | 'minimize'
  | 'toggleMaximize'
  | 'unmaximize'
  | 'close'
  | 'setSize'
  | 'center'
  | 'setResizable'
  | 'setMaximizable'
  | 'isMaximized';

const bridgeShape = z.object({
  platform: z.enum(['linux', 'windows', 'macos']),
  app: z.object({ name: z.string(), version: z.string() }),
  invoke: z.custom<RawBridge['invoke']>((v) => typeof v === 'function'),
  Channel: z.custom<RawBridge['Channel']>((v) => typeof v === 'function'),
  window: z.looseObject({}),
});

declare global {
  interface Window {
    __GRADEWISE__?: unknown;
  }
}

/** A native command's rejection: `message` is the host's sentence, for logs only. */
export class NativeCommandError extends Error {
  readonly command: string;
  constructor(command: string, message: string) {
    super(message);
    this.name = 'NativeCommandError';
    this.command = command;
  }
}

/** Raised when a native feature is asked for outside the desktop shell. */
export class NotInShellError extends Error {
  constructor() {
    super('This needs the Gradewise desktop app.');
    this.name = 'NotInShellError';
  }
}

function readBridge(target: { __GRADEWISE__?: unknown } | undefined): RawBridge | null {
  const candidate = target?.__GRADEWISE__;
  if (!candidate) return null;
  return bridgeShape.safeParse(candidate).success ? (candidate as RawBridge) : null;
}

let bridge: RawBridge | null = typeof window === 'undefined' ? null : readBridge(window);

/** Replaces the bridge the client talks to; for tests and for a late injection. */
export function attachBridge(candidate: unknown): void {
  bridge = readBridge(candidate === undefined ? undefined : { __GRADEWISE__: candidate });
}

function need(): RawBridge {
  if (!bridge) throw new NotInShellError();
  return bridge;
}

function messageOf(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return 'The command failed.';
}

/**
 * Calls a command of the host's table. When a schema is given the answer is
 * checked against it, so a host that answers in an unexpected shape fails
 * here rather than deep inside a screen.
 */
export async function invoke<T = unknown>(
  command: string,
  args?: Record<string, unknown>,
  schema?: core.$ZodType<T>,
): Promise<T> {
  const b = need();
  let result: unknown;
  try {
    result = await b.invoke(command, args);
  } catch (reason) {
    throw new NativeCommandError(command, messageOf(reason));
  }
  if (!schema) return result as T;
  const parsed = z.safeParse(schema, result);
  if (!parsed.success) {
    throw new NativeCommandError(command, `The answer of ${command} has an unexpected shape.`);
  }
  return parsed.data;
}

/** An event channel handle to pass as an argument value of `invoke`. */
export type Channel<M> = RawChannel<M>;

/** Creates an event channel whose messages are checked before `onMessage` sees them. */
export function createChannel<M>(onMessage: (message: M) => void, schema?: core.$ZodType<M>): Channel<M> {
  const b = need();
  const channel = new b.Channel<unknown>();
  channel.onmessage = (message: unknown) => {
    if (!schema) {
      onMessage(message as M);
      return;
    }
    const parsed = z.safeParse(schema, message);
    if (parsed.success) onMessage(parsed.data);
    else console.warn('[gradewise] dropped a channel message of unexpected shape', message);
  };
  return channel as unknown as Channel<M>;
}

function windowCall(operation: WindowOperation, ...args: unknown[]): Promise<unknown> {
  const b = need();
  const fn = b.window[operation] as ((...a: unknown[]) => Promise<unknown>) | undefined;
  if (typeof fn !== 'function')
    return Promise.reject(new NativeCommandError(operation, 'Unsupported window operation.'));
  return fn.apply(b.window, args);
}

/** The host window operations the client-drawn header and the sign-in page use. */
export const hostWindow = {
  startDragging: () => windowCall('startDragging').then(() => undefined),
  minimize: () => windowCall('minimize').then(() => undefined),
  toggleMaximize: () => windowCall('toggleMaximize').then(() => undefined),
  unmaximize: () => windowCall('unmaximize').then(() => undefined),
  close: () => windowCall('close').then(() => undefined),
  setSize: (width: number, height: number) => windowCall('setSize', width, height).then(() => undefined),
  center: () => windowCall('center').then(() => undefined),
  setResizable: (resizable: boolean) => windowCall('setResizable', resizable).then(() => undefined),
  setMaximizable: (maximizable: boolean) => windowCall('setMaximizable', maximizable).then(() => undefined),
  isMaximized: async () => z.parse(z.boolean(), await windowCall('isMaximized')),
};

/** The program's version as the host reports it, or null outside the shell. */
export function hostVersion(): string | null {
  return bridge?.app.version ?? null;
}

export function hostPlatform(): HostPlatform | null {
  return bridge?.platform ?? null;
}

/**
 * A fetch carried out by the host's HTTP client, for the job service's
 * streams. The host refuses any address outside the job service's scope.
 */
export function hostFetch(input: string, init?: RequestInit): Promise<Response> {
  const http = bridge?.http;
  if (typeof http?.fetch !== 'function') return Promise.reject(new NotInShellError());
  return http.fetch(input, init);
}

/** Process control: a new instance of the program starts and this one ends. */
export function restartHost(): Promise<void> {
  const process = bridge?.process;
  if (typeof process?.restart !== 'function') return Promise.reject(new NotInShellError());
  return process.restart().then(() => undefined);
}

export function insideShell(): boolean {
  return bridge !== null;
}
