import { createRequire } from 'node:module';
import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { attachBridge } from '../native';
import FormattedText, { formulaMaxSize } from './FormattedText';

const shellBridge = {
  platform: 'linux',
  app: { name: 'Gradewise', version: '0.0.41' },
  invoke: () => Promise.reject('Unknown command.'),
  Channel: class {},
  window: {},
};

describe('formatted text', () => {
  it('sets inline and display maths with KaTeX and keeps markdown', () => {
    const { container } = render(<FormattedText text={'Find **v** when $v = \\frac{d}{t}$\n\n$$\nE = mc^2\n$$'} />);
    expect(container.querySelector('strong')?.textContent).toBe('v');
    expect(container.querySelectorAll('.katex').length).toBe(2);
    expect(container.querySelector('.katex-display')).not.toBeNull();
  });

  it('shows raw HTML as text rather than markup', () => {
    const { container } = render(<FormattedText text={'<img src=x onerror="alert(1)"> and <b>bold</b>'} />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('b')).toBeNull();
  });

  it('shows a broken formula instead of failing', () => {
    const { container } = render(<FormattedText text={'$\\frac{1}{$'} />);
    expect(container.textContent).toContain('frac');
  });

  it('takes the typesetter, its style sheet and its fonts from one KaTeX', () => {
    // The style sheet and fonts are ours; the typesetting comes through the markdown plugins. Two
    // copies would ship twice the code, and markup of one version styled by the other's sheet.
    const require = createRequire(import.meta.url);
    const ours = require.resolve('katex/package.json');
    const through = (plugin: string) => createRequire(require.resolve(plugin)).resolve('katex/package.json');
    expect(through('rehype-katex')).toBe(ours);
    expect(through('micromark-extension-math')).toBe(ours);
  });
});

describe('formatted text from the server', () => {
  afterEach(() => attachBridge(undefined));

  it('keeps sizes a formula asks for within a few lines of text', () => {
    // A rule of 400em squared would push everything after it out of sight.
    const { container } = render(<FormattedText text={'$\\rule{400em}{400em}$ and $\\hspace{400em}x$'} />);
    const rule = container.querySelector<HTMLElement>('.rule');
    expect(rule).not.toBeNull();
    const sizes = [rule!.style.borderRightWidth, rule!.style.borderTopWidth];
    for (const size of sizes) expect(Number.parseFloat(size)).toBeLessThanOrEqual(formulaMaxSize);
    const widths = [...container.querySelectorAll<HTMLElement>('.katex [style*="margin-right"]')].map((e) =>
      Number.parseFloat(e.style.marginRight),
    );
    expect(Math.max(...widths)).toBeLessThanOrEqual(formulaMaxSize);
  });

  it('stops a formula whose macros expand without end', () => {
    const { container } = render(<FormattedText text={'$\\def\\a{\\a\\a}\\a$ and after'} />);
    expect(container.textContent).toContain('and after');
    expect(container.querySelector('.katex-error')).not.toBeNull();
  });

  const inert: Array<[string, string]> = [
    ['a script address', '[run](javascript:alert(document.domain))'],
    ['an address in the client', '[sign in](/login)'],
    ['a relative address', '[next](../students/2)'],
    ['a fragment', '[above](#top)'],
    ['an empty address', '[nothing]()'],
    ['a data address', '[doc](data:text/html,<b>x</b>)'],
    ['a mail address', '[mail](mailto:head@school.example)'],
  ];

  it.each(inert)('shows %s as plain words that lead nowhere', (_, text) => {
    const { container } = render(<FormattedText text={`See ${text} please.`} />);
    expect(container.querySelector('a')).toBeNull();
    expect(container.textContent).toMatch(/^See [\w ]+ please\.$/);
  });

  it('opens a web address outside the client in a browser', () => {
    const { container } = render(
      <FormattedText text={'Read [the notes](https://physics.example/notes?unit=3) first.'} />,
    );
    const link = container.querySelector('a');
    expect(link?.getAttribute('href')).toBe('https://physics.example/notes?unit=3');
    expect(link?.getAttribute('target')).toBe('_blank');
    expect(link?.getAttribute('rel')).toBe('noopener noreferrer');
    expect(link?.textContent).toBe('the notes');
  });

  it('shows a web address as text inside the desktop app, which opens no other pages', () => {
    attachBridge(shellBridge);
    const { container } = render(
      <FormattedText
        text={'Read [the notes](https://physics.example/notes) and https://physics.example/more first.'}
      />,
    );
    expect(container.querySelector('a')).toBeNull();
    expect(container.textContent).toBe(
      'Read the notes (https://physics.example/notes) and https://physics.example/more first.',
    );
  });
});
