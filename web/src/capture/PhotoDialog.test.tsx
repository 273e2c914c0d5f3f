import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PhotoDialog } from './PhotoDialog';
import { cameraConstraints } from './useCamera';
import { clampToPhoto } from './photoShot';

/** A camera that answers when told to, with one track that records being stopped. */
function fakeCamera() {
  const track = { stop: vi.fn() };
  const stream = { getTracks: () => [track] } as unknown as MediaStream;
  let answer!: (s: MediaStream) => void;
  let refuse!: (e: Error) => void;
  const getUserMedia = vi.fn(
    () =>
      new Promise<MediaStream>((resolve, reject) => {
        answer = resolve;
        refuse = reject;
      }),
  );
  Object.defineProperty(navigator, 'mediaDevices', { value: { getUserMedia }, configurable: true });
  return { track, getUserMedia, answer: () => answer(stream), refuse: () => refuse(new Error('NotAllowedError')) };
}

function dialog(opened = true) {
  const props = { title: 'Photograph pages', fullScreen: false, onClose: vi.fn(), onAdd: vi.fn() };
  const view = render(
    <MantineProvider>
      <PhotoDialog opened={opened} {...props} />
    </MantineProvider>,
  );
  const reopen = (next: boolean) =>
    view.rerender(
      <MantineProvider>
        <PhotoDialog opened={next} {...props} />
      </MantineProvider>,
    );
  return { ...props, reopen };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the photo dialog', () => {
  it('asks for the rear camera at 2560 × 1920 without sound, and offers the picker when it is refused', async () => {
    const camera = fakeCamera();
    dialog();
    expect(camera.getUserMedia).toHaveBeenCalledWith(cameraConstraints);
    expect(cameraConstraints).toEqual({
      video: { facingMode: { ideal: 'environment' }, width: { ideal: 2560 }, height: { ideal: 1920 } },
      audio: false,
    });
    expect(screen.getByLabelText('Starting the camera')).toBeTruthy();
    camera.refuse();
    expect(
      await screen.findByText('Take each page with your camera — Gradewise crops and flattens it for you.'),
    ).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Take a photo' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Choose from photos' })).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Take a photo of each page' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });

  it('opens the camera picker for "Take the photo" when there is no live camera', async () => {
    const camera = fakeCamera();
    dialog();
    camera.refuse();
    await screen.findByRole('button', { name: 'Take a photo' });
    const picker = screen.getByTestId('camera-picker') as HTMLInputElement;
    expect(picker.getAttribute('capture')).toBe('environment');
    const clicked = vi.spyOn(picker, 'click');
    fireEvent.click(screen.getByRole('button', { name: 'Take the photo' }));
    expect(clicked).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['running when the dialog closes', true],
    ['answering only after the dialog closed', false],
  ])('releases a camera %s', async (_, answerFirst) => {
    const camera = fakeCamera();
    // jsdom plays nothing; a real video element starts playing the stream.
    vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    const { reopen } = dialog();
    if (answerFirst) {
      camera.answer();
      await vi.waitFor(() => expect(screen.getByText('Fit one page inside the frame, flat and well lit')).toBeTruthy());
    }
    reopen(false);
    if (!answerFirst) camera.answer();
    await vi.waitFor(() => expect(camera.track.stop).toHaveBeenCalledTimes(1));
  });
});

describe('dragging a corner', () => {
  it.each([
    [
      [50, 60],
      [50, 60],
    ],
    [
      [-10, 60],
      [0, 60],
    ],
    [
      [900, -5],
      [800, 0],
    ],
    [
      [810, 700],
      [800, 600],
    ],
  ])('%j stays inside an 800 × 600 photo as %j', ([x, y], expected) => {
    const p = clampToPhoto(x!, y!, 800, 600);
    expect([p.x, p.y]).toEqual(expected);
  });
});
