// The inner text of each translation row matched, with its place among them; asked for codes, also
// the language codes that the row, its inner table row and its language button carry in their
// attributes and the language name the row shows (its language button, else its first cell). With
// texts false the rows' inner texts are left out (a caller that has read them already): only the
// codes and the shown names are read. With packed the list comes back as one JSON text, which
// crosses to the caller in a fraction of the time a list of objects takes.
(rows, options) => {
  const withCodes = Boolean(options && options.codes);
  const withTexts = !(options && options.texts === false);
  const CODE = /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}$/;
  const CODE_ATTRIBUTE = /(language|locale).*(code|id)|^(data-language|data-locale|test-id)$/i;
  const codesOf = (row, inner, button) => {
    const codes = [];
    for (const el of [row, inner, button]) {
      if (!el) continue;
      for (const attribute of el.attributes) {
        if (!CODE_ATTRIBUTE.test(attribute.name)) continue;
        const code = String(attribute.value).trim().replace(/_/g, '-');
        if (CODE.test(code) && !codes.includes(code)) codes.push(code);
      }
    }
    return codes;
  };
  const firstLine = (el) => String((el && el.innerText) || '').split(/\r\n|\r|\n/).map((line) => line.trim()).find((line) => line) || '';
  const shownName = (inner, button) =>
    firstLine(button) || firstLine(inner && inner.querySelector('td, [role="cell"], [role="gridcell"]'));
  const items = (Array.isArray(rows) ? rows : []).map((row, index) => {
    const item = {index};
    if (withTexts) item.text = String((row && row.innerText) || '');
    if (withCodes && row instanceof Element) {
      const inner = row.querySelector('tr#row-container, tr');
      const button = row.querySelector('button.language-display-name');
      item.codes = codesOf(row, inner, button);
      item.name = shownName(inner, button);
    }
    return item;
  });
  return options && options.packed ? JSON.stringify(items) : items;
}
