// The title-and-description editor of one language: `action` "snapshot" lists the visible text
// fields of the page (shadow roots included) with the best-scored title and description field;
// "set" writes `value` into the best field of `kind` the way Studio's own input handling accepts
// (the element type's value setter, an insertText input event, change, blur) and reads it back.
({action, kind, value}) => {
  const norm = (text) => cleanText(text).toLocaleLowerCase();
  const up = (node) => node.parentElement || (node.parentNode && node.parentNode.host) || null;
  const elements = deepElements(document);
  const fieldSelector = 'textarea,input:not([type]),input[type="text"],[contenteditable="true"]';
  const chain = (el, limit) => {
    const structure = [];
    const context = [];
    let node = el;
    for (let step = 0; step < 10 && node; step += 1) {
      if (node.nodeType === Node.ELEMENT_NODE) {
        structure.push(node.tagName.toLowerCase() + '#' + (node.id || '') + '.' +
          (typeof node.className === 'string' ? node.className : ''));
        const tag = node.tagName.toLowerCase();
        if (node.getAttribute('role') === 'dialog' || tag.includes('dialog') || tag.includes('translation'))
          context.push(renderedText(node));
      }
      node = up(node);
    }
    const cut = (text) => (limit ? firstCharacters(text, limit) : text);
    return {structure: cut(structure.join(' ')), context: cut(cleanText(context.join(' ')))};
  };
  const recordOf = (el, index, limit) => {
    const max = Number(el.maxLength);
    const links = chain(el, limit);
    return {
      index,
      tag: el.tagName.toLowerCase(),
      id: el.id || '',
      name: el.getAttribute('name') || '',
      aria: el.getAttribute('aria-label') || '',
      placeholder: el.getAttribute('placeholder') || '',
      maxLength: Number.isFinite(max) && el.maxLength !== undefined ? max : -1,
      value: typeof el.value === 'string' ? el.value : renderedText(el),
      structure: links.structure,
      context: links.context,
    };
  };
  const has = (text, words) => words.some((word) => text.includes(word));
  const scoreOf = (record, which) => {
    const hay = norm([record.id, record.name, record.aria, record.placeholder, record.structure, record.context].join(' '));
    let score = 0;
    if (has(hay, ['ytgn-language-dialog', 'metadata-section'])) score += 25;
    if (has(hay, ['translat', 'localiz', 'перевод', '翻訳', 'tradu', 'übersetz'])) score += 35;
    if (which === 'title') {
      if (has(hay, ['title', 'назван', 'タイトル', 'título', 'titel', 'titre'])) score += 90;
      if (has(hay, ['description', 'описан', '説明'])) score -= 120;
      if (hay.includes('metadata-title')) score += 110;
      if (record.maxLength > 0 && record.maxLength <= 200) score += 85;
    } else {
      if (has(hay, ['description', 'описан', '説明', 'descripción', 'descrição', 'beschreibung'])) score += 90;
      if (hay.includes('metadata-description')) score += 110;
      if (record.maxLength >= 1000 || record.tag === 'textarea') score += 85;
      if (has(hay, ['title', 'назван', 'タイトル'])) score -= 90;
    }
    return {score, hay};
  };
  const best = (records, which) => {
    const scored = records.map((record, order) => ({record, order, ...scoreOf(record, which)}));
    scored.sort((a, b) => b.score - a.score || a.order - b.order);
    return scored[0] || null;
  };

  if (action === 'set') {
    const fields = elements.filter((el) => el.matches(fieldSelector) && boxVisible(el, false));
    const records = fields.map((el, index) => recordOf(el, index, 0));
    const which = kind === 'title' ? 'title' : 'description';
    const top = best(records, which);
    if (!top || top.score < 80) return {ok: false, reason: 'field_not_found', bestScore: top ? top.score : 0};
    const field = fields[top.record.index];
    const text = String(value == null ? '' : value);
    field.focus();
    if (field.isContentEditable && field.tagName !== 'TEXTAREA' && field.tagName !== 'INPUT') {
      field.textContent = text;
    } else {
      const type = field.tagName === 'TEXTAREA' ? HTMLTextAreaElement : HTMLInputElement;
      const descriptor = Object.getOwnPropertyDescriptor(type.prototype, 'value');
      if (descriptor && descriptor.set) descriptor.set.call(field, text);
      else field.value = text;
    }
    try {
      field.dispatchEvent(new InputEvent('input', {bubbles: true, composed: true, inputType: 'insertText', data: text}));
    } catch (error) {
      field.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    }
    field.dispatchEvent(new Event('change', {bubbles: true, composed: true}));
    field.blur();
    const actual = field.isContentEditable && field.tagName !== 'TEXTAREA' && field.tagName !== 'INPUT'
      ? renderedText(field) : String(field.value == null ? '' : field.value);
    return {ok: actual === text, actual, score: top.score, maxLength: top.record.maxLength, hint: firstCharacters(top.hay, 240)};
  }

  const fields = elements.filter((el) => el.matches(fieldSelector) && boxVisible(el, true));
  const records = fields.map((el, index) => recordOf(el, index, 800));
  const pickKind = (which) => {
    const top = best(records, which);
    return top ? Object.assign({}, top.record, {score: top.score}) : null;
  };
  return {
    html_lang: document.documentElement.getAttribute('lang') || '',
    title: pickKind('title'),
    description: pickKind('description'),
    candidates: records.slice(0, 20),
  };
}
