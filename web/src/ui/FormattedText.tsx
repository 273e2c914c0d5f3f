/**
 * Formatted text with mathematics: markdown with `$…$` and `$$…$$` set by
 * KaTeX. Raw HTML in the text is not rendered, so a question or feedback
 * cannot bring markup or scripts into the page. KaTeX's fonts come with the
 * bundle through its style sheet.
 */
import 'katex/dist/katex.min.css';
import Markdown from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkMath from 'remark-math';

export default function FormattedText({ text }: { text: string }) {
  return (
    <div className="gw-formatted">
      <Markdown remarkPlugins={[remarkMath]} rehypePlugins={[[rehypeKatex, { throwOnError: false }]]}>
        {text}
      </Markdown>
    </div>
  );
}
