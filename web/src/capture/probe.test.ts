import { describe, expect, it } from 'vitest';
import { portLabel, probeHost, probeResult } from './probe';

describe('network probe', () => {
  it.each([
    [80, 'web setup'],
    [443, 'secure web setup'],
    [631, 'AirScan / IPP'],
    [8080, 'web setup'],
    [9100, 'printing'],
    [22, 'port 22'],
  ])('labels port %d as %s', (port, label) => {
    expect(portLabel(port)).toBe(label);
  });

  const found = '192.168.1.40 is on the network (web setup, printing). ';
  it.each([
    [
      'windows',
      [80, 9100],
      `${found}Install the copier maker's scanner driver (WIA), then refresh the list above — or set it to scan to a folder and use that.`,
    ],
    [
      'linux',
      [80, 9100],
      `${found}Add it as a SANE scanner (the sane-airscan backend or the copier maker's SANE driver), then refresh the list above — or set it to scan to a folder and use that.`,
    ],
    ['macos', [80, 9100], `${found}Add it in System Settings › Printers & Scanners, then refresh the list above.`],
    [
      'macos',
      [9100],
      "192.168.1.40 is on the network (printing). Its scanning isn't reachable from a Mac directly — set it to scan to a folder instead.",
    ],
    [
      'macos',
      [631],
      '192.168.1.40 is on the network (AirScan / IPP). Add it in System Settings › Printers & Scanners, then refresh the list above.',
    ],
    [
      null,
      [443, 8080, 5000],
      '192.168.1.40 is on the network (secure web setup, web setup, port 5000). Set it to scan to a folder and use that.',
    ],
    [
      'linux',
      [],
      'Nothing answered at 192.168.1.40. Check the copier is on and on the same network as this computer, and that the address is right.',
    ],
  ] as const)('on %s with ports %j', (platform, open, expected) => {
    expect(probeResult('192.168.1.40', open, platform)).toBe(expected);
  });

  it.each([
    ['  192.168.1.40 \n', '192.168.1.40'],
    ['   ', null],
  ])('sends %j as %j', (typed, host) => {
    expect(probeHost(typed)).toBe(host);
  });
});
