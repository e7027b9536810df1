// The inner text of each translation row matched, with its place among them.
(rows) => (Array.isArray(rows) ? rows : []).map((row, index) => ({index, text: String((row && row.innerText) || '')}))
