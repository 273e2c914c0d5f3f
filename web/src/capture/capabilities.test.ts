import { describe, expect, it } from 'vitest';
import { detectPlatform } from '../native/platform';
import { capturePaths } from './capabilities';

const ua = {
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
  windows:
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/138.0 Safari/537.36 Edg/138.0',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
  iphone:
    'Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Mobile/15E148 Safari/604.1',
};

const platform = (userAgent: string, hostPlatform: 'linux' | 'windows' | 'macos' | null) =>
  detectPlatform({
    userAgent,
    maxTouchPoints: 0,
    screenWidth: 1920,
    screenHeight: 1080,
    inShell: hostPlatform !== null,
    hostPlatform,
  });

// Columns: native scanners, scan folder, network probe, upright, camera.
describe('capture paths', () => {
  it.each([
    ['the Linux desktop shell', platform(ua.linux, 'linux'), false, false, [true, true, true, false, false]],
    ['the Windows desktop shell', platform(ua.windows, 'windows'), false, false, [true, true, true, false, false]],
    ['the macOS desktop shell', platform(ua.mac, 'macos'), false, false, [true, true, true, true, false]],
    ['a demo school in the Linux shell', platform(ua.linux, 'linux'), true, false, [false, true, true, false, false]],
    ['an ordinary browser on Windows', platform(ua.windows, null), false, false, [false, false, false, false, false]],
    ['an ordinary browser on a Mac', platform(ua.mac, null), false, false, [false, false, false, false, false]],
    ['a phone in the compact layout', platform(ua.iphone, null), false, true, [false, false, false, false, true]],
  ])('%s', (_name, flags, demoSchool, compact, [nativeScanners, scanFolder, networkProbe, upright, camera]) => {
    expect(capturePaths({ platform: flags, demoSchool, compact })).toEqual({
      nativeScanners,
      scanFolder,
      networkProbe,
      upright,
      camera,
      files: true,
      sampleFeeder: true,
    });
  });
});
