// Element look-up for the page modules: each module looks its elements up
// once, when it starts, and a missing one stops the page's start-up.
export function requireElement(selector, root = document) {
  const element = root.querySelector(selector);
  if (!element) throw new Error(`Missing element: ${selector}`);
  return element;
}

export function requireElements(selector, root = document) {
  const elements = [...root.querySelectorAll(selector)];
  if (elements.length === 0) throw new Error(`Missing element: ${selector}`);
  return elements;
}
