export {
  NativeCommandError,
  NotInShellError,
  attachBridge,
  createChannel,
  hostFetch,
  hostVersion,
  hostWindow,
  insideShell,
  invoke,
  type Channel,
} from './bridge';
export { detectPlatform, drawsWindowControls, platform, type PlatformFlags } from './platform';
