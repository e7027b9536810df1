// The interface language of a Studio page as its document states it: the document element's lang
// attribute, the title and the first eight visible headings (document only).
() => {
  const root = document.documentElement;
  const headings = [];
  for (const el of document.querySelectorAll('h1, h2, [role="heading"]')) {
    if (headings.length >= 8) break;
    const box = el.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) headings.push(cleanText(renderedText(el)));
  }
  return {
    lang: root ? root.getAttribute('lang') || '' : '',
    title: document.title || '',
    headings: headings.filter((text) => text),
  };
}
