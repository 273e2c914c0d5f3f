import { afterEach, describe, expect, it } from 'vitest';
import { waitFor } from '@testing-library/dom';
import { attachBridge } from './bridge';
import { printCommands } from './printing';
import { pickFolder } from './scanner';

const job = {
  printer: null,
  copies: 1,
  landscape: false,
  margins: [10, 10, 10, 10],
  grayscale: false,
  title: 'Marks',
} as const;

/** The commands that show a native dialog, each answered by `answer` once the dialog "closes". */
const commands: Array<[string, string, () => Promise<unknown>]> = [
  ['choosing the scan folder', 'folder_pick', () => pickFolder()],
  ['saving a PDF', 'print_pdf', () => printCommands().printPdf(job, 'Marks.pdf')],
  ['the print dialog', 'print_page', () => printCommands().printPage(job, true)],
];

const byId = (id: string) => document.getElementById(id) as HTMLElement;

interface Scene {
  /** What happens to the page while the dialog is up. */
  during: () => void;
  /** What the screen does once the command has answered. */
  after?: () => void;
  focused: string;
}

const scenes: Array<[string, Scene]> = [
  ['the window gave its focus to the dialog', { during: () => byId('choose').blur(), focused: 'choose' }],
  [
    'the screen disabled the control meanwhile',
    {
      during: () => {
        byId('choose').blur();
        byId('choose').setAttribute('disabled', '');
      },
      after: () => byId('choose').removeAttribute('disabled'),
      focused: 'choose',
    },
  ],
  [
    'the screen put another control in its place',
    {
      during: () =>
        byId('choose').replaceWith(Object.assign(document.createElement('input'), { id: 'watch', type: 'checkbox' })),
      focused: 'watch',
    },
  ],
  ['the focus moved on by itself', { during: () => byId('other').focus(), focused: 'other' }],
];

function host(command: string, during: () => void, outcome: 'answers' | 'refuses') {
  attachBridge({
    platform: 'linux',
    app: { name: 'Gradewise', version: '0.0.41' },
    invoke: (name: string) => {
      if (name !== command) return Promise.reject('Unknown command.');
      during();
      return outcome === 'answers' ? Promise.resolve(null) : Promise.reject('The dialog could not be shown.');
    },
    Channel: class {},
    window: {},
  });
}

afterEach(() => {
  attachBridge(undefined);
  document.body.innerHTML = '';
});

describe('focus after a native dialog', () => {
  describe.each(commands)('%s', (_, command, run) => {
    it.each(
      scenes.flatMap(([name, scene]) =>
        (['answers', 'refuses'] as const).map((outcome) => [name, outcome, scene] as const),
      ),
    )('puts the focus where it belongs when %s and the host %s', async (_name, outcome, scene) => {
      document.body.innerHTML =
        '<div role="group"><button id="choose">Use the folder</button></div><button id="other">Other</button>';
      byId('choose').focus();
      host(command, scene.during, outcome);
      await run().catch(() => undefined);
      scene.after?.();
      await waitFor(() => expect(document.activeElement?.id).toBe(scene.focused));
    });
  });
});
