// The open shadow roots of the page, depth first (a root's own roots right after it), at most 250:
// the host's tag, id and class and the root's HTML, each cut to its limit.
() => {
  const MAX_ROOTS = 250;
  const entries = [];
  const visited = new Set();
  const walk = (root) => {
    if (visited.has(root) || entries.length >= MAX_ROOTS) return;
    visited.add(root);
    let elements = [];
    try {
      elements = root.querySelectorAll('*');
    } catch (error) {
      elements = [];
    }
    for (const el of elements) {
      if (entries.length >= MAX_ROOTS) return;
      let shadow = null;
      try {
        shadow = el.shadowRoot;
      } catch (error) {
        shadow = null;
      }
      if (!shadow) continue;
      entries.push({
        host_tag: String(el.tagName || '').toLowerCase(),
        host_id: el.id || '',
        host_class: firstCharacters(String(el.className == null ? '' : el.className), 500),
        html: firstCharacters(shadow.innerHTML, 500000),
      });
      walk(shadow);
    }
  };
  walk(document);
  return entries;
}
