// Languages in the data objects of Studio's languages section (the element the script runs on):
// walks its properties __data, data, model, languages and translationLanguages (depth 8, 12000
// objects, 300 entries per object) for records that pair a code with a name, and for maps from
// codes to names under a path about languages, locales or translations.
(host) => {
  const codeForm = (value) => {
    const text = String(value == null ? '' : value).trim().replace(/_/g, '-');
    return /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}$/.test(text) ? text : '';
  };
  const codeKeys = new Set(['languagecode', 'language_code', 'localecode', 'targetlanguage', 'targetlanguagecode', 'code', 'value']);
  const nameKeys = new Set(['languagename', 'displayname', 'localizedname', 'name', 'label', 'text', 'title']);
  const semantic = /language|locale|translation/i;
  const keyQualifies = /language|locale/i;
  const visited = new Set();
  const entries = [];
  let count = 0;
  const walk = (value, path, depth) => {
    if (!value || typeof value !== 'object' || value instanceof Node || depth > 8 || count > 12000 || visited.has(value)) return;
    visited.add(value);
    count += 1;
    let own;
    try {
      own = Object.entries(value).slice(0, 300);
    } catch (error) {
      return;
    }
    const pathSemantic = semantic.test(path);
    let code = '';
    let name = '';
    for (const [key, item] of own) {
      if (!(pathSemantic || keyQualifies.test(key))) continue;
      const lower = key.toLowerCase();
      if (!code && codeKeys.has(lower) && (typeof item === 'string' || typeof item === 'number')) code = codeForm(item);
      if (!name && nameKeys.has(lower) && typeof item === 'string') {
        const text = cleanText(item);
        if (text && Array.from(text).length <= 120) name = text;
      }
    }
    if (code && name && entries.length < 5000) entries.push({code, name, source: path});
    for (const [key, item] of own) {
      const next = path + '.' + key;
      if (item && typeof item === 'object') {
        walk(item, next, depth + 1);
      } else if (pathSemantic && typeof item === 'string') {
        const keyCode = codeForm(key);
        const text = cleanText(item);
        if (keyCode && text && Array.from(text).length <= 120 && entries.length < 5000) entries.push({code: keyCode, name: text, source: next});
      }
    }
  };
  for (const property of ['__data', 'data', 'model', 'languages', 'translationLanguages']) {
    try {
      walk(host[property], 'host.' + property, 0);
    } catch (error) {}
  }
  return {entries: entries.slice(0, 5000), visited: count};
}
