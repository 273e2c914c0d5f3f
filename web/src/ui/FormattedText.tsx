/**
 * Formatted text with mathematics: markdown with `$…$` and `$$…$$` set by
 * KaTeX. Raw HTML in the text is not rendered, so a question or feedback
 * cannot bring markup or scripts into the page. KaTeX's fonts come with the
 * bundle through its style sheet.
 *
 * The text comes from the server and was written by the AI or a teacher, so
 * nothing in it may take the client away from the screen it is on: a link
 * that left this document would reload the client and lose what it holds in
 * memory, and an address inside the client would show a screen out of its
 * context. Only web addresses stay links, and they open outside the client.
 */
import 'katex/dist/katex.min.css';
import type { ComponentProps } from 'react';
import Markdown from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkMath from 'remark-math';
import { insideShell } from '../native';

/**
 * The largest size, in em, that a formula may ask for (rules, spaces, boxes):
 * a few lines of text, so one formula cannot push the rest of a paper's
 * results out of sight.
 */
export const formulaMaxSize = 5;

/** Macro expansions per formula; a definition that expands itself stops here with an error. */
const formulaMaxExpand = 200;

const katexOptions = { throwOnError: false, maxSize: formulaMaxSize, maxExpand: formulaMaxExpand };

function webAddress(href: string | undefined): string | null {
  if (!href) return null;
  try {
    const url = new URL(href);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

function TextLink({ href, children }: ComponentProps<'a'>) {
  const address = webAddress(href);
  if (address === null) return <span>{children}</span>;
  // The desktop window shows the client's own documents only and opens no
  // others, so there the address is spelled out for the teacher to use.
  if (insideShell()) {
    const words = typeof children === 'string' ? children : null;
    return (
      <span>
        {words === address || words === href ? (
          children
        ) : (
          <>
            {children} ({href})
          </>
        )}
      </span>
    );
  }
  return (
    <a href={address} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}

const components = { a: TextLink };

export default function FormattedText({ text }: { text: string }) {
  return (
    <div className="gw-formatted">
      <Markdown remarkPlugins={[remarkMath]} rehypePlugins={[[rehypeKatex, katexOptions]]} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
