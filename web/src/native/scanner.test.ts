import { afterEach, describe, expect, it, vi } from 'vitest';
import { NativeCommandError, attachBridge } from './bridge';
import { type ScanEvent, listScanners, pickFolder, probeScanner, readScanEvent, scan, takeFromFolder } from './scanner';

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

function host(answers: Record<string, Answer>) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  attachBridge({
    platform: 'linux',
    app: { name: 'Gradewise', version: '0.0.41' },
    invoke: (command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      return answers[command] ? answers[command]!(args) : Promise.reject('Unknown command.');
    },
    Channel: class {
      onmessage: (m: unknown) => void = () => {};
    },
    window: {},
  });
  return calls;
}

const b64 = (text: string) => btoa(text);

afterEach(() => attachBridge(undefined));

describe('scan channel', () => {
  it.each([
    ['a status line', { kind: 'status', message: 'Warming up…' }, { kind: 'status', message: 'Warming up…' }],
    ['a page', { kind: 'page', data: b64('JPEG') }, { kind: 'page' }],
    ['a page of another kind', { kind: 'sheet', data: b64('JPEG') }, { kind: 'page' }],
    ['a status without its message', { kind: 'status' }, null],
    ['a page without data', { kind: 'page' }, null],
    ['not an object', 'page', null],
  ])('reads %s', (_name, message, expected) => {
    const event = readScanEvent(message);
    if (expected === null) expect(event).toBeNull();
    else expect(event).toMatchObject(expected);
  });

  it('delivers pages as JPEG blobs with their bytes, in the order sent', async () => {
    host({
      scanner_scan: async (args) => {
        const channel = args.onEvent as { onmessage: (m: unknown) => void };
        channel.onmessage({ kind: 'status', message: 'Scanning…' });
        channel.onmessage({ kind: 'page', data: b64('one') });
        channel.onmessage({ kind: 'bogus' });
        channel.onmessage({ kind: 'page', data: b64('two') });
        return 2;
      },
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const events: ScanEvent[] = [];
    const count = await scan(
      { id: 'dev', name: 'Copier' },
      { dpi: 300, color: 'color', paper: 'A4', duplex: false, engine: 'auto' },
      (e) => events.push(e),
    );
    expect(count).toBe(2);
    expect(events.map((e) => e.kind)).toEqual(['status', 'page', 'page']);
    const pages = events.filter((e) => e.kind === 'page');
    expect(await Promise.all(pages.map((p) => p.page.text()))).toEqual(['one', 'two']);
    expect(pages[0]!.page.type).toBe('image/jpeg');
    expect(warn).toHaveBeenCalledOnce();
  });

  it('rejects a scan answer that is not a count', async () => {
    host({ scanner_scan: async () => 'done' });
    await expect(
      scan({ id: 'd', name: 'n' }, { dpi: 300, color: 'color', paper: 'A4', duplex: false, engine: 'auto' }, () => {}),
    ).rejects.toBeInstanceOf(NativeCommandError);
  });
});

describe('scanner and folder commands', () => {
  it('checks the answers and sends the arguments by their keys', async () => {
    const calls = host({
      scanner_list: async () => ({ devices: [{ id: 'a', name: 'Copier' }], naps2: false }),
      scanner_probe: async () => ({ open: [80, 9100] }),
      folder_pick: async () => '/home/t/Scans',
      folder_take: async () => [{ name: 'scan.pdf', contentType: 'application/pdf', data: b64('%PDF') }],
    });
    await expect(listScanners()).resolves.toEqual([{ id: 'a', name: 'Copier' }]);
    await expect(probeScanner('10.0.0.9')).resolves.toEqual([80, 9100]);
    await expect(pickFolder()).resolves.toBe('/home/t/Scans');
    const [file] = await takeFromFolder('/home/t/Scans');
    expect(file).toMatchObject({ name: 'scan.pdf', type: 'application/pdf' });
    expect(await file!.text()).toBe('%PDF');
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ['scanner_list', {}],
      ['scanner_probe', { host: '10.0.0.9' }],
      ['folder_pick', {}],
      ['folder_take', { folder: '/home/t/Scans' }],
    ]);
  });

  it.each([
    ['a cancelled chooser', null],
    ['a chooser that answers nothing', undefined],
  ])('answers null for %s', async (_name, answer) => {
    host({ folder_pick: async () => answer });
    await expect(pickFolder()).resolves.toBeNull();
  });

  it.each([
    ['scanner_list', () => listScanners(), { devices: [{ id: 1 }] }],
    ['scanner_probe', () => probeScanner('h'), { open: ['80'] }],
    ['folder_take', () => takeFromFolder('/f'), [{ name: 'x.jpg' }]],
  ])('rejects a malformed %s answer', async (command, call, answer) => {
    host({ [command]: async () => answer });
    await expect(call()).rejects.toBeInstanceOf(NativeCommandError);
  });
});
