/**
 * The printer list while the panel is open (read at once, every 5 s and when
 * the menu opens; a failed read keeps the last list), the chosen printer, and
 * its picker with the trouble badge and warning.
 */
import { Alert, Badge, Button, Group, Menu, Stack, Text } from '@mantine/core';
import { IconCheck, IconPrinter } from '@tabler/icons-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { type Printer, printCommands } from '../native';
import { safeStorage } from '../lib/storage';
import {
  choosePrinter,
  noPrinterText,
  offlineNote,
  printerDetail,
  printerKey,
  troubleBadge,
  troubleOf,
  troubleWarning,
  unreachableText,
} from './printers';

export const printerPollMs = 5000;

export interface PrinterState {
  /** Null until the first answer. */
  printers: Printer[] | null;
  /** No read has answered yet and at least one failed: the print system cannot be reached. */
  unreachable: boolean;
  chosen: Printer | null;
  /** The stored printer that was offline, when another was chosen instead. */
  replaced: string | null;
  choose: (name: string) => void;
  refresh: () => void;
}

export function usePrinters(enabled: boolean): PrinterState {
  const [printers, setPrinters] = useState<Printer[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [choice, setChoice] = useState<{ name: string | null; replaced: string | null }>({
    name: null,
    replaced: null,
  });
  const current = useRef<string | null>(null);
  const alive = useRef(true);

  const apply = useCallback((list: Printer[]) => {
    const picked = choosePrinter(list, current.current, safeStorage.get(printerKey));
    const kept = current.current !== null && picked.printer?.name === current.current;
    current.current = picked.printer?.name ?? null;
    setPrinters(list);
    // A new choice brings its own note; a kept one keeps it only while the stored printer is still offline.
    if (!kept) setChoice({ name: current.current, replaced: picked.replaced });
    else
      setChoice((was) =>
        was.replaced !== null && !list.some((p) => p.name === was.replaced && p.offline)
          ? { ...was, replaced: null }
          : was,
      );
  }, []);

  const refresh = useCallback(() => {
    if (!enabled) return;
    printCommands()
      .listPrinters()
      .then(
        (list) => alive.current && apply(list),
        // The picker keeps showing what it last knew; before any answer it says that none came.
        () => alive.current && setFailed(true),
      );
  }, [enabled, apply]);

  useEffect(() => {
    alive.current = true;
    if (!enabled) return;
    refresh();
    const timer = setInterval(refresh, printerPollMs);
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, [enabled, refresh]);

  const choose = (name: string) => {
    safeStorage.set(printerKey, name);
    current.current = name;
    setChoice({ name, replaced: null });
  };
  const chosen = printers?.find((p) => p.name === choice.name) ?? null;
  return { printers, unreachable: printers === null && failed, chosen, replaced: choice.replaced, choose, refresh };
}

export function PrinterPicker({ state }: { state: PrinterState }) {
  const { printers, chosen } = state;
  const trouble = chosen ? troubleOf(chosen) : null;
  const warning = chosen ? troubleWarning(chosen) : null;
  if (printers === null && !state.unreachable)
    return (
      <Text size="sm" c="dimmed">
        Looking for printers…
      </Text>
    );
  if (printers === null || printers.length === 0)
    return (
      <Stack gap={2}>
        <Text size="sm">{printers === null ? unreachableText : 'No printers set up on this computer'}</Text>
        <Text size="xs" c="dimmed">
          {noPrinterText}
        </Text>
      </Stack>
    );
  return (
    <>
      <Menu onOpen={state.refresh} position="bottom-start" width="target">
        <Menu.Target>
          <Button
            variant="default"
            fullWidth
            justify="space-between"
            leftSection={<IconPrinter size={16} />}
            rightSection={
              trouble && (
                <Badge color="red" size="xs">
                  {troubleBadge[trouble]}
                </Badge>
              )
            }
            aria-label="Printer"
          >
            {chosen?.name ?? 'Choose a printer'}
          </Button>
        </Menu.Target>
        <Menu.Dropdown>
          {printers.map((p) => (
            <Menu.Item
              key={p.name}
              onClick={() => state.choose(p.name)}
              leftSection={
                p.name === chosen?.name ? <IconCheck size={14} aria-label="Chosen" /> : <span style={{ width: 14 }} />
              }
              style={{ opacity: p.offline ? 0.55 : 1 }}
            >
              <Text size="sm">{p.name}</Text>
              {printerDetail(p) && (
                <Text size="xs" c="dimmed">
                  {printerDetail(p)}
                </Text>
              )}
            </Menu.Item>
          ))}
        </Menu.Dropdown>
      </Menu>
      {state.replaced && chosen && (
        <Text size="xs" c="dimmed">
          {offlineNote(state.replaced, chosen.name)}
        </Text>
      )}
      {warning && (
        <Alert color="orange" p="xs">
          <Group gap={4}>
            <Text size="xs">{warning}</Text>
          </Group>
        </Alert>
      )}
    </>
  );
}
