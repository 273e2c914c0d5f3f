/** "Network scanner not listed?": checks which well-known ports answer at a typed address. */
import { Anchor, Button, Group, Stack, Text, TextInput } from '@mantine/core';
import { useState } from 'react';
import { probeFailed, probeHint, probeHost, probeResult } from './probe';
import { useCaptureServices } from './services';

export function NetworkProbe() {
  const services = useCaptureServices();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  const [checking, setChecking] = useState(false);
  const [result, setResult] = useState<{ text: string; failed: boolean } | null>(null);
  const host = probeHost(typed);

  const check = async () => {
    if (host === null || checking) return;
    setChecking(true);
    try {
      setResult({ text: probeResult(host, await services.probe(host), services.hostPlatform), failed: false });
    } catch {
      setResult({ text: probeFailed, failed: true });
    } finally {
      setChecking(false);
    }
  };

  return (
    <Stack gap={6}>
      <Anchor component="button" type="button" size="xs" onClick={() => setOpen((o) => !o)} aria-expanded={open}>
        {' Network scanner not listed?'}
      </Anchor>
      {open && (
        <>
          <Group gap="xs" align="flex-end" wrap="nowrap">
            <TextInput
              size="xs"
              style={{ flex: 1 }}
              label="Scanner address"
              placeholder="Its address, e.g. 192.168.1.40"
              value={typed}
              onChange={(e) => setTyped(e.currentTarget.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  void check();
                }
              }}
            />
            <Button
              size="xs"
              variant="default"
              disabled={host === null || checking}
              loading={checking}
              onClick={() => void check()}
            >
              {' Check'}
            </Button>
          </Group>
          <Text size="xs" c={result?.failed ? 'red' : 'dimmed'} role={result ? 'status' : undefined}>
            {result ? result.text : probeHint}
          </Text>
        </>
      )}
    </Stack>
  );
}
