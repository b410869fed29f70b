// What the simulated platform version draws: the phone's frame, its status bar and the style of
// its controls, all from the one table below. Each line holds from its version on, until a
// later line changes what it names.
//
//   version   shown as  what changes from there on
//   0         -         a home-button phone (square screen corners, 20 pt status bar with the
//                       carrier left, the time centred); the flat, outlined segmented control in
//                       the tint; switches drawn white when off; the grouped list's grey
//   1443.0    iOS 11    the notched phone (rounded screen corners, 44 pt status bar, the time
//                       left of the notch, the home indicator)
//   1556.0    iOS 12    the pad's status bar: the time left, the icons right
//   1665.15   iOS 13    the raised segmented control (a grey track, the chosen segment raised
//                       and never tinted), switches filled grey when off, the system colours
//
// The pad is always the home-button iPad whose screen the simulated window has (768 x 1024).
const LOOK_TABLE = [
  [0, {
    phoneFrame: 'home-button', padStatusBar: 'carrier', segmented: 'flat', controls: 'classic',
  }],
  [1443.0, { phoneFrame: 'notch' }],
  [1556.0, { padStatusBar: 'clock-left' }],
  [1665.15, { segmented: 'raised', controls: 'system' }],
];

// The screen each frame holds, in points.
const FRAMES = {
  'home-button': { screen: [375, 667], statusBar: 'carrier' },
  notch: { screen: [375, 812], statusBar: 'notch' },
  'pad-home-button': { screen: [768, 1024] },
};

// The Wi-Fi icon's bars for a joined network's RSSI (dBm): the first line whose floor it reaches.
const WIFI_BARS = [[-60, 3], [-70, 2], [-Infinity, 1]];

// What a device of this platform version and idiom draws: {frame, screen: [w, h], statusBar,
// segmented, controls}.
export function lookFor(platformVersion, idiom) {
  const v = Number(platformVersion);
  const look = {};
  for (const [from, changes] of LOOK_TABLE) {
    if (!Number.isFinite(v) ? from === 0 : v >= from) Object.assign(look, changes);
  }
  const frame = idiom === 'pad' ? 'pad-home-button' : look.phoneFrame;
  const { screen, statusBar } = FRAMES[frame];
  return {
    frame,
    screen,
    statusBar: statusBar ?? look.padStatusBar,
    segmented: look.segmented,
    controls: look.controls,
  };
}

// The bars the Wi-Fi icon shows for a network of this RSSI; full without a number.
export function wifiBars(rssi) {
  const n = Number(rssi);
  if (rssi == null || !Number.isFinite(n)) return 3;
  return WIFI_BARS.find(([floor]) => n >= floor)[1];
}
