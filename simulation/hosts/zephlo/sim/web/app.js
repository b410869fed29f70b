// zephlo sim page: renders the server's state object and sends actions. It decides nothing
// itself. Each card of the page, and each part of the phone, is a module of its own; this one
// hands every state to them and binds their controls. The only global is `window.zephloSim`.
import { app, showConn, startConnection } from './connection.js';
import { bindErrorBar, clearErrorsFor } from './error-bar.js';
import { bindPhone, renderPhone } from './phone.js';
import { bindModalKeys, nudgeModal } from './modal-focus.js';
import { bindMenuDismiss } from './history.js';
import { bindControlCenter, renderControlCenter } from './control-center.js';
import { bindDeviceControls, renderDevice } from './device-panel.js';
import { bindServiceControls, renderService } from './service-panel.js';
import { renderLive } from './live-panel.js';

window.zephloSim = app;

function apply(st) {
  clearErrorsFor(st);
  app.state = st;
  showConn();
  renderPhone(st);
  renderControlCenter(st);
  renderDevice(st);
  renderService(st);
  renderLive(st);
}

// A module runs once the document is parsed, so its elements are all there.
bindModalKeys();
bindMenuDismiss();
bindErrorBar();
bindControlCenter();
bindServiceControls();
bindPhone();
bindDeviceControls();
startConnection({ onState: apply, onBlocked: nudgeModal });
