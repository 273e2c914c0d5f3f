/**
 * The live rear camera while the photo dialog is open. The stream is stopped
 * when the dialog closes, also when the camera answers only after that, so
 * the device's camera light never stays on behind a closed dialog.
 */
import { useEffect, useRef, useState } from 'react';

export type CameraState = 'starting' | 'live' | 'none';

export const cameraConstraints: MediaStreamConstraints = {
  video: { facingMode: { ideal: 'environment' }, width: { ideal: 2560 }, height: { ideal: 1920 } },
  audio: false,
};

export function useCamera(active: boolean) {
  const video = useRef<HTMLVideoElement>(null);
  const [state, setState] = useState<CameraState>('starting');

  useEffect(() => {
    if (!active) return;
    let stream: MediaStream | null = null;
    let closed = false;
    const media = navigator.mediaDevices;
    if (!media?.getUserMedia) {
      setState('none');
      return;
    }
    setState('starting');
    media.getUserMedia(cameraConstraints).then(
      async (answer) => {
        stream = answer;
        if (closed) return stopAll(answer);
        const element = video.current;
        if (!element) return setState('none');
        element.srcObject = answer;
        try {
          await element.play();
          if (!closed) setState('live');
        } catch {
          if (!closed) setState('none');
        }
      },
      () => {
        if (!closed) setState('none');
      },
    );
    return () => {
      closed = true;
      if (stream) stopAll(stream);
      if (video.current) video.current.srcObject = null;
    };
  }, [active]);

  return { video, state };
}

function stopAll(stream: MediaStream) {
  for (const track of stream.getTracks()) track.stop();
}
