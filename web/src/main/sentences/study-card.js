// The study card: a small dialog beside the transcript list for one
// sentence, placed by its anchor button, closed by its × button, Escape,
// another card or a change of the transcript; closing runs its clean-up.
import { translateText } from "../../i18n/index.js";

const MARGIN = 8;
const GAP = 6;

let open = null;

// Places the card's right edge 8 px left of the list's right edge and its
// top 6 px under the anchor, inside the window; above the anchor when it
// would cover the anchor and there is room above.
function place(card, anchor, list) {
  const listBox = list.getBoundingClientRect();
  const anchorBox = anchor.getBoundingClientRect();
  const width = card.offsetWidth;
  const height = card.offsetHeight;
  const left = Math.max(MARGIN, Math.min(listBox.right - MARGIN - width, window.innerWidth - MARGIN - width));
  let top = Math.max(MARGIN, Math.min(anchorBox.bottom + GAP, window.innerHeight - MARGIN - height));
  if (top < anchorBox.bottom && anchorBox.top - height - GAP > MARGIN) top = anchorBox.top - height - GAP;
  card.style.left = `${left}px`;
  card.style.top = `${top}px`;
}

export function closeStudyCard() {
  if (!open) return;
  const { card, cleanUp, observer } = open;
  open = null;
  observer.disconnect();
  card.remove();
  cleanUp();
}

export const studyCardOpen = () => open !== null;

// True while `card` is the open card (answers that come late check it).
export const isOpenCard = (card) => open?.card === card;

// Opens a card; returns {card, body}. cleanUp runs when it closes.
export function openStudyCard({ title, anchor, list, cleanUp = () => {} }) {
  closeStudyCard();
  const card = document.createElement("div");
  card.className = "study-card";
  card.setAttribute("role", "dialog");
  card.setAttribute("aria-label", title);
  const head = document.createElement("div");
  head.className = "study-card-head";
  const heading = document.createElement("h3");
  heading.className = "study-card-title";
  heading.textContent = title;
  const close = document.createElement("button");
  close.type = "button";
  close.className = "study-card-close";
  close.textContent = "×";
  close.title = translateText("閉じる");
  close.setAttribute("aria-label", translateText("閉じる"));
  close.addEventListener("click", closeStudyCard);
  head.append(heading, close);
  const body = document.createElement("div");
  body.className = "study-card-body";
  card.append(head, body);
  document.body.append(card);
  const observer = new ResizeObserver(() => {
    if (anchor.isConnected) place(card, anchor, list);
  });
  observer.observe(body);
  open = { card, cleanUp, observer };
  place(card, anchor, list);
  return { card, body };
}
