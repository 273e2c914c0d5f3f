/** A question's points as a button that opens the points editor beside it. */
import { Popover, Tooltip, UnstyledButton } from '@mantine/core';
import { useState } from 'react';
import { PointsEditor, type PointsEditorProps } from './PointsEditor';

export function PointsButton(props: PointsEditorProps & { text: string }) {
  const [opened, setOpened] = useState(false);
  return (
    <Popover opened={opened} onChange={setOpened} position="bottom-end" withArrow shadow="md">
      <Popover.Target>
        <Tooltip label="Change the points" disabled={opened}>
          <UnstyledButton
            onClick={() => setOpened((o) => !o)}
            fw={600}
            fz="sm"
            px={6}
            style={{ whiteSpace: 'nowrap', borderRadius: 4, border: '1px solid var(--mantine-color-default-border)' }}
          >
            {props.text}
          </UnstyledButton>
        </Tooltip>
      </Popover.Target>
      {/* The editor leaves the page when the panel closes, which sends a change still waiting. */}
      <Popover.Dropdown>
        {opened && <PointsEditor paper={props.paper} index={props.index} question={props.question} />}
      </Popover.Dropdown>
    </Popover>
  );
}
