import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { type StampPlace, type TotalStyle, defaultSpot, defaultTotalStyle } from './overlay/totalStyle';
import { fraction } from './overlay/units';
import { TotalStylePanel } from './TotalStylePanel';

afterEach(cleanup);

const ownSpot: StampPlace = { at: { page: 1, x: fraction(0.86), y: fraction(0.09) }, moved: false };
const movedSpot: StampPlace = { at: { page: 2, x: fraction(0.4), y: fraction(0.6) }, moved: true };

function panel(
  style: TotalStyle,
  place: StampPlace,
  save: (s: TotalStyle) => Promise<boolean> = async () => true,
  max = 50,
) {
  const onSave = vi.fn(save);
  render(
    <MantineProvider>
      <TotalStylePanel style={style} place={place} earned={36} max={max} onSave={onSave} />
    </MantineProvider>,
  );
  return onSave;
}

describe('the TOTAL style panel', () => {
  it.each<[string, TotalStyle, StampPlace, TotalStyle['at']]>([
    ['the paper’s own spot is kept as the default spot', defaultTotalStyle, ownSpot, defaultSpot],
    ['a stamp moved on this paper keeps that spot', defaultTotalStyle, movedSpot, { page: 2, x: 0.4, y: 0.6 }],
    [
      'the style’s own spot wins',
      { ...defaultTotalStyle, at: { page: 3, x: 0.1, y: 0.2 } },
      movedSpot,
      { page: 3, x: 0.1, y: 0.2 },
    ],
  ])('a change keeps the stamp where it is: %s', async (_name, style, place, at) => {
    const onSave = panel(style, place);
    fireEvent.click(screen.getByRole('button', { name: 'Box' }));
    expect(onSave).toHaveBeenCalledWith({ ...style, look: 'box', at });
    await within(screen.getByRole('button', { name: 'Box' })).findByRole('status', { name: 'Saved' });
  });

  it('offers the choices with this paper’s numbers, and none for what it shows without a maximum', () => {
    panel(defaultTotalStyle, ownSpot);
    const shows = within(screen.getByRole('group', { name: 'Shows' }));
    expect(shows.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual([
      '36/50',
      '36',
      '72%',
      'Both',
    ]);
    cleanup();
    panel({ ...defaultTotalStyle, shows: 'percentNumber' }, ownSpot);
    expect(screen.getByRole('button', { name: '72%' }).getAttribute('aria-pressed')).toBe('true');
    cleanup();
    panel(defaultTotalStyle, ownSpot, undefined, 0);
    expect(screen.queryByRole('group', { name: 'Shows' })).toBeNull();
  });

  it('a refused change says the papers are as they were and marks the choice not saved', async () => {
    panel(defaultTotalStyle, ownSpot, async () => false);
    fireEvent.click(screen.getByRole('button', { name: 'Blue pen' }));
    await within(screen.getByRole('button', { name: 'Blue pen' })).findByRole('status', { name: 'Not saved' });
    screen.getByText("That change didn't save, so the papers are as they were. Try it again.");
    expect(screen.queryByText(/Every student's paper/)).toBeNull();
  });

  it('goes back to the default ring keeping the spot, and back to the paper’s own spot', () => {
    const style: TotalStyle = {
      look: 'plain',
      shows: 'both',
      color: 'red',
      size: 'large',
      at: { page: 2, x: 0.4, y: 0.6 },
    };
    const onSave = panel(style, movedSpot);
    fireEvent.click(screen.getByRole('button', { name: 'Back to the default ring' }));
    expect(onSave).toHaveBeenLastCalledWith({ ...defaultTotalStyle, at: style.at });
    fireEvent.click(screen.getByRole('button', { name: 'Put back where Gradewise put it' }));
    expect(onSave).toHaveBeenLastCalledWith({ ...style, at: defaultSpot });
  });

  it('offers neither way back when there is nothing to undo', () => {
    panel(defaultTotalStyle, ownSpot);
    expect(screen.queryByRole('button', { name: 'Back to the default ring' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Put back where Gradewise put it' })).toBeNull();
  });
});
