/**
 * Platform flags, read once at start. The Linux shell takes the side the
 * Windows desktop shell takes (client-drawn window controls, native scanners
 * and printing); only macOS keeps its own behaviour.
 */
import { hostPlatform, insideShell } from './bridge';

export interface PlatformFlags {
  /** The shell's bridge object is present. */
  inShell: boolean;
  /** Windows behaviour applies: a Windows user agent, or a Windows or Linux desktop shell. */
  windows: boolean;
  /** A Mac that is not a touch device. */
  desktopMac: boolean;
  /** A small touch device (iPhone, iPad, iPod, touch Mac, Android with a short side under 600 px). */
  mobile: boolean;
}

export interface Environment {
  userAgent: string;
  maxTouchPoints: number;
  screenWidth: number;
  screenHeight: number;
  inShell: boolean;
  hostPlatform: 'linux' | 'windows' | 'macos' | null;
}

export function detectPlatform(env: Environment): PlatformFlags {
  const ua = env.userAgent;
  const touchMac = /Macintosh/.test(ua) && env.maxTouchPoints > 1;
  const shortSide = Math.min(env.screenWidth, env.screenHeight);
  const mobile = /iPhone|iPad|iPod/.test(ua) || touchMac || (/Android/.test(ua) && shortSide < 600);
  const shellWindows = env.inShell && (env.hostPlatform === 'windows' || env.hostPlatform === 'linux');
  return {
    inShell: env.inShell,
    windows: /Win/.test(ua) || shellWindows,
    desktopMac: /Macintosh|Mac OS X/.test(ua) && !touchMac && !/iPhone|iPad|iPod/.test(ua),
    mobile,
  };
}

function currentEnvironment(): Environment {
  const nav = typeof navigator === 'undefined' ? undefined : navigator;
  const scr = typeof screen === 'undefined' ? undefined : screen;
  return {
    userAgent: nav?.userAgent ?? '',
    maxTouchPoints: nav?.maxTouchPoints ?? 0,
    screenWidth: scr?.width ?? 1024,
    screenHeight: scr?.height ?? 768,
    inShell: insideShell(),
    hostPlatform: hostPlatform(),
  };
}

export const platform: PlatformFlags = detectPlatform(currentEnvironment());

/** Inside the desktop shell with client-drawn window controls. */
export const drawsWindowControls = platform.inShell && platform.windows;
