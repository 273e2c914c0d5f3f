/**
 * The ways into the print panel from the pupil list and a pupil's marked results.
 * The pupil list's menu owns its open panel, which sits over the current screen;
 * a paper's print actions only ask for it, because the panel must outlive the
 * results they sit in, which are drawn again whenever the paper changes.
 */
import { ActionIcon, Button, Group, Menu, Tooltip } from '@mantine/core';
import { IconFileText, IconPrinter, IconTable } from '@tabler/icons-react';
import { useMediaQuery } from '@mantine/hooks';
import { useState } from 'react';
import { hasMarkedPaper } from './candidates';
import { PrintPanel } from './PrintPanel';
import type { ClassPrintRequest, PaperPrintRequest, PrintRequest } from './request';
import type { MarksSheetComponent } from './sheets';

/** What the app gives every way into the panel: the marks' drawing. */
export interface PanelParts {
  sheet: MarksSheetComponent;
}

function usePanel({ sheet }: PanelParts) {
  const [request, setRequest] = useState<PrintRequest | null>(null);
  const panel = request && <PrintPanel request={request} sheet={sheet} onClose={() => setRequest(null)} />;
  return { open: setRequest, panel };
}

export type ClassPrintProps = Omit<ClassPrintRequest, 'kind' | 'document'> & PanelParts;

/** The pupil list's print menu; in selection mode it carries the selected pupils. */
export function ClassPrintMenu({ sheet, ...props }: ClassPrintProps) {
  const { open, panel } = usePanel({ sheet });
  const anyMarked = props.rows.some(hasMarkedPaper);
  return (
    <>
      <Menu position="bottom-end">
        <Menu.Target>
          <Tooltip label="Print results or marked papers for the class">
            <ActionIcon variant="default" size="input-xs" aria-label="Print" disabled={props.rows.length === 0}>
              <IconPrinter size={16} />
            </ActionIcon>
          </Tooltip>
        </Menu.Target>
        <Menu.Dropdown>
          <Menu.Item
            leftSection={<IconTable size={14} />}
            onClick={() => open({ kind: 'class', document: 'table', ...props })}
          >
            {' Print Results…'}
          </Menu.Item>
          <Menu.Item
            leftSection={<IconFileText size={14} />}
            disabled={!anyMarked}
            onClick={() => open({ kind: 'class', document: 'marks', ...props })}
          >
            {' Print Papers…'}
          </Menu.Item>
        </Menu.Dropdown>
      </Menu>
      {panel}
    </>
  );
}

export interface PaperPrintProps {
  /** Opens the print panel on the paper's marks or its result report. */
  onPrint: (document: PaperPrintRequest['document']) => void;
}

/** Wide enough for two buttons instead of a menu. */
const wideScreen = '(min-width: 88em)';

/** The pupil's paper view: print its marks or its result report. */
export function PaperPrintActions({ onPrint: print }: PaperPrintProps) {
  const wide = useMediaQuery(wideScreen);
  return wide ? (
    <Group gap="xs">
      <Tooltip label="Print the marked pages for the selected student">
        <Button size="xs" variant="default" leftSection={<IconPrinter size={14} />} onClick={() => print('marks')}>
          Print Markers
        </Button>
      </Tooltip>
      <Tooltip label="Print the full result report for the selected student">
        <Button size="xs" variant="default" leftSection={<IconFileText size={14} />} onClick={() => print('report')}>
          {' Print Results'}
        </Button>
      </Tooltip>
    </Group>
  ) : (
    <Menu position="bottom-end">
      <Menu.Target>
        <Tooltip label="Print this student's paper">
          <Button size="xs" variant="default" leftSection={<IconPrinter size={14} />}>
            Print
          </Button>
        </Tooltip>
      </Menu.Target>
      <Menu.Dropdown>
        <Menu.Item onClick={() => print('marks')}>{' Print Markers'}</Menu.Item>
        <Menu.Item onClick={() => print('report')}>{' Print Results'}</Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
