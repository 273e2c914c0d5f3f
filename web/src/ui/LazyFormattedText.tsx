/** Formatted text that loads the maths typesetter on first use, showing the plain text meanwhile. */
import { Suspense, lazy } from 'react';

const FormattedText = lazy(() => import('./FormattedText'));

export function LazyFormattedText({ text }: { text: string }) {
  return (
    <Suspense fallback={<div style={{ whiteSpace: 'pre-wrap' }}>{text}</div>}>
      <FormattedText text={text} />
    </Suspense>
  );
}
