/**
 * Reads one job-service stream: server-sent events whose `data:` lines each
 * carry one JSON part, delivered in order. A stream that does not end within
 * its time-out is aborted and reported as failed.
 */
export interface StreamOptions {
  url: string;
  token: string;
  timeoutMs: number;
  signal: AbortSignal;
  onPart: (part: unknown) => void;
  fetch?: typeof fetch;
}

/** Splits buffered text into complete events; answers the events' data and the unfinished rest. */
export function takeEvents(buffer: string): { data: string[]; rest: string } {
  const normalized = buffer.replace(/\r\n?/g, '\n');
  const blocks = normalized.split('\n\n');
  const rest = blocks.pop() ?? '';
  const data = blocks.flatMap((block) => {
    const lines = block.split('\n').filter((l) => l.startsWith('data:'));
    if (lines.length === 0) return [];
    return [lines.map((l) => l.slice(5).replace(/^ /, '')).join('\n')];
  });
  return { data, rest };
}

export async function readStream(options: StreamOptions): Promise<void> {
  const controller = new AbortController();
  const stop = () => controller.abort();
  options.signal.addEventListener('abort', stop);
  const timer = setTimeout(stop, options.timeoutMs);
  try {
    const answer = await (options.fetch ?? fetch)(options.url, {
      headers: { authorization: `Bearer ${options.token}`, accept: 'text/event-stream' },
      signal: controller.signal,
    });
    if (!answer.ok || !answer.body) throw new Error(`The live stream answered ${answer.status}.`);
    const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
    let buffer = '';
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const { data, rest } = takeEvents(buffer + value);
      buffer = rest;
      for (const d of data) options.onPart(JSON.parse(d));
    }
  } finally {
    clearTimeout(timer);
    options.signal.removeEventListener('abort', stop);
  }
}
