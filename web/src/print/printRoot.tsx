/**
 * The element a job's pages are placed in while it prints, at the end of the
 * document, with the page box of the job's setup. Everything else is hidden
 * from print (printRoot.css).
 */
import { type ReactNode, useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import type { PageSetup } from './documents';
import './printRoot.css';

export const printRootId = 'print-root';

export function pageRule(setup: PageSetup): string {
  const [t, r, b, l] = setup.margins;
  return `@page { size: A4 ${setup.landscape ? 'landscape' : 'portrait'}; margin: ${t}mm ${r}mm ${b}mm ${l}mm; }`;
}

export interface Placed {
  setup: PageSetup;
  pages: ReactNode;
}

/** Renders `placed` into `#print-root`, which lives as long as the panel. */
export function PrintRoot({ placed }: { placed: Placed | null }) {
  const [root, setRoot] = useState<HTMLElement | null>(null);
  useEffect(() => {
    const el = document.createElement('div');
    el.id = printRootId;
    document.body.appendChild(el);
    setRoot(el);
    return () => el.remove();
  }, []);
  if (!root || !placed) return null;
  return createPortal(
    <>
      <style>{pageRule(placed.setup)}</style>
      {placed.pages}
    </>,
    root,
  );
}

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * The pages are ready once every image in them has decoded (a failed one
 * counts as done), the fonts are loaded, and two frames have passed, or
 * 250 ms when frames do not come (a hidden window).
 */
export async function pagesReady(root: ParentNode = document.getElementById(printRootId) ?? document): Promise<void> {
  const images = [...root.querySelectorAll('img')];
  await Promise.all(images.map((img) => img.decode().catch(() => undefined)));
  await document.fonts?.ready;
  await Promise.race([frame().then(frame), new Promise<void>((resolve) => setTimeout(resolve, 250))]);
}
