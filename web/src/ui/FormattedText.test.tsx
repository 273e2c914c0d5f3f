import { createRequire } from 'node:module';
import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import FormattedText from './FormattedText';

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
