// The corrected text as it is saved, and the editor's height.
export const editedText = (value) => String(value).replace(/\s+/g, " ").trim();

export const editorRows = (text) => Math.min(6, Math.max(2, Math.ceil(text.length / 48)));
