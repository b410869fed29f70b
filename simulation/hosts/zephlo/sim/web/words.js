// The phone's own words (the Settings app's and the platform's) in the device's language. The
// add-on's texts arrive in the state already localised by its bundle, in the same languages.

const WORDS = {
  en: {
    settings: 'Settings', back: 'Back', actions: 'Actions', cancel: 'Cancel', done: 'Done', delete: 'Delete', copy: 'Copy',
    clearText: 'Clear text', clearHistory: 'Clear history', browser: 'In-app browser',
    reader: 'Reader', browserNote: 'The in-app browser would load this address:',
    readerNote: 'It would open in reader view.',
    lockAsked: 'Enter Passcode', lockSkipped: 'Unlocked without passcode', wifi: 'Wi-Fi',
    networks: 'Networks', knownNetworks: 'Known Networks', noNetworks: 'No networks',
    pullToRefresh: 'Pull down to refresh', weakHidden: (n) => `${n} weak network${n === 1 ? '' : 's'} hidden`,
  },
  de: {
    settings: 'Einstellungen', back: 'Zurück', actions: 'Aktionen', cancel: 'Abbrechen', done: 'Fertig', delete: 'Löschen', copy: 'Kopieren',
    clearText: 'Text löschen', clearHistory: 'Verlauf löschen', browser: 'In-App-Browser',
    reader: 'Reader', browserNote: 'Der In-App-Browser würde diese Adresse laden:',
    readerNote: 'Sie würde in der Reader-Ansicht geöffnet.',
    lockAsked: 'Code eingeben', lockSkipped: 'Ohne Code entsperrt', wifi: 'WLAN',
    networks: 'Netzwerke', knownNetworks: 'Bekannte Netzwerke', noNetworks: 'Keine Netzwerke',
    pullToRefresh: 'Zum Aktualisieren nach unten ziehen', weakHidden: (n) => `${n} schwache${n === 1 ? 's Netzwerk' : ' Netzwerke'} ausgeblendet`,
  },
};

// The words of the language the phone was last drawn in.
export let words = WORDS.en;

// "de", "de-DE", "de_DE" -> WORDS.de; a language the page has no words for -> English. The
// phone's words become that language's; the page's language tag is returned.
export function useLanguage(language) {
  const primary = String(language || 'en').toLowerCase().split(/[-_]/)[0];
  words = WORDS[primary] || WORDS.en;
  return WORDS[primary] ? primary : 'en';
}
