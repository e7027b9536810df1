// The video's own language code as the languages section's component data holds it, or the empty
// text. The walk visits plain objects only, each once, within fixed bounds.
(section) => {
  const CODE = /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}$/;
  const SOURCE_KEY = /^(sourceLanguageCode|defaultLanguageCode|videoLanguageCode|originalLanguageCode)$/i;
  const OWN_PATH = /(source|default|video|original)/i;
  const LANGUAGE_PATH = /(language|locale)/i;
  const PLAIN_KEY = /^(code|id|value|languageCode|localeCode)$/i;
  const PROPERTIES = ['__data', 'data', 'video', 'item', 'languageData', 'sourceLanguage'];
  const MAX_DEPTH = 7;
  const MAX_OBJECTS = 900;
  const MAX_ENTRIES = 260;
  if (!section) return '';
  const codeOf = (value) => {
    const text = String(value).trim().replace(/_/g, '-');
    return CODE.test(text) ? text : '';
  };
  const found = [];
  const seen = new Set();
  let visited = 0;
  const walk = (value, path, depth) => {
    if (visited > MAX_OBJECTS || depth > MAX_DEPTH) return;
    if (value === null || typeof value !== 'object' || value instanceof Node || seen.has(value)) return;
    seen.add(value);
    visited += 1;
    let keys;
    try {
      keys = Object.keys(value).slice(0, MAX_ENTRIES);
    } catch (error) {
      return;
    }
    for (const key of keys) {
      if (visited > MAX_OBJECTS) return;
      let entry;
      try {
        entry = value[key];
      } catch (error) {
        continue;
      }
      const full = path + '.' + key;
      if (typeof entry === 'string' || typeof entry === 'number') {
        let score = 0;
        if (SOURCE_KEY.test(key)) score = 180;
        else if (OWN_PATH.test(full) && LANGUAGE_PATH.test(full) && PLAIN_KEY.test(key)) score = 135;
        const code = score ? codeOf(entry) : '';
        if (code) found.push({code, path: full, score});
      } else if (entry !== null && typeof entry === 'object') {
        walk(entry, full, depth + 1);
      }
    }
  };
  for (const property of PROPERTIES) {
    let value;
    try {
      value = section[property];
    } catch (error) {
      continue;
    }
    walk(value, 'host.' + property, 1);
  }
  found.sort((a, b) => b.score - a.score || a.path.localeCompare(b.path));
  return found.length ? found[0].code : '';
}
