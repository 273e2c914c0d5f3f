/**
 * The photo dialog: pages photographed with the live camera (or the system's
 * camera picker, or chosen from the photo library), each found in its photo
 * and flattened to an A4 page, listed as thumbnails whose corners can be set
 * by hand, and handed over together. Closing it any other way drops the
 * shots and releases the camera.
 */
import {
  Alert,
  Box,
  Button,
  FileButton,
  Group,
  Loader,
  Modal,
  ScrollArea,
  Stack,
  Text,
  UnstyledButton,
} from '@mantine/core';
import { IconCamera, IconPhoto } from '@tabler/icons-react';
import { type RefObject, useEffect, useRef, useState } from 'react';
import { CornerEditor } from './CornerEditor';
import { type Shot, captureFrame, decodePhoto, makeShot, reshoot, shotFailure } from './photoShot';
import type { Corners } from './raster';
import { addShotsLabel } from './scanText';
import { useCamera } from './useCamera';

export const photographPages = 'Photograph pages';

export interface PhotoDialogProps {
  opened: boolean;
  /** "Photograph pages", or "Photograph the stack" from the stack. */
  title: string;
  /** Full screen in the compact layout. */
  fullScreen: boolean;
  onClose: () => void;
  /** The flattened pages, in the order they were taken. */
  onAdd: (files: File[]) => void;
}

export function PhotoDialog(props: PhotoDialogProps) {
  return (
    <Modal opened={props.opened} onClose={props.onClose} title={props.title} fullScreen={props.fullScreen} size="lg">
      {/* The body exists only while the dialog is open, so closing drops its shots and camera. */}
      {props.opened && <PhotoDialogBody onAdd={props.onAdd} onClose={props.onClose} />}
    </Modal>
  );
}

/** A file input that asks the system for its camera rather than the photo library. */
function CameraPicker(props: { onFiles: (files: File[]) => void; input: RefObject<HTMLInputElement | null> }) {
  return (
    <input
      ref={props.input}
      type="file"
      accept="image/*"
      capture="environment"
      hidden
      data-testid="camera-picker"
      onChange={(e) => {
        const files = [...(e.currentTarget.files ?? [])];
        e.currentTarget.value = '';
        props.onFiles(files);
      }}
    />
  );
}

function PhotoDialogBody(props: { onAdd: (files: File[]) => void; onClose: () => void }) {
  const { video, state: camera } = useCamera(true);
  const [shots, setShots] = useState<Shot[]>([]);
  const [working, setWorking] = useState(0);
  const [failure, setFailure] = useState<string | null>(null);
  const [editing, setEditing] = useState<number | null>(null);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const cameraInput = useRef<HTMLInputElement>(null);
  const resetChooser = useRef<() => void>(null);
  const live = useRef(true);
  const held = useRef<Shot[]>([]);
  held.current = shots;

  useEffect(
    () => () => {
      live.current = false;
      for (const shot of held.current) URL.revokeObjectURL(shot.url);
    },
    [],
  );

  /** Shots are processed one after another so they are listed in the order they were taken. */
  const process = (make: () => Promise<Shot>) => {
    setWorking((n) => n + 1);
    queue.current = queue.current.then(async () => {
      try {
        const shot = await make();
        if (live.current) setShots((list) => [...list, shot]);
        else URL.revokeObjectURL(shot.url);
      } catch (error) {
        if (live.current) setFailure(shotFailure(error));
      } finally {
        if (live.current) setWorking((n) => n - 1);
      }
    });
  };

  const addPhotos = (files: File[]) => {
    setFailure(null);
    for (const file of files) process(async () => makeShot(await decodePhoto(file)));
  };

  const takePhoto = () => {
    const element = video.current;
    if (camera !== 'live' || !element) {
      cameraInput.current?.click();
      return;
    }
    setFailure(null);
    let frame: HTMLCanvasElement;
    try {
      frame = captureFrame(element);
    } catch (error) {
      setFailure(shotFailure(error));
      return;
    }
    process(() => makeShot(frame));
  };

  const drop = (id: number) => {
    setShots((list) => {
      const gone = list.find((s) => s.id === id);
      if (gone) URL.revokeObjectURL(gone.url);
      return list.filter((s) => s.id !== id);
    });
    setEditing(null);
  };

  const apply = (shot: Shot, corners: Corners) => {
    setWorking((n) => n + 1);
    setFailure(null);
    reshoot(shot, corners)
      .then((next) => {
        if (!live.current) return URL.revokeObjectURL(next.url);
        URL.revokeObjectURL(shot.url);
        setShots((list) => list.map((s) => (s.id === shot.id ? next : s)));
        setEditing(null);
      })
      .catch((error: unknown) => live.current && setFailure(shotFailure(error)))
      .finally(() => live.current && setWorking((n) => n - 1));
  };

  const handOver = () => {
    props.onAdd(shots.map((s) => s.file));
    props.onClose();
  };

  const edited = shots.find((s) => s.id === editing);
  return (
    <Stack gap="sm">
      <CameraPicker input={cameraInput} onFiles={addPhotos} />
      {edited ? (
        <CornerEditor
          key={edited.id}
          photo={edited.photo}
          corners={edited.corners}
          working={working > 0}
          onApply={(corners) => apply(edited, corners)}
          onRemove={() => drop(edited.id)}
          onCancel={() => setEditing(null)}
        />
      ) : (
        <>
          <Box
            style={{
              position: 'relative',
              background: 'var(--mantine-color-dark-7)',
              borderRadius: 8,
              overflow: 'hidden',
              minHeight: 240,
            }}
            aria-label="Camera"
          >
            {/* Kept mounted so the stream has somewhere to go the moment the camera answers. */}
            <video
              ref={video}
              muted
              playsInline
              style={{
                width: '100%',
                display: camera === 'live' ? 'block' : 'none',
                maxHeight: '55vh',
                objectFit: 'contain',
              }}
            />
            {camera === 'starting' && (
              <Stack align="center" justify="center" style={{ position: 'absolute', inset: 0 }}>
                <Loader color="gray" aria-label="Starting the camera" />
              </Stack>
            )}
            {camera === 'live' && (
              <>
                <Box
                  aria-hidden
                  style={{
                    position: 'absolute',
                    top: '8%',
                    bottom: '14%',
                    left: '50%',
                    aspectRatio: '210 / 297',
                    transform: 'translateX(-50%)',
                    border: '2px dashed rgba(255,255,255,0.85)',
                    borderRadius: 6,
                  }}
                />
                <Text size="sm" c="white" ta="center" style={{ position: 'absolute', bottom: 8, left: 0, right: 0 }}>
                  Fit one page inside the frame, flat and well lit
                </Text>
              </>
            )}
            {camera === 'none' && (
              <Stack align="center" justify="center" gap="sm" p="lg" style={{ position: 'absolute', inset: 0 }}>
                <Text c="white" ta="center" size="sm">
                  Take each page with your camera — Gradewise crops and flattens it for you.
                </Text>
                <Button leftSection={<IconCamera size={16} />} onClick={() => cameraInput.current?.click()}>
                  {' Take a photo'}
                </Button>
              </Stack>
            )}
          </Box>
          <Group justify="center" gap="xs">
            <FileButton
              accept="image/*"
              multiple
              resetRef={resetChooser}
              onChange={(files) => {
                resetChooser.current?.();
                addPhotos(files);
              }}
            >
              {(p) => (
                <Button {...p} variant="default" leftSection={<IconPhoto size={16} />}>
                  Choose from photos
                </Button>
              )}
            </FileButton>
            <Button leftSection={<IconCamera size={16} />} onClick={takePhoto}>
              Take the photo
            </Button>
          </Group>
        </>
      )}
      {failure && (
        <Alert color="red" role="alert" p="xs">
          {failure}
        </Alert>
      )}
      {(shots.length > 0 || working > 0) && (
        <ScrollArea scrollbars="x" type="auto">
          <Group gap="xs" wrap="nowrap" pb={4} aria-label="Photographed pages">
            {shots.map((shot, i) => (
              <UnstyledButton
                key={shot.id}
                aria-label={`Page ${i + 1} — adjust`}
                onClick={() => setEditing(shot.id)}
                style={{
                  flex: 'none',
                  position: 'relative',
                  border: '1px solid var(--mantine-color-default-border)',
                  borderRadius: 4,
                }}
              >
                <img src={shot.url} alt="" style={{ width: 64, height: 90, objectFit: 'cover', display: 'block' }} />
                <Text size="xs" fw={700} style={{ position: 'absolute', top: 2, left: 4 }}>
                  {i + 1}
                </Text>
              </UnstyledButton>
            ))}
            {working > 0 && <Loader size="sm" aria-label="Working on the photos" />}
          </Group>
        </ScrollArea>
      )}
      <Button fullWidth disabled={shots.length === 0 || working > 0} onClick={handOver}>
        {addShotsLabel(shots.length)}
      </Button>
    </Stack>
  );
}
