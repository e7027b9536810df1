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
  const walk = componentDataWalker(MAX_DEPTH, MAX_OBJECTS, MAX_ENTRIES, (key, path, entry) => {
    let score = 0;
    if (SOURCE_KEY.test(key)) score = 180;
    else if (OWN_PATH.test(path) && LANGUAGE_PATH.test(path) && PLAIN_KEY.test(key)) score = 135;
    const code = score ? codeOf(entry) : '';
    if (code) found.push({code, path, score});
  });
  for (const property of PROPERTIES) {
    let value;
    try {
      value = section[property];
    } catch (error) {
      continue;
    }
    walk(value, 'host.' + property);
  }
  found.sort((a, b) => b.score - a.score || a.path.localeCompare(b.path));
  return found.length ? found[0].code : '';
}
