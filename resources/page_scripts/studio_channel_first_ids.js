// The ids of the first five video links of the document, in document order.
() => {
  const ids = [];
  for (const link of document.querySelectorAll('a[href^="/video/"][href*="/edit"]')) {
    const match = /^\/video\/([0-9A-Za-z_-]{6,})\/edit/.exec(link.getAttribute('href') || '');
    if (!match) continue;
    ids.push(match[1]);
    if (ids.length >= 5) break;
  }
  return ids;
}
