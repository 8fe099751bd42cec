import DOMPurify from 'dompurify';
import { Marked } from 'marked';
import { escapeHtml } from './format.js';

// GitHub-flavoured, soft line breaks, headings without ids. Raw HTML in an article shows as text;
// the sanitiser then drops anything that could still run script (event attributes, script links).
const marked = new Marked({
  gfm: true,
  breaks: false,
  renderer: {
    html(token) {
      return escapeHtml(token.text ?? token.raw ?? '');
    },
  },
});

export function renderMarkdown(text) {
  const html = marked.parse(text, { async: false });
  return DOMPurify.sanitize(html);
}
