/** The marks' settings of the print panel: marker size, black ink, the page choice and the print handling. */
import { Button, Checkbox, Group, SegmentedControl, Slider, Stack, Text, TextInput } from '@mantine/core';
import { type Duplex, type Subset, rangeInput } from './pages';

export interface MarksSettingsProps {
  markerScale: number;
  onMarkerScale: (n: number) => void;
  blackInk: boolean;
  onBlackInk: (on: boolean) => void;
  multiPage: boolean;
  pageMode: 'all' | 'range';
  onPageMode: (m: 'all' | 'range') => void;
  rangeText: string;
  onRangeText: (t: string) => void;
  rangeInvalid: boolean;
  subset: Subset;
  onSubset: (s: Subset) => void;
  reverse: boolean;
  onReverse: (on: boolean) => void;
  duplex: Duplex;
  onDuplex: (d: Duplex) => void;
  /** The one picked paper's page count. */
  single: number | null;
  severalPupils: boolean;
  duplexText: string | null;
}

export function MarksSettings(p: MarksSettingsProps) {
  const manual = p.duplex === 'manual';
  return (
    <Stack gap="sm">
      <Stack gap={4}>
        <Group justify="space-between">
          <Text size="sm" fw={600}>
            Marker size
          </Text>
          <Text size="sm">{Math.round(p.markerScale * 100)}%</Text>
        </Group>
        <Slider
          aria-label="Marker size"
          min={0.5}
          max={1.5}
          step={0.05}
          value={p.markerScale}
          onChange={p.onMarkerScale}
          label={(v) => `${Math.round(v * 100)}%`}
        />
        {p.markerScale !== 1 && (
          <Button
            size="compact-xs"
            variant="subtle"
            onClick={() => p.onMarkerScale(1)}
            style={{ alignSelf: 'flex-start' }}
          >
            Reset to 100%
          </Button>
        )}
      </Stack>
      <Checkbox
        label="Print in black ink"
        description="For black-and-white printers, which print coloured marks faint."
        checked={p.blackInk}
        onChange={(e) => p.onBlackInk(e.currentTarget.checked)}
      />
      {p.multiPage && (
        <Stack gap={6} role="group" aria-label="Pages" style={{ opacity: manual ? 0.6 : 1 }}>
          <SegmentedControl
            size="xs"
            disabled={manual}
            value={p.pageMode}
            onChange={(v) => p.onPageMode(v as 'all' | 'range')}
            data={[
              { value: 'all', label: p.single !== null ? `All pages (1-${p.single})` : 'All pages' },
              { value: 'range', label: 'Pages' },
            ]}
          />
          {p.pageMode === 'range' && (
            <TextInput
              size="xs"
              aria-label="Pages to print"
              placeholder="1-3, 5"
              disabled={manual}
              value={p.rangeText}
              error={p.rangeInvalid}
              onChange={(e) => p.onRangeText(rangeInput(e.currentTarget.value))}
            />
          )}
          {p.severalPupils && (
            <Text size="xs" c="dimmed">
              Page numbers count within each student's paper.
            </Text>
          )}
          <Group gap="xs" align="center">
            <Text size="xs">Subset</Text>
            <SegmentedControl
              size="xs"
              disabled={manual}
              value={p.subset}
              onChange={(v) => p.onSubset(v as Subset)}
              data={[
                { value: 'all', label: 'All' },
                { value: 'odd', label: 'Odd' },
                { value: 'even', label: 'Even' },
              ]}
            />
          </Group>
          <Checkbox
            size="xs"
            label="Reverse order"
            disabled={manual}
            checked={p.reverse}
            onChange={(e) => p.onReverse(e.currentTarget.checked)}
          />
        </Stack>
      )}
      {p.multiPage && (
        <Stack gap={6}>
          <Checkbox
            size="xs"
            label="One-sided printer (manual duplex)"
            checked={manual}
            onChange={(e) => p.onDuplex(e.currentTarget.checked ? 'manual' : 'none')}
          />
          {p.duplexText && (
            <Text size="xs" c="dimmed">
              {p.duplexText}
            </Text>
          )}
          <Checkbox
            size="xs"
            label="Duplex printer swaps page pairs"
            description="Sends each sheet's sides swapped (2,1, 4,3…) so a printer that prints the back first comes out in order. Each paper starts on its own sheet."
            checked={p.duplex === 'swapped'}
            onChange={(e) => p.onDuplex(e.currentTarget.checked ? 'swapped' : 'none')}
          />
        </Stack>
      )}
    </Stack>
  );
}
