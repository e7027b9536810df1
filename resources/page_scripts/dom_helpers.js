// Helpers shared by every page script. The program puts this file in front of each script, inside
// the same function, so these names are local to one evaluation and never touch the page's globals.
//
// "Deep" walks go through open shadow roots as the page renders them: a shadow host is followed by
// the content of its shadow root, then by its own (light) children. Closed shadow roots and frames
// are not entered.

// Calls `visit(node)` for every element and text node below `root` (a document, shadow root or
// element; the root itself is not visited), in rendering order. A visit that returns false ends
// the walk.
function walkDeep(root, visit) {
  const start = root || document;
  const stack = [];
  const pushChildren = (node) => {
    const children = node.childNodes;
    for (let index = children.length - 1; index >= 0; index -= 1) stack.push(children[index]);
    if (node.shadowRoot) stack.push(node.shadowRoot);
  };
  pushChildren(start);
  while (stack.length > 0) {
    const node = stack.pop();
    if (node.nodeType === Node.DOCUMENT_FRAGMENT_NODE) {
      pushChildren(node);
      continue;
    }
    if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.TEXT_NODE) continue;
    if (visit(node) === false) return;
    if (node.nodeType === Node.ELEMENT_NODE) pushChildren(node);
  }
}

// Every element below `root`, shadow content included, in rendering order.
function deepElements(root) {
  const found = [];
  walkDeep(root, (node) => {
    if (node.nodeType === Node.ELEMENT_NODE) found.push(node);
  });
  return found;
}

// Like root.querySelectorAll(selector), but also matching inside every open shadow root below
// `root` (default: the document). The selector is matched within each tree separately.
function deepQuerySelectorAll(selector, root) {
  return deepElements(root).filter((el) => el.matches(selector));
}

// The first element that deepQuerySelectorAll would give, or null.
function deepQuerySelector(selector, root) {
  let found = null;
  walkDeep(root, (node) => {
    if (node.nodeType === Node.ELEMENT_NODE && node.matches(selector)) {
      found = node;
      return false;
    }
    return true;
  });
  return found;
}

// Every text node below `root` whose text is not only white space, shadow content included.
function deepTextNodes(root) {
  const found = [];
  walkDeep(root, (node) => {
    if (node.nodeType === Node.TEXT_NODE && node.data.trim() !== '') found.push(node);
  });
  return found;
}

// The parent in the rendered tree: the slot an element is assigned to, else its parent element,
// else the host of the shadow root it sits in.
function renderedParent(node) {
  if (node.assignedSlot) return node.assignedSlot;
  if (node.parentElement) return node.parentElement;
  const parent = node.parentNode;
  if (parent && parent.nodeType === Node.DOCUMENT_FRAGMENT_NODE && parent.host) return parent.host;
  return null;
}

// Ancestors already found free of display:none and opacity 0 during this evaluation (the helpers
// are set up afresh for every evaluation, so a page change between two evaluations is always seen).
const shownChains = new WeakSet();

// Whether neither `el` nor any of its rendered ancestors has display:none or opacity 0.
function chainShown(el) {
  const view = el.ownerDocument.defaultView || window;
  const walked = [];
  for (let current = el; current; current = renderedParent(current)) {
    if (shownChains.has(current)) break;
    const style = view.getComputedStyle(current);
    if (style.display === 'none' || parseFloat(style.opacity) === 0) return false;
    walked.push(current);
  }
  for (const current of walked) shownChains.add(current);
  return true;
}

// Whether an element (or a text node) is shown: connected to the document, with at least one
// non-empty client rectangle, a computed visibility of "visible" (inherited, so a child may show
// itself inside a hidden parent), and neither it nor any rendered ancestor has display:none or
// opacity 0.
function isVisible(node) {
  if (!node || !node.isConnected) return false;
  const isText = node.nodeType === Node.TEXT_NODE;
  const el = isText ? renderedParent(node) : node;
  if (!el || el.nodeType !== Node.ELEMENT_NODE) return false;
  let rects;
  if (isText) {
    const range = el.ownerDocument.createRange();
    range.selectNodeContents(node);
    rects = range.getClientRects();
  } else {
    rects = el.getClientRects();
  }
  let hasArea = false;
  for (const rect of rects) {
    if (rect.width > 0 && rect.height > 0) {
      hasArea = true;
      break;
    }
  }
  if (!hasArea) return false;
  const view = el.ownerDocument.defaultView || window;
  if (view.getComputedStyle(el).visibility !== 'visible') return false;
  return chainShown(el);
}

// The white-space set of the program (it differs from JavaScript's \s).
const WHITE_SPACE_RUN = /[\t\n\v\f\r\x1c-\x1f \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+/g;

// A value as cleaned text: no-break spaces and every run of white space become one blank, and the
// ends are trimmed; null and undefined give the empty text.
function cleanText(value) {
  return String(value == null ? '' : value).replace(WHITE_SPACE_RUN, ' ').trim();
}

// The rendered text of an element, else its text content, else the empty text.
function renderedText(el) {
  if (!el) return '';
  const inner = el.innerText;
  if (inner) return String(inner);
  return String(el.textContent || '');
}

// The roots of a page taken root by root: `start` (default: the document), then every open shadow
// root, found by going through all elements of the roots already listed, each root once, in the
// order found.
function rootsInOrder(start) {
  const roots = [start || document];
  const seen = new Set(roots);
  for (let index = 0; index < roots.length; index += 1) {
    let elements = [];
    try {
      elements = roots[index].querySelectorAll('*');
    } catch (error) {
      elements = [];
    }
    for (const el of elements) {
      const shadow = el.shadowRoot;
      if (shadow && !seen.has(shadow)) {
        seen.add(shadow);
        roots.push(shadow);
      }
    }
  }
  return roots;
}

// The elements matching `selector` in each of `roots` (the selector is matched within each tree),
// each once, root by root and in document order inside a root. A selector a root cannot test
// matches nothing there.
function queryRoots(roots, selector) {
  const found = [];
  const seen = new Set();
  for (const root of roots) {
    let matches = [];
    try {
      matches = root.querySelectorAll(selector);
    } catch (error) {
      matches = [];
    }
    for (const el of matches) {
      if (!seen.has(el)) {
        seen.add(el);
        found.push(el);
      }
    }
  }
  return found;
}

// queryRoots for several selectors at once, in one pass over each root: an object with, for each key
// of `selectors`, the elements matching its selector (each once, root by root, document order inside
// a root), as separate queryRoots calls would give them.
function queryRootsByKey(roots, selectors) {
  const keys = Object.keys(selectors);
  const found = {};
  for (const key of keys) found[key] = [];
  const union = keys.map((key) => selectors[key]).join(', ');
  for (const el of queryRoots(roots, union)) {
    for (const key of keys) {
      let matches = false;
      try {
        matches = el.matches(selectors[key]);
      } catch (error) {
        matches = false;
      }
      if (matches) found[key].push(el);
    }
  }
  return found;
}

// A walk over the component data that Studio's elements carry (their `__data` and the like), for one
// reader: `walk(value, path)` visits plain objects only (no DOM nodes), each once across all walks of
// this walker, at most `maxDepth` levels deep (the start is level 1), stopping once more than
// `maxObjects` objects were visited, and reads the first `maxEntries` keys of each; it calls
// `visit(key, path, entry)` for each text or number entry, `path` being the dotted path to it.
// Any error while reading an object or an entry skips it.
function componentDataWalker(maxDepth, maxObjects, maxEntries, visit) {
  const seen = new Set();
  let visited = 0;
  const walk = (value, path, depth) => {
    if (visited > maxObjects || depth > maxDepth) return;
    if (value === null || typeof value !== 'object' || value instanceof Node || seen.has(value)) return;
    seen.add(value);
    visited += 1;
    let keys;
    try {
      keys = Object.keys(value).slice(0, maxEntries);
    } catch (error) {
      return;
    }
    for (const key of keys) {
      if (visited > maxObjects) return;
      let entry;
      try {
        entry = value[key];
      } catch (error) {
        continue;
      }
      const full = path + '.' + key;
      if (typeof entry === 'string' || typeof entry === 'number') visit(key, full, entry);
      else if (entry !== null && typeof entry === 'object') walk(entry, full, depth + 1);
    }
  };
  return (value, path) => walk(value, path, 1);
}

// The box test of visibility: the element's bounding box has a width and a height above 0, its
// computed display is not "none" and its visibility not "hidden"; with `withOpacity` its computed
// opacity (empty counts as 1) must also be above 0. Any error means not visible.
function boxVisible(el, withOpacity) {
  try {
    if (!el || el.nodeType !== Node.ELEMENT_NODE) return false;
    const box = el.getBoundingClientRect();
    if (!(box.width > 0 && box.height > 0)) return false;
    const style = (el.ownerDocument.defaultView || window).getComputedStyle(el);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
    if (withOpacity) {
      const opacity = style.opacity === '' ? 1 : Number(style.opacity);
      if (!(opacity > 0)) return false;
    }
    return true;
  } catch (error) {
    return false;
  }
}

// The first `limit` characters (code points) of a text.
function firstCharacters(text, limit) {
  const value = String(text == null ? '' : text);
  if (value.length <= limit) return value;
  return Array.from(value).slice(0, limit).join('');
}

// Clicks an element; when its click() throws, dispatches a synthetic click (bubbling, cancelable,
// crossing shadow boundaries). False when that fails too.
function clickOrDispatch(target) {
  try {
    target.click();
    return true;
  } catch (error) {
    try {
      target.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, composed: true}));
      return true;
    } catch (second) {
      return false;
    }
  }
}
