// The inner text of each translation row matched, with its place among them and the language codes
// that the row, its inner table row and its language button carry in their attributes.
(rows) => {
  const CODE = /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}$/;
  const CODE_ATTRIBUTE = /(language|locale).*(code|id)|^(data-language|data-locale|test-id)$/i;
  const codesOf = (row) => {
    const codes = [];
    if (!(row instanceof Element)) return codes;
    const inner = row.querySelector('tr#row-container, tr');
    const button = row.querySelector('button.language-display-name');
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
  return (Array.isArray(rows) ? rows : []).map((row, index) => ({
    index,
    text: String((row && row.innerText) || ''),
    codes: codesOf(row),
  }));
}
