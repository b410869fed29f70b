// The bar above the page that says what went wrong. An error is either the server's refusal of
// an action, which stays until dismissed, or a lost connection, which goes once a state
// arrives from the server again.
import { $ } from './dom.js';

let errorKind = null;

export function showError(msg, kind = 'refused') {
  $('error-text').textContent = msg;
  $('error-bar').hidden = false;
  errorKind = kind;
}

function hideError() {
  $('error-bar').hidden = true;
  errorKind = null;
}

// What a new state answers: a lost connection, and a refusal because of the modal once the
// modal is answered.
export function clearErrorsFor(st) {
  if (errorKind === 'connection') hideError();
  if (errorKind === 'blocked' && !st.screen?.modal) hideError();
}

export function bindErrorBar() {
  $('error-dismiss').addEventListener('click', hideError);
}
