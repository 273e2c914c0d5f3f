import { Button, MantineProvider, Modal, Tooltip } from '@mantine/core';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { mantineTheme } from './theme';

function InsightsButton() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Tooltip label="Class insights">
        <Button onClick={() => setOpen(true)}>Insights</Button>
      </Tooltip>
      <Modal opened={open} onClose={() => setOpen(false)} title="Class insights">
        <Button>Export</Button>
      </Modal>
    </>
  );
}

// Unmounted before the file's window goes, so no render the dialog scheduled runs after it.
afterEach(cleanup);

describe('the toolkit theme', () => {
  // A dialog that comes up under a pointer at rest gives the control beneath it no
  // mouseleave in every engine; focus moving into the dialog is what the tooltip can rely on.
  it('takes a control’s tooltip away when the dialog it opens takes the focus', async () => {
    render(
      <MantineProvider theme={mantineTheme} env="test">
        <InsightsButton />
      </MantineProvider>,
    );
    const button = screen.getByRole('button', { name: 'Insights' });
    fireEvent.mouseEnter(button);
    await screen.findByRole('tooltip', { name: 'Class insights' });
    fireEvent.mouseDown(button);
    button.focus();
    fireEvent.click(button);
    await screen.findByRole('dialog', { name: 'Class insights' });
    await waitFor(() => expect(screen.queryByRole('tooltip')).toBeNull());
  });
});
