// One record per row of a video's translations table. Rows are looked for root by root (the
// document, then each open shadow root in the order found) through the row elements, the table's
// body rows and the role rows of the languages section; a row counts when it has at least four
// cells and its first cell shows text. Each record carries the language, the best language-code
// candidates found in the row's attributes and component data, and the texts and controls of the
// subtitles cell and of the title-and-description cell.
() => {
  const CODE = /^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8}){0,2}$/;
  const CODE_ATTRIBUTE = /(language|locale).*(code|id)|^(data-language|data-locale|test-id)$/i;
  const CODE_KEY = /^(languageCode|language_code|locale|localeCode|languageId|targetLanguage|targetLanguageCode)$/i;
  const LANGUAGE_PATH = /(language|locale)/i;
  const PLAIN_KEY = /^(code|id|value)$/i;
  const DATA_PROPERTIES = ['__data', 'data', 'item', 'translation', 'translationData'];
  const MAX_DEPTH = 5;
  const MAX_OBJECTS = 450;
  const MAX_ENTRIES = 180;

  const found = queryRootsByKey(rootsInOrder(document), {
    hosts: 'ytgn-video-translation-row',
    idBody: '#ytgn-video-translations-list-table tbody tr',
    classBody: 'table.ytgn-video-translations-list-table tbody tr',
    containers: 'tr#row-container',
    roleRows: 'ytgn-video-languages-section [role="row"]',
  });
  const candidates = [...found.hosts, ...found.idBody, ...found.classBody, ...found.containers, ...found.roleRows];
  const textOf = (el) => cleanText(renderedText(el));
  const isCell = (el) => el.tagName === 'TD' || ['cell', 'gridcell'].includes(String(el.getAttribute('role') || '').toLowerCase());

  const taken = [];
  const takenRows = new Set();
  for (const candidate of candidates) {
    if (!(candidate instanceof Element)) continue;
    const host = candidate.matches('ytgn-video-translation-row')
      ? candidate
      : candidate.closest('ytgn-video-translation-row') || candidate;
    let row;
    try {
      row = host.querySelector('tr#row-container, tr');
      if (!row) row = candidate.tagName === 'TR' || candidate.getAttribute('role') === 'row' ? candidate : host;
    } catch (error) {
      row = candidate;
    }
    if (takenRows.has(row)) continue;
    let cells = [...row.children].filter(isCell);
    if (cells.length < 4) {
      try {
        cells = [...host.querySelectorAll(':scope > td, :scope > [role="cell"], :scope > [role="gridcell"], ' +
          'tr > td, tr > [role="cell"], tr > [role="gridcell"]')];
      } catch (error) {
        cells = [];
      }
    }
    if (cells.length < 4) continue;
    if (!textOf(cells[0])) continue;
    takenRows.add(row);
    taken.push({host, row, cells});
  }

  const codeOf = (value) => {
    const text = String(value).trim().replace(/_/g, '-');
    return CODE.test(text) ? text : '';
  };
  const codeCandidates = (host, row, button) => {
    const found = [];
    for (const [el, prefix] of [[host, 'host'], [row, 'row'], [button, 'language-button']]) {
      if (!el) continue;
      for (const attribute of el.attributes) {
        if (!CODE_ATTRIBUTE.test(attribute.name)) continue;
        const code = codeOf(attribute.value);
        if (code) found.push({code, source: prefix + '.@' + attribute.name, score: attribute.name === 'test-id' ? 120 : 100});
      }
    }
    const walk = componentDataWalker(MAX_DEPTH, MAX_OBJECTS, MAX_ENTRIES, (key, path, entry) => {
      const score = CODE_KEY.test(key) ? 115 : LANGUAGE_PATH.test(path) && PLAIN_KEY.test(key) ? 100 : 0;
      const code = score ? codeOf(entry) : '';
      if (code) found.push({code, source: path, score});
    });
    for (const [el, prefix] of [[host, 'host'], [row, 'row'], [button, 'button']]) {
      if (!el) continue;
      for (const property of DATA_PROPERTIES) {
        let value;
        try {
          value = el[property];
        } catch (error) {
          continue;
        }
        walk(value, prefix + '.' + property);
      }
    }
    found.sort((a, b) => b.score - a.score || a.source.localeCompare(b.source));
    const unique = [];
    const codes = new Set();
    for (const item of found) {
      const key = item.code.toLowerCase();
      if (codes.has(key)) continue;
      codes.add(key);
      unique.push(item);
    }
    return unique.slice(0, 5);
  };
  const enabledAction = (cell) => {
    if (!cell) return false;
    for (const el of cell.querySelectorAll('button, ytcp-button, [role="button"]')) {
      if (String(el.getAttribute('aria-disabled') || '').toLowerCase() !== 'true' && !el.hasAttribute('disabled')) return true;
    }
    return false;
  };

  const records = [];
  taken.forEach(({host, row, cells}, index) => {
    const languageCell = host.querySelector('.tablecell-language') || cells[0];
    const button = host.querySelector('button.language-display-name') || row.querySelector('button.language-display-name');
    let language = '';
    for (const el of [button, host.querySelector('.language-text'), languageCell, cells[0]]) {
      if (!el) continue;
      const text = el.textContent;
      if (text) {
        language = cleanText(text);
        break;
      }
    }
    const captions = host.querySelector('.tablecell-captions') || row.querySelector('.tablecell-captions') || cells[2];
    const metadataSelector = '.tablecell-metadata, ytgn-video-translation-cell-metadata';
    const metadata = host.querySelector(metadataSelector) || row.querySelector(metadataSelector) || cells[3];
    const codes = codeCandidates(host, row, button);
    records.push({
      index,
      language,
      language_code: codes.length ? codes[0].code : '',
      language_code_source: codes.length ? codes[0].source : '',
      language_code_candidates: codes,
      captions_text: captions ? textOf(captions) : '',
      metadata_text: metadata ? textOf(metadata) : '',
      captions_has_published_controls: Boolean(captions && captions.querySelector('#edit-button, #view-button, #captions-actions-menu')),
      captions_has_enabled_action: enabledAction(captions),
      metadata_has_controls: Boolean(metadata && metadata.querySelector('#cell-container, button, [tabindex="0"]')),
      metadata_has_enabled_action: enabledAction(metadata),
      row_text: cleanText(row.innerText || host.innerText || row.textContent || ''),
    });
  });
  return records.filter((record) => record.language);
}
